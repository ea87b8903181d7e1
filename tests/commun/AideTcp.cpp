/*
 * Helpers that drive and measure windows while the event loop runs. RepondeurDialogue queues
 * answers and polls with a timer, because a modal dialogue holds up its caller but still lets
 * timers fire in its own loop. PoulsBoucle also relies on a timer, and takes the gap between ticks
 * as the sign of a blocked loop.
 */
#include "AideTcp.h"

#include "USelIp.h"
#include "VueTrace.h"

#include <QColor>
#include <QSpinBox>
#include <QTcpServer>
#include <QTimer>

RepondeurDialogue::RepondeurDialogue(QDialog *d) : dialogue(d), minuterie(new QTimer(this)) {
  minuterie->setInterval(5);
  connect(minuterie, &QTimer::timeout, this, &RepondeurDialogue::Regarde);
}

void RepondeurDialogue::Ajoute(std::function<void(QDialog *)> prepare, bool accepte) {
  reponses.append({std::move(prepare), accepte});
  minuterie->start();
}

void RepondeurDialogue::Regarde() {
  if (!dialogue || reponses.isEmpty()) {
    minuterie->stop();
    return;
  }
  if (!dialogue->isVisible())
    return;
  // Taken off the queue before prepare runs: if prepare turns the event loop, a new tick cannot
  // play the same answer twice.
  const Reponse r = reponses.takeFirst();
  if (r.prepare)
    r.prepare(dialogue);
  ++repondues;
  // La préparation a pu fermer le dialogue elle-même (par un de ses boutons).
  if (!dialogue || !dialogue->isVisible())
    return;
  if (r.accepte)
    dialogue->accept();
  else
    dialogue->reject();
}

QStringList LignesTrace(const TVueTrace *vue) { return vue->Lignes(); }

QList<MorceauTrace> MorceauxLigne(const TVueTrace *vue, int ligne) {
  return vue->MorceauxLigne(ligne);
}

quint16 PortLibre() {
  // Libre sur toutes les adresses : un serveur de fenêtre y écoutera.
  QTcpServer s;
  // Port 0 lets the system choose. The socket closes on return, so the number is free but not
  // reserved.
  s.listen(QHostAddress::Any, 0);
  return s.serverPort();
}

void ReglageLocal(TFenSelIp *d, quint16 port) {
  d->SelIP1->setValue(127);
  d->SelIP2->setValue(0);
  d->SelIP3->setValue(0);
  d->SelIP4->setValue(1);
  d->SelPort->setValue(port);
}

PoulsBoucle::PoulsBoucle() : minuterie(new QTimer(this)) {
  minuterie->setTimerType(Qt::PreciseTimer);
  minuterie->setInterval(1);
  connect(minuterie, &QTimer::timeout, this, [this] {
    const qint64 t = horloge.nsecsElapsed();
    arretMax = std::max(arretMax, t - dernier);
    dernier = t;
  });
}

void PoulsBoucle::Demarre() {
  horloge.start();
  // The clock has just restarted, so a value of dernier from an earlier run would falsify the
  // first gap.
  dernier = horloge.nsecsElapsed();
  minuterie->start();
}

void PoulsBoucle::Arrete() { minuterie->stop(); }
