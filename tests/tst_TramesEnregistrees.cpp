/*
 * Checks ListeTrames, a list of named texts: its edits, its limits, the lookup by key number and
 * the JSON export and import. Each test builds its own lists, so nothing passes from one to the
 * next and the order of running is free. The table tests get their rows from the method of the
 * same name ending in _data, which QtTest calls first. Refusals are tested as much as successes: a
 * refused operation returns false and must leave the list as it was.
 */
#include "TramesEnregistrees.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QStringList Noms(const ListeTrames &l) {
  QStringList r;
  for (const TrameEnregistree &t : l.Trames())
    r << t.nom;
  return r;
}

// The digit in each text follows the letter of the name, A with #01 up to C with #03. The loop at
// the end of operations() relies on this link.
ListeTrames Trois() {
  ListeTrames l;
  l.Ajoute("A", "#01");
  l.Ajoute("B", "#02");
  l.Ajoute("C", "#03");
  return l;
}
} // namespace

class TstTramesEnregistrees : public QObject {
  Q_OBJECT
private slots:
  void operations_data();
  void operations();
  void ajoutsRefuses_data();
  void ajoutsRefuses();
  void touchesF();
  void exportImport();
  void importToutOuRien_data();
  void importToutOuRien();
};

void TstTramesEnregistrees::operations_data() {
  QTest::addColumn<QString>("op");
  QTest::addColumn<int>("a");
  QTest::addColumn<int>("b");
  QTest::addColumn<bool>("fait");
  QTest::addColumn<QStringList>("apres");
  const QStringList abc{"A", "B", "C"};
  // The second index is the place the item holds after the move: taking A from 0 to 2 gives B, C,
  // A.
  QTest::newRow("descend") << "deplace" << 0 << 2 << true << QStringList{"B", "C", "A"};
  QTest::newRow("monte") << "deplace" << 2 << 0 << true << QStringList{"C", "A", "B"};
  QTest::newRow("sur place") << "deplace" << 1 << 1 << true << abc;
  // Three items have the indexes 0 to 2, so 3 is refused even though it could be read as "after
  // the last".
  QTest::newRow("hors liste") << "deplace" << 1 << 3 << false << abc;
  QTest::newRow("négatif") << "deplace" << -1 << 0 << false << abc;
  QTest::newRow("supprime milieu") << "supprime" << 1 << 0 << true << QStringList{"A", "C"};
  QTest::newRow("supprime hors liste") << "supprime" << 3 << 0 << false << abc;
  QTest::newRow("renomme") << "renomme" << 2 << 0 << true << QStringList{"A", "B", "Z"};
  QTest::newRow("renomme hors liste") << "renomme" << -1 << 0 << false << abc;
}

void TstTramesEnregistrees::operations() {
  QFETCH(QString, op);
  QFETCH(int, a);
  QFETCH(int, b);
  QFETCH(bool, fait);
  QFETCH(QStringList, apres);
  ListeTrames l = Trois();
  bool r = false;
  // An op other than the first two renames. The spaces around Z must be trimmed for the row
  // "renomme" to end in A, B, Z.
  if (op == "deplace")
    r = l.Deplace(a, b);
  else if (op == "supprime")
    r = l.Supprime(a);
  else
    r = l.Renomme(a, "  Z ");
  QCOMPARE(r, fait);
  // Names alone would not show a text left behind by a move, hence the loop below: B gives 'B' -
  // 'A' + 1 = 2, so #02. Z is skipped, its letter no longer tells its text.
  QCOMPARE(Noms(l), apres);
  // Les textes suivent leur nom.
  for (const TrameEnregistree &t : l.Trames())
    if (t.nom != "Z")
      QCOMPARE(t.texte, QStringLiteral("#0%1").arg(t.nom.at(0).unicode() - 'A' + 1));
}

void TstTramesEnregistrees::ajoutsRefuses_data() {
  QTest::addColumn<QString>("nom");
  QTest::addColumn<QString>("texte");
  QTest::addColumn<bool>("pleine");
  QTest::addColumn<bool>("accepte");
  QTest::newRow("bornes justes") << QString(LongNomTrame, 'n') << QString(LongTexteTrame, 'A')
                                 << false << true;
  QTest::newRow("texte multi-ligne") << "M"
                                     << "#02\r\nABC" << false << true;
  QTest::newRow("texte vide") << "M"
                              << "" << false << true;
  QTest::newRow("nom trop long") << QString(LongNomTrame + 1, 'n') << "A" << false << false;
  QTest::newRow("nom vide") << ""
                            << "A" << false << false;
  QTest::newRow("nom tabulation") << "a\tb"
                                  << "A" << false << false;
  QTest::newRow("texte trop long") << "M" << QString(LongTexteTrame + 1, 'A') << false << false;
  QTest::newRow("liste pleine") << "M"
                                << "A" << true << false;
}

