#pragma once
// Scrute une condition en faisant tourner la boucle d'événements, comme les
// tics de la fenêtre, au plus maxMs (large : les machines sont chargées).
#include <QElapsedTimer>
#include <QTest>

template <class F> bool Attend(F fin, int maxMs = 5000) {
  QElapsedTimer montre;
  montre.start();
  while (!fin()) {
    if (montre.elapsed() > maxMs)
      return false;
    QTest::qWait(3);
  }
  return true;
}
