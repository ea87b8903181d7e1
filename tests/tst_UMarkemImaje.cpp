/*
 * Checks how the fields of a Markem message become text frames, first through free functions, then
 * through the dialog TFenMarkem. For each row of trames_data, trames has CalculeTrame build the
 * data zone and the labels, then feeds those labels to CalculeEntete for the header. Frames are
 * written as # and two hexadecimal digits per byte. The form tests each build their own dialog,
 * whose frames change only when a button or BitBtn1Click asks for it. Only demarrage works on the
 * global FenMarkem, between DemarreApplication and ArreteApplication.
 */
#include "Enregistreur.h"
#include "Principa.h"
#include "Trame.h"
#include "UMarkemImaje.h"

#include <QtTest>

namespace {
// "champ=valeur" ; code en hexadécimal, sous-commande "eDataCmdK=1".
void Regle(ChampsMarkem &c, const QStringList &reglages) {
  // Splits at the first =, so a value may itself contain one. Texts are numbered from 1 and bits
  // from 0: eDataTexte1 fills slot 0, eDataCmd7 sets entry 7. For an unknown name, QFAIL records
  // the failure and returns from this helper, not from the test that called it.
  for (const QString &r : reglages) {
    const qsizetype i = r.indexOf('=');
    const QString nom = r.left(i);
    const QString v = r.mid(i + 1);
    if (nom == "code")
      c.code = std::uint8_t(v.toUInt(nullptr, 16));
    else if (nom == "eEntNum")
      c.eEntNum = v.toInt();
    else if (nom == "eDataAlloc")
      c.eDataAlloc = v.toInt();
    else if (nom == "eSelNom")
      c.eSelNom = v;
    else if (nom == "eDataNombre")
      c.eDataNombre = v.toInt();
    else if (nom.startsWith("eDataTexte"))
      c.eDataTexte[std::size_t(nom.mid(10).toInt() - 1)] = v;
    else if (nom.startsWith("eDataCmd"))
      c.eDataCmd[std::size_t(nom.mid(8).toInt())] = v == "1";
    else
      QFAIL(qPrintable("champ inconnu " + nom));
  }
}

// Drops the first character and reads the rest as hexadecimal: $81 gives 129. The cast keeps one
// byte, so this suits the two-digit labels but not eDataAll.
std::uint8_t Dollar(const QString &t) { return std::uint8_t(t.mid(1).toUInt(nullptr, 16)); }

QString Zeros(int n) { return QString("#00").repeated(n); }
} // namespace

class TstUMarkemImaje : public QObject {
  Q_OBJECT
private slots:
  // Qt Test pairs this with trames by its _data suffix and runs trames once per row.
  void trames_data();
  void trames();
  void tropLong();
  void majuscules();
  void formDefauts();
  void formRecalculer();
  void formEtiquettesGardees();
  void formNomEnMajuscules();
  void formTropLong();
  void formModal();
  void demarrage();
};

