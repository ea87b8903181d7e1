#include "FenetreTerminal.h"

#include "BarreEnvois.h"
#include "Boites.h"
#include "CoeurTerminal.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

TFenetreTerminal::TFenetreTerminal(QWidget *parent) : QWidget(parent) {
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setTimerType(Qt::PreciseTimer);
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, &TFenetreTerminal::Tic);
}

void TFenetreTerminal::Tic() {
  // Le tic et l'envoi peuvent ouvrir une boîte, et la fenêtre disparaître
  // dans sa boucle modale.
  QPointer<TFenetreTerminal> moi(this);
  const quint64 boites = NombreBoites();
  Timer1Timer();
  if (!moi || !Envois)
    return;
  if (Commun().RepetitionDue(boites, EnvoiLibre())) {
    const quint64 avant = NombreBoites();
    EnvoieEdition();
    if (!moi)
      return;
    Commun().ApresEnvoiRepete(avant);
  }
  Envois->Actualise();
}

void TFenetreTerminal::closeEvent(QCloseEvent *e) {
  if (Envois)
    Commun().Repetition.Arrete(RaisonArret::Fermeture);
  FormClose();
  e->accept();
}

void TFenetreTerminal::Ferme() {
  if (auto *cadre = qobject_cast<QMdiSubWindow *>(parentWidget()))
    cadre->close();
  else
    close();
}

void TFenetreTerminal::ReglagesChanges() {
  Commun().Repetition.Arrete(RaisonArret::Reglages);
  if (Envois)
    Envois->Actualise();
}

QJsonArray TFenetreTerminal::TramesEnSession() const {
  return Envois ? TramesVersJson(Envois->Trames.Trames()) : QJsonArray();
}

bool TFenetreTerminal::TramesDeSession(const QJsonArray &trames) {
  QList<TrameEnregistree> lues;
  QString erreur;
  if (!Envois || !ValideTramesJson(trames, QStringLiteral("trames"), lues, erreur) ||
      !Envois->Trames.Remplace(lues))
    return false;
  Envois->Reconstruit();
  return true;
}
