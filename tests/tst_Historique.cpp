/*
 * Checks the history of sent texts and the up and down keys that browse it. HistoriqueEnvois keeps
 * the list, most recent first; NavigationHistorique receives such a list with each key and returns
 * the text to show, or nothing when the key has no effect.
 */
#include "Historique.h"

#include <QtTest>

class TstHistorique : public QObject {
  Q_OBJECT
private slots:
  void ajout();
  void remplaceDepuisFichier();
  void navigation_data();
  void navigation();
};

void TstHistorique::ajout() {
  HistoriqueEnvois h;
  h.Ajoute("A");
  h.Ajoute("B");
  h.Ajoute("A"); // renvoyé : remonte en tête, une seule fois
  h.Ajoute("");
  // One character over the limit is enough for refusal; like the empty text, it leaves the list
  // unchanged.
  h.Ajoute(QString(LongTexteHistorique + 1, 'x'));
  QCOMPARE(h.Textes(), (QStringList{"A", "B"}));
  // Twenty more texts than the list can hold: "0" to "19" fall off the end along with A and B, so
  // "20" is the oldest left.
  for (int i = 0; i < MaxHistorique + 20; ++i)
    h.Ajoute(QString::number(i));
  QCOMPARE(h.Textes().size(), MaxHistorique);
  QCOMPARE(h.Textes().first(), QString::number(MaxHistorique + 19));
  QCOMPARE(h.Textes().last(), QString::number(20));
}

void TstHistorique::remplaceDepuisFichier() {
  // The order read is kept, first entry as most recent. The second A, the empty text and the
  // overlong one are dropped, while the line break inside "C\r\nD" survives.
  QStringList lus{"A", "", "B", "A", QString(LongTexteHistorique + 1, 'x'), "C\r\nD"};
  for (int i = 0; i < 200; ++i)
    lus << QString::number(i);
  HistoriqueEnvois h;
  h.Remplace(lus);
  QCOMPARE(h.Textes().size(), MaxHistorique);
  QCOMPARE(h.Textes().mid(0, 4), (QStringList{"A", "B", "C\r\nD", "0"}));
}

void TstHistorique::navigation_data() {
  // Suite de touches (H haut, B bas, R envoi) et ce que la zone montre après
  // chacune ; « - » quand la touche ne change rien.
  QTest::addColumn<QString>("touches");
  QTest::addColumn<QStringList>("vus");
  QTest::newRow("monte puis redescend au brouillon")
      << "HHBB" << QStringList{"c", "b", "c", "brouillon"};
  QTest::newRow("butée en haut") << "HHHH" << QStringList{"c", "b", "a", "-"};
  QTest::newRow("bas sans avoir monté") << "B" << QStringList{"-"};
  QTest::newRow("butée en bas") << "HBB" << QStringList{"c", "brouillon", "-"};
  QTest::newRow("après un envoi on repart du plus récent")
      << "HHRH" << QStringList{"c", "b", "-", "c"};
}

// The zone is passed to Haut so that the unsent draft can come back when going down past the most
// recent text.
void TstHistorique::navigation() {
  QFETCH(QString, touches);
  QFETCH(QStringList, vus);
  const QStringList textes{"c", "b", "a"};
  NavigationHistorique n;
  QString zone = "brouillon";
  for (qsizetype i = 0; i < touches.size(); ++i) {
    std::optional<QString> r;
    if (touches[i] == 'H')
      r = n.Haut(textes, zone);
    else if (touches[i] == 'B')
      r = n.Bas(textes);
    else
      n.Reinitialise();
    // The zone changes only when a text is returned, as the real input would.
    if (r)
      zone = *r;
    // No value is written as "-", which keeps it distinct from a returned text in the table.
    QCOMPARE(r ? *r : QStringLiteral("-"), vus[i]);
  }
  // Un historique vide ne bouge rien.
  NavigationHistorique vide;
  QVERIFY(!vide.Haut({}, "x"));
  QVERIFY(!vide.Bas({}));
}

QTEST_APPLESS_MAIN(TstHistorique)
#include "tst_Historique.moc"