void TstUMarkemImaje::trames_data() {
  QTest::addColumn<QStringList>("reglages");
  QTest::addColumn<QString>("eTrame");
  QTest::addColumn<QString>("eTrame2");
  QTest::addColumn<QStringList>("affiches"); // "etiquette=texte"
  // The last header byte is FF minus the low byte of the sum of the others: 01 + 81 + AB = 12D in
  // hexadecimal, and FF - 2D = D2.
  QTest::newRow("défauts") << QStringList{} << "#01#81#AB#00#00#D2"
                           << "" << QStringList{"eEntNumero=$81", "eEntCode=$AB", "eEntLongL=$00",
                                                "eEntLongH=$00",  "eEntCHK=$D2",  "eDataNum="};
  // The number is sent as hexadecimal 80 + N: 63 is 3F, hence BF.
  QTest::newRow("N = 63") << QStringList{"eEntNum=63"} << "#01#BF#AB#00#00#94"
                          << "" << QStringList{"eEntNumero=$BF"};
  // C5 sends the name alone in 22 bytes, here 3 letters and 19 zeros, so the length is 16 in
  // hexadecimal.
  QTest::newRow("sélection rapide ABC")
      << QStringList{"code=C5", "eSelNom=ABC"} << "#01#81#C5#16#00#A2"
      << "#41#42#43" + Zeros(19) + "#E8#29" << QStringList{"eEntLongL=$16", "eDataCmd="};
  // C4 sends the count, then each text closed by a zero: 01 58 00 makes 3 bytes. The CRC, C01B,
  // follows low byte first and is not counted in the length.
  QTest::newRow("MAJ données X") << QStringList{"code=C4", "eDataNombre=1", "eDataTexte1=X"}
                                 << "#01#81#C4#03#00#B6"
                                 << "#01#58#00#1B#C0" << QStringList{"eDataNum=$01", "eDataAll="};
  // AA sends 1 byte of sub-command, 4 of allocation, 22 of name and 1 of count: 28 in all, 1C in
  // hexadecimal.
  QTest::newRow("sélection normale défauts")
      << QStringList{"code=AA"} << "#01#81#AA#1C#00#B7" << Zeros(28) + "#A8#EA"
      << QStringList{"eEntLongL=$1C", "eDataCmd=$00", "eDataAll=$00000000", "eDataNum=$00"};
  QTest::newRow("allocation -1") << QStringList{"code=AA", "eDataAlloc=-1"} << "#01#81#AA#1C#00#B7"
                                 << "#00#FF#FF#FF#FF" + Zeros(23) + "#B9#E0"
                                 << QStringList{"eDataAll=$FFFFFFFF"};
  QTest::newRow("allocation 258 octet faible en tête")
      << QStringList{"code=AA", "eDataAlloc=258"} << "#01#81#AA#1C#00#B7"
      << "#00#02#01#00#00" + Zeros(23) + "#AF#50" << QStringList{"eDataAll=$00000102"};
  // Only A to U, 41 to 55, are kept: these 21 letters leave the 22nd byte for the closing zero.
  QTest::newRow("nom long coupé à 21")
      << QStringList{"code=C5", "eSelNom=ABCDEFGHIJKLMNOPQRSTUVWXYZ"} << "#01#81#C5#16#00#A2"
      << "#41#42#43#44#45#46#47#48#49#4A#4B#4C#4D#4E#4F#50#51#52#53#54#55#00#E1#09"
      << QStringList{};
  QTest::newRow("nom vide") << QStringList{"code=C5"} << "#01#81#C5#16#00#A2"
                            << Zeros(22) + "#5B#0B" << QStringList{};
  // The count byte says 6 although only four texts exist, so the zone holds 1 + 4 x 2 = 9 bytes.
  QTest::newRow("six données, quatre textes")
      << QStringList{"code=C4",       "eDataNombre=6", "eDataTexte1=A",
                     "eDataTexte2=B", "eDataTexte3=C", "eDataTexte4=D"}
      << "#01#81#C4#09#00#B0"
      << "#06#41#00#42#00#43#00#44#00#CD#0A" << QStringList{"eDataNum=$06"};
  // The count limits the texts sent: with 2, the third is left out. The empty second one still
  // gives its closing zero, hence 02 58 00 00.
  QTest::newRow("texte vide") << QStringList{"code=C4", "eDataNombre=2", "eDataTexte1=X",
                                             "eDataTexte3=ignoré"}
                              << "#01#81#C4#04#00#B5"
                              << "#02#58#00#00#80#4F" << QStringList{};
  // Bits 7 and 0 give 81. The text Z and its zero add 2 bytes to the usual 28, so the length is
  // 30, or 1E.
  QTest::newRow("sous-commande et tout")
      << QStringList{"code=AA",     "eEntNum=5",     "eDataCmd7=1",  "eDataCmd0=1",
                     "eSelNom=NOM", "eDataNombre=1", "eDataTexte1=Z"}
      << "#01#85#AA#1E#00#B1"
      << "#81#00#00#00#00#4E#4F#4D" + Zeros(19) + "#01#5A#00#99#9A" << QStringList{"eDataCmd=$81"};
}

