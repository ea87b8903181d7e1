#include "FenetreTerminal.h"

#include "Boites.h"
#include "CoeurTerminal.h"
#include "FenRapport.h"
#include "FenReponses.h"
#include "FenSequence.h"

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
  BrancheRapport();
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
  // Les automatismes n'ouvrent pas de boîte : leurs fautes vont à la trace.
  Commun().TicAutomatismes();
  Envois->Actualise(Commun().Repetition);
}

TBarreEnvois *TFenetreTerminal::CreeEnvois(QWidget *parent, bool deuxLignes) {
  Envois = new TBarreEnvois(*this, this, parent, deuxLignes);
  connect(Envois, &TBarreEnvois::EnvoiDemande, this, [this](const QString &texte) {
    PoseTexteEnvoi(texte);
    EnvoieEdition();
  });
  connect(Envois, &TBarreEnvois::RepetitionDemandee, this, [this](bool oui, int periode) {
    CoeurTerminal &c = Commun();
    if (oui)
      c.Repetition.Demarre(periode, c.Maintenant());
    else
      c.Repetition.Arrete(RaisonArret::Utilisateur);
    Envois->Actualise(c.Repetition);
  });
  connect(Envois, &TBarreEnvois::ReponsesDemandees, this, &TFenetreTerminal::OuvreReponses);
  connect(Envois, &TBarreEnvois::SequencesDemandees, this, &TFenetreTerminal::OuvreSequences);
  return Envois;
}

namespace {
// Devant l'utilisateur, au-dessus de sa fenêtre, le titre disant laquelle.
template <class D> D *Montre(D *d, const QString &titre, const QWidget *fenetre) {
  const QString nom = fenetre->windowTitle();
  d->setWindowTitle(nom.isEmpty() ? titre : QStringLiteral("%1 : %2").arg(titre, nom));
  d->show();
  d->raise();
  return d;
}
} // namespace

TFenReponses *TFenetreTerminal::OuvreReponses() {
  if (!fenReponses) {
    fenReponses = new TFenReponses(Commun().Auto.Reponses, this);
    // Les règles acceptées servent aussi aux fenêtres neuves de la sorte.
    connect(fenReponses, &TFenReponses::Change, this, [this] { Commun().RetientRegles(); });
  }
  Montre(fenReponses.data(), QStringLiteral("Réponses automatiques"), this);
  fenReponses->activateWindow();
  return fenReponses;
}

TFenSequence *TFenetreTerminal::OuvreSequences() {
  BrancheRapport();
  if (!fenSequence)
    fenSequence = new TFenSequence(
        Commun().Auto, [this] { return Commun().Trace.MaintenantUs(); }, this);
  Montre(fenSequence.data(), QStringLiteral("Séquences"), this);
  fenSequence->activateWindow();
  return fenSequence;
}

TFenRapport *TFenetreTerminal::MontreRapport(const RapportSequence &r) {
  if (!fenRapport)
    fenRapport = new TFenRapport(this);
  fenRapport->Montre(r);
  // sans lui prendre le clavier : l'utilisateur tapait peut-être ailleurs
  return Montre(fenRapport.data(), QStringLiteral("Rapport de la séquence"), this);
}

void TFenetreTerminal::BrancheRapport() {
  if (rapportBranche)
    return;
  rapportBranche = true;
  Commun().QuandSequenceFinie = [this](const RapportSequence &r) { MontreRapport(r); };
}

void TFenetreTerminal::closeEvent(QCloseEvent *e) {
  if (Envois)
    Commun().Repetition.Arrete(RaisonArret::Fermeture);
  // Ils regardent le cœur : ils partent avant lui.
  delete fenReponses.data();
  delete fenSequence.data();
  delete fenRapport.data();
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
    Envois->Actualise(Commun().Repetition);
}

bool TFenetreTerminal::EtatSession(FenetreSession &f) const {
  if (!ReglagesSession(f.reglages))
    return false;
  f.sorte = Sorte();
  if (const auto *cadre = qobject_cast<const QMdiSubWindow *>(parentWidget()))
    f.geometrie = cadre->isMinimized() || cadre->isMaximized() ? QRect() : cadre->geometry();
  f.texte = TexteEnvoi();
  EtatBarreTrames(f);
  // Commun() n'a pas de version const : le cœur n'est que lu.
  const CoeurTerminal &c = const_cast<TFenetreTerminal *>(this)->Commun();
  f.reponses = c.Auto.Reponses.Regles();
  f.sequence = c.Auto.Deroulement.Chargee();
  return true;
}

void TFenetreTerminal::RestaureSession(const FenetreSession &f) {
  PoseTexteEnvoi(f.texte);
  PoseBarreTrames(f);
  // Relues et contrôlées avec la session ; une session ne les met pas en
  // marche, comme elle ne démarre pas d'envoi répété.
  CoeurTerminal &c = Commun();
  c.Auto.Reponses.Remplace(f.reponses);
  c.Auto.Deroulement.Charge(f.sequence);
  DemarreAvec(f.reglages);
}

void TFenetreTerminal::EtatBarreTrames(FenetreSession &f) const {
  if (!Envois)
    return;
  f.trames = Envois->Trames.Trames();
  f.periodeRepetition = Envois->Periode();
}

void TFenetreTerminal::PoseBarreTrames(const FenetreSession &f) {
  // Relue et contrôlée avec la session : la liste est valable. Une session
  // ne démarre jamais d'envoi répété, seule la période revient.
  if (!Envois || !Envois->Trames.Remplace(f.trames))
    return;
  Envois->Reconstruit();
  Envois->PosePeriode(f.periodeRepetition);
}
