/*
 * Runs the application's EtherNet/IP search window against a local RepondeurEnip and checks the
 * result table, the status line and the client window opened from a row. Each test takes the
 * responder's port, points the search window at it, clicks refresh, and reads the results once
 * Finie has come. Both tests use the application started in initTestCase, so they close the
 * windows they opened before ending.
 */
#include "AideTcp.h"
#include "Attente.h"
#include "CHILDWINIPCLIENT.h"
#include "FenRechercheEnip.h"
#include "Principa.h"
#include "RepondeurEnip.h"
#include "USelIp.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

namespace {
// Opens the window through the main window's own click handler, then finds it by type among its
// children; null if there is none.
TFenRechercheEnip *OuvreRecherche() {
  FenPrinc->RechercheEnip1Click();
  for (QWidget *w : FenPrinc->Enfants())
    if (auto *f = qobject_cast<TFenRechercheEnip *>(w))
      return f;
  return nullptr;
}

// A cell without an item becomes an empty string, so the list keeps one entry per column and a
// hole shows up in the comparison instead of being dereferenced.
QStringList Ligne(const QTableWidget *t, int rang) {
  QStringList l;
  for (int c = 0; c < t->columnCount(); ++c)
    l.append(t->item(rang, c) ? t->item(rang, c)->text() : QString());
  return l;
}
} // namespace

class TstFenRechercheEnip : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanupTestCase();
  void deuxEquipementsPuisClient();
  void reponseIllisibleEtErreurs();
};

void TstFenRechercheEnip::initTestCase() {
  DemarreApplication();
  FenPrinc->resize(1280, 800);
}

void TstFenRechercheEnip::cleanupTestCase() { ArreteApplication(); }

// Deux équipements de la boucle locale listés ; le double-clic ouvre une
// fenêtre client dont le dialogue de départ vise l'équipement.
void TstFenRechercheEnip::deuxEquipementsPuisClient() {
  RepondeurEnip r({"--second", "127.0.0.2", "--nom", "Adaptateur <b>essai</b>", "--nom-second",
                   "NJ501-1300", "--fabricant", "1", "--type", "12"});
  const quint16 port = r.Port();
  QVERIFY(port != 0);
  TFenRechercheEnip *f = OuvreRecherche();
  QVERIFY(f);
  // aucune interface cochée d'office : rien ne se diffuse sans le vouloir
  for (const QCheckBox *c : f->Interfaces)
    QVERIFY(!c->isChecked());
  // une seule fenêtre de recherche
  QCOMPARE(OuvreRecherche(), f);
  // Both settings must be in place before the click. Listening lasts 1.5 s, well under the 10 s
  // allowed to Finie.
  f->PortDestination = port;
  f->EcouteMs = 1500;
  f->eCibles->setText(QStringLiteral("127.0.0.1-2"));
  QSignalSpy finie(&f->Recherche, &RechercheEnip::Finie);
  f->btnRafraichir->click();
  QVERIFY(finie.wait(10000));
  QCOMPARE(f->Table->rowCount(), 2);
  f->Table->sortItems(0);
  QCOMPARE(Ligne(f->Table, 0), QStringList({"127.0.0.1", "1 (Rockwell Automation/Allen-Bradley)",
                                            "12 (Communications Adapter)", "65", "2.3", "0x0030",
                                            "0x12345678", "Adaptateur <b>essai</b>"}));
  QCOMPARE(Ligne(f->Table, 1),
           QStringList({"127.0.0.2", "47 (Omron)", "14 (Programmable Logic Controller)", "1700",
                        "1.10", "0x0030", "0x12345679", "NJ501-1300"}));
  QCOMPARE(f->lEtat->text(), QStringLiteral("2 équipements trouvés."));
  if (const QString captures = qEnvironmentVariable("MARVESTO_CAPTURES"); !captures.isEmpty())
    QVERIFY(FenPrinc->grab().save(captures + QStringLiteral("/recherche-enip.png")));

  // le dialogue de départ est posé sur l'équipement et son port
  RepondeurDialogue dialogue(FenSelIp);
  QStringList vu;
  // The handler must be registered before the double-click. It copies the address and port fields
  // while the dialog is being answered, for comparison afterwards.
  dialogue.Ajoute(
      [&vu](QDialog *) {
        vu = {
            QString::number(FenSelIp->SelIP1->value()), QString::number(FenSelIp->SelIP2->value()),
            QString::number(FenSelIp->SelIP3->value()), QString::number(FenSelIp->SelIP4->value()),
            QString::number(FenSelIp->SelPort->value())};
      },
      true);
  const int avant = int(FenPrinc->Enfants().size());
  QMetaObject::invokeMethod(f->Table, "cellDoubleClicked", Q_ARG(int, 1), Q_ARG(int, 3));
  QVERIFY(Attend([&] { return dialogue.Repondues() == 1; }));
  QCOMPARE(vu, QStringList({"127", "0", "0", "2", QString::number(port)}));
  QCOMPARE(FenPrinc->Enfants().size(), avant + 1);
  // The new window is expected last in the list; a child of another type gives null and stops the
  // test at the next check.
  auto *client = qobject_cast<TMDIChildIPClient *>(FenPrinc->Enfants().constLast());
  QVERIFY(client);
  QVERIFY(Attend(
      [&] { return client->windowTitle().startsWith("Client TCP/IP ouvert sur 127.0.0.2"); }));
  client->close();
  f->close();
}