void TstUMarkemImaje::trames() {
  QFETCH(QStringList, reglages);
  QFETCH(QString, eTrame);
  QFETCH(QString, eTrame2);
  QFETCH(QStringList, affiches);
  ChampsMarkem c;
  Regle(c, reglages);
  const TrameMarkem t = CalculeTrame(c);
  QCOMPARE(t.erreur, QString());
  QCOMPARE(t.eTrame2, eTrame2);
  // L'en-tête est calculé sur les étiquettes, comme le fait le dialogue.
  const EnteteMarkem e = CalculeEntete(0x01, Dollar(t.eEntNumero), Dollar(t.eEntCode),
                                       Dollar(t.eEntLongL), Dollar(t.eEntLongH));
  QCOMPARE(e.eTrame, eTrame);
  // Le CRC ferme la zone des données.
  const QByteArray zone = DecodeTrame(t.eTrame2.toLatin1());
  // A code without data, such as AB, gives an empty zone and no CRC, so there are no last two
  // bytes to read.
  if (!zone.isEmpty()) {
    const std::uint16_t crc = CRC16(zone.left(zone.size() - 2));
    QCOMPARE(std::uint8_t(zone.at(zone.size() - 2)), std::uint8_t(crc & 0xFF));
    QCOMPARE(std::uint8_t(zone.at(zone.size() - 1)), std::uint8_t(crc >> 8));
    QCOMPARE(zone.size() - 2, Dollar(t.eEntLongL) + 256 * Dollar(t.eEntLongH));
  }
  for (const QString &a : affiches) {
    const qsizetype i = a.indexOf('=');
    const QString nom = a.left(i);
    const QString texte = a.mid(i + 1);
    std::optional<QString> vu;
    if (nom == "eEntNumero")
      vu = t.eEntNumero;
    else if (nom == "eEntCode")
      vu = t.eEntCode;
    else if (nom == "eEntLongL")
      vu = t.eEntLongL;
    else if (nom == "eEntLongH")
      vu = t.eEntLongH;
    else if (nom == "eEntCHK")
      vu = e.eEntCHK;
    else if (nom == "eDataCmd")
      vu = t.eDataCmd;
    else if (nom == "eDataAll")
      vu = t.eDataAll;
    else if (nom == "eDataNum")
      vu = t.eDataNum;
    // Texte vide attendu : l'étiquette n'est pas touchée par ce code.
    QCOMPARE(vu.value_or(QString()), texte);
    // value_or hides the difference between an unset label and one set to an empty text; has_value
    // tells them apart. A name not handled above leaves vu unset, so a row expecting text for it
    // fails.
    QCOMPARE(vu.has_value(), !texte.isEmpty());
  }
}

void TstUMarkemImaje::tropLong() {
  ChampsMarkem c;
  c.code = CodeMarkem::MajDonnees;
  c.eDataNombre = 1;
  // 1 octet de nombre, le texte, son 0x00 : 65535 tout juste.
  c.eDataTexte[0] = QString(65533, 'A');
  TrameMarkem t = CalculeTrame(c);
  QCOMPARE(t.erreur, QString());
  QCOMPARE(t.eEntLongL, QStringLiteral("$FF"));
  QCOMPARE(t.eEntLongH, QStringLiteral("$FF"));
  QCOMPARE(t.eTrame2.size(), (65535 + 2) * 3);
  // One more character makes 65536, which the two length bytes cannot hold. The result then
  // carries the error, with no partial frame or label.
  c.eDataTexte[0] += 'A';
  t = CalculeTrame(c);
  QVERIFY2(t.erreur.contains("65536"), qPrintable(t.erreur));
  QVERIFY(t.eTrame2.isEmpty() && t.eEntNumero.isEmpty() && !t.eDataNum);
}

void TstUMarkemImaje::majuscules() {
  QCOMPARE(Majuscules("abc-12 xyz"), QStringLiteral("ABC-12 XYZ"));
  QCOMPARE(Majuscules(QString::fromUtf8("éàÿ")), QString::fromUtf8("ÉÀŸ"));
  // µ n'a pas de majuscule en Windows-1252 : il reste.
  QCOMPARE(Majuscules(QString::fromUtf8("µ")), QString::fromUtf8("µ"));
}

