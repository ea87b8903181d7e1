#include "Decodage.h"
#include "Octets.h"

#include <QtTest>

class TstDecodage : public QObject {
  Q_OBJECT
private slots:
  void essai();
};

void TstDecodage::essai() {}

QTEST_MAIN(TstDecodage)
#include "tst_Decodage.moc"
