#include "FenetreTerminal.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QTimer>

TFenetreTerminal::TFenetreTerminal(QWidget *parent) : QWidget(parent) {
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setTimerType(Qt::PreciseTimer);
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TFenetreTerminal::closeEvent(QCloseEvent *e) {
  FormClose();
  e->accept();
}

void TFenetreTerminal::Ferme() {
  if (auto *cadre = qobject_cast<QMdiSubWindow *>(parentWidget()))
    cadre->close();
  else
    close();
}

bool TFenetreTerminal::EtatSession(FenetreSession &f) const {
  if (!ReglagesSession(f.reglages))
    return false;
  f.sorte = Sorte();
  if (const auto *cadre = qobject_cast<const QMdiSubWindow *>(parentWidget()))
    f.geometrie = cadre->isMinimized() || cadre->isMaximized() ? QRect() : cadre->geometry();
  f.texte = TexteEnvoi();
  EtatBarreTrames(f);
  return true;
}

void TFenetreTerminal::RestaureSession(const FenetreSession &f) {
  PoseTexteEnvoi(f.texte);
  PoseBarreTrames(f);
  DemarreAvec(f.reglages);
}