void TstUMarkemImaje::formDefauts() {
  TFenMarkem f;
  QCOMPARE(f.windowTitle(), QStringLiteral("Construction d'un message pour Markem Image"));
  // La taille de conception, agrandie seulement quand la police n'y tient pas.
  QCOMPARE(f.size(), QSize(896, 683).expandedTo(f.sizeHint()));
  QCOMPARE(f.eTrame->text(), QStringLiteral("#00#00#00#00#00#00"));
  QCOMPARE(f.eTrame2->text(), QStringLiteral("eTrame"));
  QVERIFY(f.eEntCodeAB->isChecked());
  QCOMPARE(f.eEntDebut->text(), QStringLiteral("$01"));
  QCOMPARE(f.eEntNum->minimum(), 1);
  QCOMPARE(f.eEntNum->maximum(), 63);
  // The count travels in one byte and the allocation in four, hence a maximum of 255 here and the
  // full int range below.
  QCOMPARE(f.eDataNombre->maximum(), 255);
  QCOMPARE(f.eDataAlloc->minimum(), INT_MIN);
  QCOMPARE(f.eDataAlloc->maximum(), INT_MAX);
  QVERIFY(!f.eDataCmd2->isEnabled());
  const QList<int> nums = {f.eDataNum1->value(), f.eDataNum2->value(), f.eDataNum3->value(),
                           f.eDataNum4->value()};
  QCOMPARE(nums, (QList<int>{0, 1, 2, 3}));
  QCOMPARE(f.BitBtn2->text(), QStringLiteral("Reclaculer et fermer"));
  // Montrer ne calcule rien.
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  QCOMPARE(f.eTrame2->text(), QStringLiteral("eTrame"));
}

void TstUMarkemImaje::formRecalculer() {
  TFenMarkem f;
  f.eEntCodeC5->setChecked(true);
  f.eSelNom->setText("ABC");
  // Modifier un champ ne recalcule pas.
  QCOMPARE(f.eTrame2->text(), QStringLiteral("eTrame"));
  QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
  QCOMPARE(f.eTrame->text(), QStringLiteral("#01#81#C5#16#00#A2"));
  QVERIFY(f.eTrame2->text().endsWith("#E8#29"));
  QCOMPARE(f.eEntCHK->text(), QStringLiteral("$A2"));
  QCOMPARE(f.eEntLongL->text(), QStringLiteral("$16"));
  // Retour à "Lecture compteurs" : la zone des données est vidée.
  f.eEntCodeAB->setChecked(true);
  f.BitBtn1Click();
  QCOMPARE(f.eTrame->text(), QStringLiteral("#01#81#AB#00#00#D2"));
  QCOMPARE(f.eTrame2->text(), QString());
}

void TstUMarkemImaje::formEtiquettesGardees() {
  TFenMarkem f;
  f.eEntCodeAA->setChecked(true);
  // As an unsigned 32-bit number, -2 is FFFFFFFE. Further down, bit 4 alone gives the sub-command
  // 10 in hexadecimal.
  f.eDataAlloc->setValue(-2);
  f.eDataNombre->setValue(3);
  f.eDataCmd4->setChecked(true);
  f.BitBtn1Click();
  QCOMPARE(f.eDataAll->text(), QStringLiteral("$FFFFFFFE"));
  QCOMPARE(f.eDataCmd->text(), QStringLiteral("$10"));
  QCOMPARE(f.eDataNum->text(), QStringLiteral("$03"));
  // Un code qui ne les emploie pas laisse ces étiquettes telles quelles.
  f.eEntCodeC4->setChecked(true);
  f.eDataAlloc->setValue(7);
  f.eDataNombre->setValue(0);
  f.BitBtn1Click();
  QCOMPARE(f.eDataAll->text(), QStringLiteral("$FFFFFFFE"));
  QCOMPARE(f.eDataCmd->text(), QStringLiteral("$10"));
  // C4 does send the count, so this label follows the new value while the two above keep those of
  // AA. The count byte is then the whole zone, hence length 1.
  QCOMPARE(f.eDataNum->text(), QStringLiteral("$00"));
  QCOMPARE(f.eTrame->text(), QStringLiteral("#01#81#C4#01#00#B8"));
}

