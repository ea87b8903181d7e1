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