void TstTramesEnregistrees::ajoutsRefuses() {
  QFETCH(QString, nom);
  QFETCH(QString, texte);
  QFETCH(bool, pleine);
  QFETCH(bool, accepte);
  ListeTrames l;
  // The filler entries must be accepted one by one, or the refusal that follows would prove
  // nothing about the limit.
  if (pleine)
    for (int i = 0; i < MaxTrames; ++i)
      QVERIFY(l.Ajoute(QString::number(i), "A"));
  const int avant = l.Nombre();
  QString erreur;
  QCOMPARE(l.Ajoute(nom, texte, &erreur), accepte);
  QCOMPARE(l.Nombre(), avant + (accepte ? 1 : 0));
  QCOMPARE(erreur.isEmpty(), accepte);
  // Renommer passe par le même contrôle.
  if (!pleine && !accepte && texte == "A") {
    // The text "A" picks the rows refused for their name. The row with the long text is left out:
    // its name, M, would be a valid new name.
    ListeTrames t = Trois();
    QVERIFY(!t.Renomme(0, nom));
    QCOMPARE(Noms(t).first(), "A");
  }
}

void TstTramesEnregistrees::touchesF() {
  ListeTrames l;
  // Two entries more than the 12 keys, so that 13 is refused for its key number and not for want
  // of an entry. Key 1 is the first item.
  for (int i = 1; i <= 14; ++i)
    l.Ajoute(QStringLiteral("T%1").arg(i), QStringLiteral("#%1").arg(i, 2, 10, QChar('0')));
  QCOMPARE(l.TexteTouche(1), std::optional<QString>("#01"));
  QCOMPARE(l.TexteTouche(12), std::optional<QString>("#12"));
  QVERIFY(!l.TexteTouche(13));
  QVERIFY(!l.TexteTouche(0));
  ListeTrames courte = Trois();
  QVERIFY(!courte.TexteTouche(4));
}

void TstTramesEnregistrees::exportImport() {
  ListeTrames l = Trois();
  // An accent and a line break inside a text must come back unchanged from the JSON file.
  l.Ajoute("Lecture état", "#02é\r\n#03");
  QTemporaryDir dir;
  const QString chemin = dir.filePath("ligne3.json");
  QString erreur;
  QVERIFY2(EcritFichierTrames(chemin, l.Trames(), erreur), qPrintable(erreur));
  QList<TrameEnregistree> lues;
  QVERIFY2(LitFichierTrames(chemin, lues, erreur), qPrintable(erreur));
  QCOMPARE(lues, l.Trames());
  // Importer ajoute à la fin, sans toucher à ce qui était là.
  ListeTrames autre;
  autre.Ajoute("X", "#FF");
  QVERIFY2(autre.Importe(l.Exporte(), erreur), qPrintable(erreur));
  QCOMPARE(Noms(autre), (QStringList{"X", "A", "B", "C", "Lecture état"}));
}

void TstTramesEnregistrees::importToutOuRien_data() {
  QTest::addColumn<QByteArray>("octets");
  QTest::addColumn<int>("deja");
  QTest::addColumn<QString>("motif");
  auto fichier = [](const QJsonArray &trames, int version = 1) {
    return QJsonDocument(
               QJsonObject{{"type", "trames marvesto"}, {"version", version}, {"trames", trames}})
        .toJson();
  };
  const QJsonObject bonne{{"nom", "ok"}, {"texte", "#01"}};
  // The first entry is good and still must not be kept. The message points at the bad one by its
  // index, counted from 0.
  QTest::newRow("seconde mauvaise")
      << fichier({bonne, QJsonObject{{"nom", ""}, {"texte", "A"}}}) << 0 << "trames[1].nom";
  QTest::newRow("plus récent") << fichier({bonne}, 3) << 0 << "plus récente";
  QTest::newRow("une session") << QByteArray(
                                      R"({"type":"session marvesto","version":1,"fenetres":[]})")
                               << 0 << "fichier de trames";
  QTest::newRow("abîmé") << QByteArray("{\"type\":\"trames") << 0 << "JSON";
  QJsonArray dix;
  for (int i = 0; i < 10; ++i)
    dix.append(bonne);
  // MaxTrames - 9 entries and ten more make MaxTrames + 1. Nine of them would fit, yet none may be
  // added.
  QTest::newRow("déborde") << fichier(dix) << MaxTrames - 9 << "permises";
}

void TstTramesEnregistrees::importToutOuRien() {
  QFETCH(QByteArray, octets);
  QFETCH(int, deja);
  QFETCH(QString, motif);
  ListeTrames l;
  for (int i = 0; i < deja; ++i)
    l.Ajoute(QString::number(i), "A");
  const QList<TrameEnregistree> avant = l.Trames();
  QString erreur;
  QVERIFY(!l.Importe(octets, erreur));
  QVERIFY2(erreur.contains(motif), qPrintable(erreur));
  QCOMPARE(l.Trames(), avant);
}

QTEST_APPLESS_MAIN(TstTramesEnregistrees)
#include "tst_TramesEnregistrees.moc"