void TstFenRechercheEnip::reponseIllisibleEtErreurs() {
  RepondeurEnip r({"--abime"});
  const quint16 port = r.Port();
  QVERIFY(port != 0);
  TFenRechercheEnip *f = OuvreRecherche();
  QVERIFY(f);
  f->PortDestination = port;
  f->EcouteMs = 1000;
  // refusé avant tout envoi, la raison dite
  f->eCibles->setText(QStringLiteral("10.0.0.0/21"));
  // A /21 leaves 11 host bits: 2048 addresses, less network and broadcast, gives the 2046 of the
  // message. Reading EnCours right after the click shows that no search was started.
  f->btnRafraichir->click();
  QVERIFY(!f->Recherche.EnCours());
  QVERIFY2(f->lEtat->text().contains("2046 adresses"), qPrintable(f->lEtat->text()));
  f->eCibles->setText(QStringLiteral("127.0.0.1-2"));
  f->cbTcp->setChecked(true);
  f->btnRafraichir->click();
  QVERIFY(!f->Recherche.EnCours());
  QVERIFY(f->lEtat->text().contains("une seule adresse"));

  f->eCibles->setText(QStringLiteral("127.0.0.1"));
  QSignalSpy finie(&f->Recherche, &RechercheEnip::Finie);
  f->btnRafraichir->click();
  QVERIFY(finie.wait(10000));
  QCOMPARE(f->Table->rowCount(), 1);
  QCOMPARE(f->Table->item(0, 1)->text(), QStringLiteral("Réponse illisible, 80 octets"));
  // Column 7, which holds the name of a readable device, carries the raw bytes here. Only both
  // ends are compared; the whole text is printed on failure.
  const QString t = f->Table->item(0, 7)->text();
  QVERIFY2(t.startsWith("63 00 39 00 00 00 00 00") && t.endsWith("73 61 69 03"), qPrintable(t));
  QCOMPARE(f->Table->item(0, 0)->text(), QStringLiteral("127.0.0.1 (TCP)"));
  // An unreadable reply takes a row in the table but is counted apart from the devices found.
  QCOMPARE(f->lEtat->text(), QStringLiteral("0 équipement trouvé, 1 réponse illisible."));
  if (const QString captures = qEnvironmentVariable("MARVESTO_CAPTURES"); !captures.isEmpty())
    QVERIFY(FenPrinc->grab().save(captures + QStringLiteral("/recherche-enip-illisible.png")));
  f->close();
}

QTEST_MAIN(TstFenRechercheEnip)
#include "tst_FenRechercheEnip.moc"