void TstUMarkemImaje::formNomEnMajuscules() {
  TFenMarkem f;
  f.show();
  f.eSelNom->setFocus();
  // Sends key events one by one, so the field is seen turning the name into capitals as it is
  // typed.
  QTest::keyClicks(f.eSelNom, "msg-1a");
  QCOMPARE(f.eSelNom->text(), QStringLiteral("MSG-1A"));
  f.eEntCodeC5->setChecked(true);
  f.BitBtn1Click();
  QVERIFY(f.eTrame2->text().startsWith("#4D#53#47#2D#31#41#00"));
}

void TstUMarkemImaje::formTropLong() {
  EnregistreurBoites boites;
  TFenMarkem f;
  f.BitBtn1Click();
  f.eEntCodeC4->setChecked(true);
  f.eDataNombre->setValue(4);
  // The excess is spread over four fields because a QLineEdit takes 32767 characters by default.
  for (QLineEdit *e : {f.eDataTexte1, f.eDataTexte2, f.eDataTexte3})
    e->setText(QString(20000, 'x'));
  f.eDataTexte4->setText(QString(6000, 'x')); // 1 + 66000 + 4 octets
  QTimer::singleShot(0, &f, [&] { f.BitBtn2->click(); });
  // exec blocks, so both timers are set before it. Had the click closed the dialog with OK, exec
  // would have returned Accepted before this one fired.
  QTimer::singleShot(50, &f, [&] { f.reject(); });
  // Rien de composé : le dialogue ne se ferme pas avec OK.
  QCOMPARE(f.exec(), int(QDialog::Rejected));
  QCOMPARE(boites.boites.size(), 1);
  QCOMPARE(boites.boites[0].type, TypeBoite::ErreurApplication);
  QCOMPARE(f.eTrame->text(), QStringLiteral("#01#81#AB#00#00#D2"));
  QCOMPARE(f.eTrame2->text(), QString());
  // A refused computation leaves the labels alone too: C4 is checked, yet the code of the last
  // good frame stays.
  QCOMPARE(f.eEntCode->text(), QStringLiteral("$AB"));
}

void TstUMarkemImaje::formModal() {
  TFenMarkem f;
  f.eEntCodeC4->setChecked(true);
  f.eDataNombre->setValue(1);
  f.eDataTexte1->setText("X");
  // "Reclaculer et fermer" : calcul, puis OK.
  QTimer::singleShot(0, &f, [&] { QTest::mouseClick(f.BitBtn2, Qt::LeftButton); });
  QCOMPARE(f.exec(), int(QDialog::Accepted));
  QCOMPARE(f.eTrame->text() + f.eTrame2->text(),
           QStringLiteral("#01#81#C4#03#00#B6#01#58#00#1B#C0"));
  // La case de fermeture : Cancel, la dernière trame reste.
  f.eDataTexte1->setText("Y");
  QTimer::singleShot(0, &f, [&] { f.reject(); });
  QCOMPARE(f.exec(), int(QDialog::Rejected));
  // The field keeps Y while the frame still carries 58, the X of the last computation.
  QCOMPARE(f.eTrame2->text(), QStringLiteral("#01#58#00#1B#C0"));
  QCOMPARE(f.eDataTexte1->text(), QStringLiteral("Y"));
}

void TstUMarkemImaje::demarrage() {
  DemarreApplication();
  QVERIFY(FenMarkem);
  QVERIFY(!FenMarkem->isVisible());
  QCOMPARE(FenMarkem->eTrame2->text(), QStringLiteral("eTrame"));
  ArreteApplication();
  // The global pointer must be null again after shutdown, so that a test on it cannot find a
  // deleted dialog.
  QCOMPARE(FenMarkem, nullptr);
}

// The macro creates the QApplication that widgets need. The .moc include that follows is required
// because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstUMarkemImaje)
#include "tst_UMarkemImaje.moc"
