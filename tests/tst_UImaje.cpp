/*
 * Checks the frames that CalculeMessage builds from a ChampsImaje, then the dialog TFenImaje that
 * shows them, then their sending to a serial window. The first tests need no window: Regle sets
 * the fields from texts, CalculeMessage returns an AffichageImaje, and Etiquette picks one of its
 * labels. The form tests change entries and read lMessage, some after writing a marker into it to
 * see that it is rebuilt. The last two press "Envoyer" in a started application, without a serial
 * window and then with one whose far end is read through a pseudo-terminal.
 */
#include "CHILDWIN.h"
#include "CHILDWINIPCLIENT.h"
#include "Enregistreur.h"
#include "FenetreSerie.h"
#include "Octets.h"
#include "Principa.h"
#include "Trame.h"
#include "UImaje.h"
#include "USelCom.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QtTest>

namespace {
// "champ=valeur" sur les champs du calcul ; les cases prennent 0 ou 1.
void Regle(ChampsImaje &c, const QStringList &reglages) {
  // The numeric fields, including the two choices cPostD and gH5, which are held as the index of
  // the chosen item.
  static const QHash<QString, int ChampsImaje::*> entiers = {
      {"seIdentifiant", &ChampsImaje::seIdentifiant},
      {"seTete", &ChampsImaje::seTete},
      {"cPostD", &ChampsImaje::cPostD},
      {"seGenO2", &ChampsImaje::seGenO2},
      {"seGenO5", &ChampsImaje::seGenO5},
      {"seGenO13", &ChampsImaje::seGenO13},
      {"seCO1", &ChampsImaje::seCO1},
      {"seCO3", &ChampsImaje::seCO3},
      {"seCO4", &ChampsImaje::seCO4},
      {"seCO5", &ChampsImaje::seCO5},
      {"seCO6", &ChampsImaje::seCO6},
      {"seH1", &ChampsImaje::seH1},
      {"seH2", &ChampsImaje::seH2},
      {"seH3", &ChampsImaje::seH3},
      {"seH4", &ChampsImaje::seH4},
      {"gH5", &ChampsImaje::gH5}};
  static const QHash<QString, bool ChampsImaje::*> cases = {
      {"cGeneraux", &ChampsImaje::cGeneraux},
      {"cCompteur1", &ChampsImaje::cCompteur1},
      {"cHor", &ChampsImaje::cHor},
      {"cCO1_4", &ChampsImaje::cCO1_4},
      {"cCO1_5", &ChampsImaje::cCO1_5},
      {"cCO1_7", &ChampsImaje::cCO1_7},
      {"cCO2", &ChampsImaje::cCO2}};
  for (const QString &r : reglages) {
    const qsizetype i = r.indexOf('=');
    const QString nom = r.left(i);
    const QString valeur = r.mid(i + 1);
    // The text and the genB bits are sorted out before the tables are searched. "genB7" gives
    // mid(4) = "7", the index in the array. A name found nowhere fails the test, so a misspelt row
    // cannot pass on default values.
    if (nom == "eTexte")
      c.eTexte = valeur;
    else if (nom.startsWith("genB"))
      c.genB[std::size_t(nom.mid(4).toInt())] = valeur == "1";
    else if (entiers.contains(nom))
      c.*entiers.value(nom) = valeur.toInt();
    else if (cases.contains(nom))
      c.*cases.value(nom) = valeur == "1";
    else
      QFAIL(qPrintable("champ inconnu " + nom));
  }
}

QString Etiquette(const AffichageImaje &a, const QString &nom) {
  static const QHash<QString, QString AffichageImaje::*> e = {
      {"lIdentifiant", &AffichageImaje::lIdentifiant},
      {"lLongueur", &AffichageImaje::lLongueur},
      {"lTete", &AffichageImaje::lTete},
      {"lStr", &AffichageImaje::lStr},
      {"lO1", &AffichageImaje::lO1},
      {"lO5", &AffichageImaje::lO5},
      {"lO13", &AffichageImaje::lO13},
      {"lCO1", &AffichageImaje::lCO1},
      {"lCO2", &AffichageImaje::lCO2},
      {"lCO3", &AffichageImaje::lCO3},
      {"lCO4", &AffichageImaje::lCO4},
      {"lCO5", &AffichageImaje::lCO5},
      {"lCO6", &AffichageImaje::lCO6},
      {"lH1", &AffichageImaje::lH1},
      {"lH3", &AffichageImaje::lH3},
      {"lH5", &AffichageImaje::lH5}};
  // An unknown name comes back between question marks: the comparison then fails and shows which
  // name was wrong.
  return e.contains(nom) ? a.*e.value(nom) : QStringLiteral("?%1?").arg(nom);
}
} // namespace

class TstUImaje : public QObject {
  Q_OBJECT
private slots:
  void decimalFixe_data();
  void decimalFixe();
  void nombreOctetsEtOuExclusif_data();
  void nombreOctetsEtOuExclusif();
  void trames_data();
  void trames();
  void etiquettes_data();
  void etiquettes();
  void diese41CommeA();
  void texteEnNotation_data();
  void texteEnNotation();
  void formDefauts();
  void formChamps_data();
  void formChamps();
  void formUnGestionnairePour38Entrees();
  void formCaseDeBloc();
  void formDieseSeul();
  void formMontrerRecalcule();
  void envoyerSansFenetreSerie();
  void envoyerSurLaVoie_data();
  void envoyerSurLaVoie();
};

void TstUImaje::decimalFixe_data() {
  QTest::addColumn<long long>("valeur");
  QTest::addColumn<int>("nombre");
  QTest::addColumn<QString>("texte");
  QTest::newRow("1 sur 9") << 1LL << 9 << "000000001";
  QTest::newRow("9999 sur 9") << 9999LL << 9 << "000009999";
  QTest::newRow("max sur 9") << 999999999LL << 9 << "999999999";
  QTest::newRow("0 sur 2") << 0LL << 2 << "00";
  // Too many digits are cut on the left: 12345 in two places gives 45. The width is kept, so the
  // fields that follow do not shift.
  QTest::newRow("coupé à droite") << 12345LL << 2 << "45";
}

void TstUImaje::decimalFixe() {
  QFETCH(long long, valeur);
  QFETCH(int, nombre);
  QFETCH(QString, texte);
  QCOMPARE(DecimalFixe(valeur, nombre), texte);
}

void TstUImaje::nombreOctetsEtOuExclusif_data() {
  QTest::addColumn<QString>("texte");
  QTest::addColumn<int>("octets");
  QTest::addColumn<int>("ouExclusif"); // -1 : erreur
  QTest::addColumn<QString>("erreur");
  QTest::newRow("vide") << "" << 0 << 0 << "";
  QTest::newRow("AB") << "AB" << 2 << (0x41 ^ 0x42) << "";
  QTest::newRow("#41") << "#41" << 1 << 0x41 << "";
  QTest::newRow("#ff minuscules") << "#ff" << 1 << 0xFF << "";
  // A "#" at the very end counts as one byte but adds nothing to the exclusive OR, which stays at
  // 0x41.
  QTest::newRow("# dernier") << "A#" << 2 << 0x41 << "";
  // With a single digit behind it, "#4" is read as the value 4: 0x41 ^ 0x04.
  QTest::newRow("# avant-dernier") << "A#4" << 2 << (0x41 ^ 0x04) << "";
  QTest::newRow("#G1") << "#G1" << 1 << -1 << "'$G1' n'est pas une valeur entière correcte";
  // Here "#" takes the next two characters whatever they are: "##4" is one byte and "1" the
  // second. "#4" is not hexadecimal, so the exclusive OR fails while the count still answers 2.
  QTest::newRow("##41") << "##41" << 2 << -1 << "'$#4' n'est pas une valeur entière correcte";
  QTest::newRow("accent Windows-1252") << QString::fromUtf8("é€") << 2 << (0xE9 ^ 0x80) << "";
}

void TstUImaje::nombreOctetsEtOuExclusif() {
  QFETCH(QString, texte);
  QFETCH(int, octets);
  QFETCH(int, ouExclusif);
  QFETCH(QString, erreur);
  QCOMPARE(NombreOctets(texte), octets);
  QString e;
  const std::optional<std::uint8_t> x = OuExclusif(texte, &e);
  // A result is expected exactly when the row does not hold -1. On failure there is no value, only
  // the error text compared below.
  QCOMPARE(x.has_value(), ouExclusif >= 0);
  if (x)
    QCOMPARE(int(*x), ouExclusif);
  QCOMPARE(e, erreur);
}

void TstUImaje::trames_data() {
  QTest::addColumn<QStringList>("reglages");
  QTest::addColumn<QString>("trame"); // vide : seulement la longueur et la somme
  QTest::addColumn<QString>("longueur");
  QTest::addColumn<QString>("structure");
  // The length 3 covers the head byte and the two structure bytes. The checksum is the exclusive
  // OR of what precedes it: 57 ^ 03 = 54, ^ 01 = 55, ^ 40 = 15, the zeros changing nothing.
  QTest::newRow("défauts") << QStringList{} << "#57#00#03#01#40#00#15"
                           << "#00#03"
                           << "#40#00";
  // Two characters raise the length to 5 and enter the checksum: 57 ^ 05 ^ 01 ^ 40 = 13, ^ 41 =
  // 52, ^ 42 = 10.
  QTest::newRow("AB") << QStringList{"eTexte=AB"} << "#57#00#05#01#40#00AB#10"
                      << "#00#05"
                      << "#40#00";
  // Behind #60 the counter goes on in plain digits: nine for the start, nine for the end, two for
  // the step, then four binary bytes for the divider. The length adds up to 3 + 14 + 26 + 5 + 1 =
  // 49, #00#31, for the base, the three blocks and the letter.
  QTest::newRow("trois blocs et A")
      << QStringList{"cGeneraux=1", "cCompteur1=1", "cHor=1", "eTexte=A"}
      << "#57#00#31#01#C4#10#00#00#00#00#00#01#00#01#00#01#00#01#00#00#84#60000000001000009999"
         "01#00#00#00#01#00#00#00#00#00A#17"
      << "#00#31"
      << "#C4#10";
  // A block shows in two places, its bit in the structure and its bytes in the length. This one
  // adds 80 to the fixed 40 and 14 bytes to the base of 3, so 17, #11.
  QTest::newRow("généraux seuls") << QStringList{"cGeneraux=1"} << ""
                                  << "#00#11"
                                  << "#C0#00";
  // The counter adds 04 to the first structure byte and 26 bytes: 3 + 26 = 29, #1D.
  QTest::newRow("compteur seul") << QStringList{"cCompteur1=1"} << ""
                                 << "#00#1D"
                                 << "#44#00";
  // The time block has its bit in the second structure byte, 10, and adds 5 bytes.
  QTest::newRow("horaire seul") << QStringList{"cHor=1"} << ""
                                << "#00#08"
                                << "#40#10";
  QTest::newRow("une post-date") << QStringList{"cPostD=1"} << ""
                                 << "#00#03"
                                 << "#41#00";
  // The number of post-dates goes into the low bits of the first structure byte, 40 + 2 = 42. The
  // length does not move: no bytes are added for them.
  QTest::newRow("deux post-dates") << QStringList{"cPostD=2"} << ""
                                   << "#00#03"
                                   << "#42#00";
  // The two ends of the range, each in one byte: FF ^ 03 ^ 00 ^ 40 = BC.
  QTest::newRow("identifiant et tête")
      << QStringList{"seIdentifiant=255", "seTete=0"} << "#FF#00#03#00#40#00#BC"
      << "#00#03"
      << "#40#00";
}

void TstUImaje::trames() {
  QFETCH(QStringList, reglages);
  QFETCH(QString, trame);
  QFETCH(QString, longueur);
  QFETCH(QString, structure);
  ChampsImaje c;
  Regle(c, reglages);
  const AffichageImaje a = CalculeMessage(c);
  if (!trame.isEmpty())
    QCOMPARE(a.lMessage, trame);
  QCOMPARE(a.lLongueur, longueur);
  QCOMPARE(a.lStr, structure);
  // The labels shown apart must be the very beginning of the message, in this order.
  QVERIFY(a.lMessage.startsWith(a.lIdentifiant + a.lLongueur + a.lTete + a.lStr));
  // Sur la ligne : identifiant, longueur, les octets comptés, puis la somme
  // qui annule le OU exclusif de tout ce qui précède.
  const QByteArray octets = DecodeTrame(VersAnsi(a.lMessage));
  // The length leaves out the identifier, its own two bytes and the checksum, hence 3 + length +
  // 1: 7 bytes for the default frame. Its two bytes come high byte first, so their hexadecimal
  // text, "0003", can be read directly in base 16.
  QCOMPARE(octets.size(), 3 + DecodeTrame(VersAnsi(a.lLongueur)).toHex().toInt(nullptr, 16) + 1);
  std::uint8_t x = 0;
  for (char o : octets)
    x ^= std::uint8_t(o);
  QCOMPARE(int(x), 0);
}

void TstUImaje::etiquettes_data() {
  QTest::addColumn<QStringList>("reglages");
  QTest::addColumn<QString>("etiquette");
  QTest::addColumn<QString>("texte");
  // Four bytes, high byte first: 256 is 00 00 01 00.
  QTest::newRow("diviseur 256") << QStringList{"seCO6=256"} << "lCO6"
                                << "#00#00#01#00";
  QTest::newRow("diviseur 99999") << QStringList{"seCO6=99999"} << "lCO6"
                                  << "#00#01#86#9F";
  QTest::newRow("départ 1") << QStringList{"seCO3=1"} << "lCO3"
                            << "000000001";
  QTest::newRow("finale défaut") << QStringList{} << "lCO4"
                                 << "000009999";
  QTest::newRow("pas 7") << QStringList{"seCO5=7"} << "lCO5"
                         << "07";
  // The number behind genB is the bit it sets: 80 for bit 7 and 01 for bit 0 give 81.
  QTest::newRow("O1 bits 7 et 0") << QStringList{"genB7=1", "genB0=1"} << "lO1"
                                  << "#81";
  QTest::newRow("O1 tous") << QStringList{"genB0=1", "genB1=1", "genB2=1", "genB3=1",
                                          "genB4=1", "genB5=1", "genB6=1", "genB7=1"}
                           << "lO1"
                           << "#FF";
  QTest::newRow("marge 9999") << QStringList{"seGenO5=9999"} << "lO5"
                              << "#27#0F";
  QTest::newRow("algorithme 65535") << QStringList{"seGenO13=65535"} << "lO13"
                                    << "#FF#FF";
  // Bit 7 is set by default and the low four bits hold seCO1, here 4: 80 + 4 = 84.
  QTest::newRow("compteur défaut") << QStringList{} << "lCO1"
                                   << "#84";
  // 15 fills the low four bits, cCO1_4 adds 10 and cCO1_5 adds 20; with bit 7 cleared this makes
  // 3F.
  QTest::newRow("compteur drapeaux")
      << QStringList{"seCO1=15", "cCO1_4=1", "cCO1_5=1", "cCO1_7=0"} << "lCO1"
      << "#3F";
  QTest::newRow("mode message") << QStringList{} << "lCO2"
                                << "#60";
  QTest::newRow("mode objet") << QStringList{"cCO2=1"} << "lCO2"
                              << "#80";
  // Hours and minutes are plain binary, one byte each: 23 is 17 and 59 is 3B.
  QTest::newRow("début 23:59") << QStringList{"seH1=23", "seH2=59"} << "lH1"
                               << "#17#3B";
  QTest::newRow("intervalle 1:30") << QStringList{"seH3=1", "seH4=30"} << "lH3"
                                   << "#01#1E";
  QTest::newRow("numérique") << QStringList{} << "lH5"
                             << "#00";
  // The codes do not follow the order of the choices: 0, 1 and 2 give 00, FF and 7F. Reordering
  // the radio buttons would change what is sent.
  QTest::newRow("alphabétique") << QStringList{"gH5=1"} << "lH5"
                                << "#FF";
  QTest::newRow("alphanumérique") << QStringList{"gH5=2"} << "lH5"
                                  << "#7F";
}

void TstUImaje::etiquettes() {
  QFETCH(QStringList, reglages);
  QFETCH(QString, etiquette);
  QFETCH(QString, texte);
  ChampsImaje c;
  Regle(c, reglages);
  // Les étiquettes d'un bloc absent montrent quand même leurs champs.
  QCOMPARE(Etiquette(CalculeMessage(c), etiquette), texte);
  // With the three blocks present the label must not change, and its text must now be found in the
  // frame.
  c.cGeneraux = c.cCompteur1 = c.cHor = true;
  const AffichageImaje a = CalculeMessage(c);
  QCOMPARE(Etiquette(a, etiquette), texte);
  QVERIFY(a.lMessage.contains(texte));
}

void TstUImaje::diese41CommeA() {
  ChampsImaje a;
  a.eTexte = "A";
  ChampsImaje d = a;
  d.eTexte = "#41";
  const AffichageImaje ra = CalculeMessage(a);
  const AffichageImaje rd = CalculeMessage(d);
  // One byte of text makes 3 + 1 = 4, although three characters were typed.
  QCOMPARE(rd.lLongueur, QStringLiteral("#00#04"));
  QCOMPARE(rd.lLongueur, ra.lLongueur);
  // The last three characters are the checksum, "#XX". It is taken from the bytes and not from the
  // characters, so both spellings agree.
  QCOMPARE(rd.lMessage.right(3), ra.lMessage.right(3));
  QCOMPARE(DecodeTrame(VersAnsi(rd.lMessage)), DecodeTrame(VersAnsi(ra.lMessage)));
}

void TstUImaje::texteEnNotation_data() {
  // Ce que le texte du message donne sur la ligne, entre l'en-tête et la somme.
  QTest::addColumn<QString>("texte");
  QTest::addColumn<QByteArray>("octets");
  QTest::newRow("#41") << "#41" << Hex("41");
  QTest::newRow("# dernier") << "AB#" << Hex("41 42 23");
  QTest::newRow("# avant-dernier") << "AB#4" << Hex("41 42 23 34");
  // Two "#" in a row are the way to write one "#", a single byte 23.
  QTest::newRow("##") << "##" << Hex("23");
  // The first two characters give 23, and "41" is then plain text, 34 31. The functions tested in
  // nombreOctetsEtOuExclusif read this same text as 2 bytes and an error, so they cannot stand in
  // for the reading used here.
  QTest::newRow("##41") << "##41" << Hex("23 34 31");
  QTest::newRow("###41") << "###41" << Hex("23 41");
  QTest::newRow("#ZZ") << "#ZZ" << Hex("23 5A 5A");
  // Neither "#" is followed by two hexadecimal digits, so each one stands for itself and four
  // bytes go out.
  QTest::newRow("#4#1") << "#4#1" << Hex("23 34 23 31");
  QTest::newRow("CR LF") << "A\r\nB" << Hex("41 0D 0A 42");
}

void TstUImaje::texteEnNotation() {
  // La longueur annoncée et la somme comptent exactement les octets envoyés.
  QFETCH(QString, texte);
  QFETCH(QByteArray, octets);
  ChampsImaje c;
  c.eTexte = texte;
  const AffichageImaje a = CalculeMessage(c);
  const QByteArray ligne = DecodeTrame(VersAnsi(a.lMessage));
  // Six bytes come before the text: identifier 1, length 2, head 1, structure 2. With the checksum
  // behind it, 7 bytes are not text.
  QCOMPARE(ligne.mid(6, ligne.size() - 7).toHex(' '), octets.toHex(' '));
  const int declaree = DecodeTrame(VersAnsi(a.lLongueur)).toHex().toInt(nullptr, 16);
  QCOMPARE(declaree, 3 + int(octets.size()));
  QCOMPARE(ligne.size(), 3 + declaree + 1);
  std::uint8_t x = 0;
  for (char o : ligne)
    x ^= std::uint8_t(o);
  QCOMPARE(int(x), 0);
}

void TstUImaje::formDefauts() {
  TFenImaje f;
  QCOMPARE(f.windowTitle(), QStringLiteral("Test trame Imaje"));
  // The size is compared again once the window is shown, since a layout that needs more room would
  // enlarge it.
  QCOMPARE(f.size(), QSize(1000, 704));
  QVERIFY(f.isWindow());
  QVERIFY(f.windowFlags().testFlag(Qt::Tool));
  QVERIFY(f.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QCOMPARE(f.windowModality(), Qt::NonModal);
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  QCOMPARE(f.size(), QSize(1000, 704)); // tout tient dans la taille prévue
  // The same frame as the row "défauts" of trames_data: the starting values of the form and those
  // of ChampsImaje have to agree.
  QCOMPARE(f.lMessage->text(), QStringLiteral("#57#00#03#01#40#00#15"));
  QCOMPARE(f.lIdentifiant->text(), QStringLiteral("#57"));
  QCOMPARE(f.lLongueur->text(), QStringLiteral("#00#03"));
  QCOMPARE(f.lStr->text(), QStringLiteral("#40#00"));
  QVERIFY(!f.cGeneraux->isChecked() && !f.cCompteur1->isChecked() && !f.cHor->isChecked());
  QVERIFY(f.cCO1_7->isChecked());
  QVERIFY(!f.cCO1_6->isEnabled());
  QCOMPARE(f.cPostD->ItemIndex(), 0);
  QCOMPARE(f.gH5->ItemIndex(), 0);
  QCOMPARE(f.gH5->Bouton(2)->text(), QStringLiteral("Alphanumérique"));
  QCOMPARE(f.Button1->text(), QStringLiteral("Envoyer"));
  // Les étiquettes montrent les octets comme texte.
  f.eTexte->setText("<b>x</b>");
  // The six leading bytes take three characters each, so the typed text begins at position 18.
  QCOMPARE(f.lMessage->text().mid(18, 8), QStringLiteral("<b>x</b>"));
}

void TstUImaje::formChamps_data() {
  QTest::addColumn<QString>("nom");
  QTest::addColumn<int>("min");
  QTest::addColumn<int>("max");
  QTest::addColumn<int>("defaut");
  // The ranges match the room each value has in the frame: 255 for one byte, 65535 for two, 99 for
  // two digits, 999999999 for nine. Widening one here without its place in the frame would cut the
  // value.
  QTest::newRow("seIdentifiant") << "seIdentifiant" << 0 << 255 << 87;
  QTest::newRow("seTete") << "seTete" << 0 << 255 << 1;
  QTest::newRow("seGenO2") << "seGenO2" << 0 << 255 << 0;
  QTest::newRow("seGenO3") << "seGenO3" << 0 << 255 << 0;
  QTest::newRow("seGenO4") << "seGenO4" << 0 << 255 << 0;
  QTest::newRow("seGenO5") << "seGenO5" << 1 << 9999 << 1;
  QTest::newRow("seGenO7") << "seGenO7" << 1 << 9999 << 1;
  QTest::newRow("seGenO9") << "seGenO9" << 1 << 9999 << 1;
  QTest::newRow("seGenO11") << "seGenO11" << 1 << 9999 << 1;
  QTest::newRow("seGenO13") << "seGenO13" << 0 << 65535 << 0;
  QTest::newRow("seCO1") << "seCO1" << 0 << 15 << 4;
  QTest::newRow("seCO3") << "seCO3" << 0 << 999999999 << 1;
  QTest::newRow("seCO4") << "seCO4" << 0 << 999999999 << 9999;
  QTest::newRow("seCO5") << "seCO5" << 0 << 99 << 1;
  QTest::newRow("seCO6") << "seCO6" << 0 << 99999 << 1;
  QTest::newRow("seH1") << "seH1" << 0 << 23 << 0;
  QTest::newRow("seH2") << "seH2" << 0 << 59 << 0;
  QTest::newRow("seH3") << "seH3" << 0 << 23 << 0;
  QTest::newRow("seH4") << "seH4" << 0 << 59 << 0;
}

void TstUImaje::formChamps() {
  QFETCH(QString, nom);
  QFETCH(int, min);
  QFETCH(int, max);
  QFETCH(int, defaut);
  TFenImaje f;
  auto *s = f.findChild<QSpinBox *>(nom);
  QVERIFY(s);
  QCOMPARE(s->minimum(), min);
  QCOMPARE(s->maximum(), max);
  QCOMPARE(s->value(), defaut);
}

void TstUImaje::formUnGestionnairePour38Entrees() {
  TFenImaje f;
  f.show();
  // Chaque changement d'une entrée refait la trame.
  QList<std::function<void()>> changements;
  // Setting a value that is already there emits no signal, so each spin box jumps to an end of its
  // range where it is not yet.
  for (QSpinBox *s : f.findChildren<QSpinBox *>())
    changements.append(
        [s] { s->setValue(s->value() == s->maximum() ? s->minimum() : s->maximum()); });
  // setChecked() also works on a disabled box, so cCO1_6 is tried like the others.
  for (QCheckBox *c : f.findChildren<QCheckBox *>())
    changements.append([c] { c->setChecked(!c->isChecked()); });
  for (TGroupeRadio *r : f.findChildren<TGroupeRadio *>())
    changements.append([r] { r->FixeItemIndex(r->ItemIndex() == 2 ? 0 : 2); });
  changements.append([&f] { f.eTexte->setText("Z"); });
  // An entry added to the form changes this count; the test then asks for the number to be brought
  // up to date.
  QCOMPARE(changements.size(), 38);
  for (int i = 0; i < changements.size(); ++i) {
    // The marker does not begin with "#", as a frame does: if a change is not followed by a new
    // computation it stays and the check below fails.
    f.lMessage->setText("sentinelle");
    changements[i]();
    QVERIFY2(f.lMessage->text().startsWith('#'), qPrintable(QString::number(i)));
  }
  // Et à la souris : la case de présence d'un bloc.
  f.lMessage->setText("sentinelle");
  // The click aims at the left edge, where the box is drawn. The middle of a wide check box can
  // fall outside the part that reacts.
  QTest::mouseClick(f.cHor, Qt::LeftButton, {}, QPoint(8, f.cHor->height() / 2));
  QVERIFY(f.lMessage->text().startsWith('#'));
}

void TstUImaje::formCaseDeBloc() {
  TFenImaje f;
  f.show();
  f.cCompteur1->setChecked(true);
  // The counter bit, 04, joins the fixed 40, and its 26 bytes bring the length from 3 to 29, #1D.
  // Unticking must undo both, down to the default frame.
  QCOMPARE(f.lStr->text(), QStringLiteral("#44#00"));
  QCOMPARE(f.lLongueur->text(), QStringLiteral("#00#1D"));
  QVERIFY(f.lMessage->text().contains(f.lCO3->text()));
  f.cCompteur1->setChecked(false);
  QCOMPARE(f.lStr->text(), QStringLiteral("#40#00"));
  QCOMPARE(f.lMessage->text(), QStringLiteral("#57#00#03#01#40#00#15"));
  // Bloc absent : ses champs restent modifiables et ses étiquettes à jour.
  QVERIFY(f.seCO3->isEnabled());
  f.seCO3->setValue(42);
  QCOMPARE(f.lCO3->text(), QStringLiteral("000000042"));
  QVERIFY(!f.cCO1_6->isEnabled());
  // La case est dans le titre de son groupe.
  QCOMPARE(f.cCompteur1->parentWidget(), f.GroupBox3);
  QCOMPARE(f.cCompteur1->text(), QStringLiteral("Compteur 1"));
  QVERIFY(f.cCompteur1->geometry().top() <= 2);
}

void TstUImaje::formDieseSeul() {
  EnregistreurBoites boites;
  TFenImaje f;
  f.show();
  // Un "#" qui n'annonce pas un octet part tel quel, écrit #23, avec la somme.
  f.eTexte->setText("#ZZ");
  // Three bytes of text, 23 5A 5A, make the length 6. The header gives 57 ^ 06 ^ 01 ^ 40 = 10,
  // then ^ 23 = 33, and the two Z cancel each other.
  QCOMPARE(f.lMessage->text(), QStringLiteral("#57#00#06#01#40#00#23ZZ#33"));
  QCOMPARE(f.lLongueur->text(), QStringLiteral("#00#06"));
  // This one is a valid byte, a single Z. The length falls to 4 and the checksum becomes 57 ^ 04 ^
  // 01 ^ 40 = 12, ^ 5A = 48.
  f.eTexte->setText("#5A");
  QVERIFY(f.lMessage->text().endsWith("#5A#48"));
  QVERIFY(boites.boites.isEmpty());
}

void TstUImaje::formMontrerRecalcule() {
  TFenImaje f;
  f.show();
  f.eTexte->setText("AB");
  f.hide();
  // Written while the window is hidden, so only the second show() can replace it.
  f.lMessage->setText("sentinelle");
  f.show();
  // Chaque affichage refait la trame ; les entrées sont gardées.
  QCOMPARE(f.lMessage->text(), QStringLiteral("#57#00#05#01#40#00AB#10"));
}

void TstUImaje::envoyerSansFenetreSerie() {
  DemarreApplication();
  // The QtTest macros return from the function when a check fails. The guard stops the application
  // on that path too, before the next test starts it again.
  auto fin = qScopeGuard([] { ArreteApplication(); });
  EnregistreurBoites boites;
  QVERIFY(FenImaje);
  QVERIFY(!FenImaje->isVisible());
  QCOMPARE(FenImaje->parentWidget(), FenPrinc);
  FenImaje->show();
  // Aucune fenêtre fille : rien à qui envoyer.
  QCOMPARE(FenPrinc->EnfantActif(), nullptr);
  QTest::mouseClick(FenImaje->Button1, Qt::LeftButton);
  // Une fenêtre client TCP active a aussi son édition d'envoi : elle ne
  // reçoit rien. Sa minuterie est arrêtée avant son premier tic, le dialogue
  // des réglages IP ne s'ouvre pas.
  auto *tcp = new TMDIChildIPClient;
  tcp->Timer1->stop();
  FenPrinc->Zone->setActiveSubWindow(FenPrinc->AjouteEnfant(tcp));
  QCOMPARE(FenPrinc->EnfantActif(), tcp);
  const QString avant = tcp->eEcritText->text();
  // Delivery is refused, with false, because the active child is not a serial window. The same
  // must hold through the button: nothing written, nothing displayed and no message box.
  QVERIFY(!FenPrinc->LivreTrameSerie(QStringLiteral("#41")));
  QTest::mouseClick(FenImaje->Button1, Qt::LeftButton);
  QCOMPARE(tcp->eEcritText->text(), avant);
  QCOMPARE(tcp->Affiche->toPlainText(), QString());
  QVERIFY(boites.boites.isEmpty());
}

void TstUImaje::envoyerSurLaVoie_data() {
  QTest::addColumn<QString>("trailers");
  QTest::addColumn<QByteArray>("attendu");
  QTest::newRow("sans trailer") << "" << Hex("57 00 03 01 40 00 15");
  // The trailers lie outside the frame: 02 goes in front, 03 and then 0D 0A behind. The frame's
  // own checksum, 15, does not change.
  QTest::newRow("début, fin, CR LF") << "debut fin CRLF" << Hex("02 57 00 03 01 40 00 15 03 0D 0A");
  // The two bytes of the CRC16 come last, behind the frame's checksum.
  QTest::newRow("CRC16") << "CRC16" << Hex("57 00 03 01 40 00 15 B8 22");
}

void TstUImaje::envoyerSurLaVoie() {
  // La trame des valeurs par défaut, rendue par la fenêtre série active avec
  // ses trailers, arrive à l'autre bout du pseudo-terminal.
  QFETCH(QString, trailers);
  QFETCH(QByteArray, attendu);
  CadreAvecFenetreSerie cadre([&](TFenSelCom &d) {
    // The row's words are looked for inside one text, so no word may be part of another.
    d.SelAvecDebut->setChecked(trailers.contains("debut"));
    d.SelAvecFin->setChecked(trailers.contains("fin"));
    d.SelAvecCRLF->setChecked(trailers.contains("CRLF"));
    d.SelAvecCRC16->setChecked(trailers.contains("CRC16"));
  });
  TMDIChild *serie = cadre.serie;
  QVERIFY(serie);
  QCOMPARE(FenPrinc->EnfantActif(), serie);
  FenImaje->show();
  QTest::mouseClick(FenImaje->Button1, Qt::LeftButton);
  // The edit field receives the frame without its trailers; these appear only in the bytes read at
  // the other end.
  QCOMPARE(serie->eEcritText->toPlainText(), QStringLiteral("#57#00#03#01#40#00#15"));
  QByteArray recu;
  // The bytes may arrive in pieces. The condition is evaluated again and again, and each pass adds
  // what has come in to recu.
  QTRY_VERIFY_WITH_TIMEOUT((recu += cadre.pty.lit()).size() >= attendu.size(), 5000);
  // The wait above ends as soon as enough bytes are there. This pause and the second read would
  // bring out bytes sent in excess.
  QTest::qWait(50);
  QCOMPARE(recu + cadre.pty.lit(), attendu);
  // The count of bytes still to be sent must fall back to 0 once the frame has left.
  QTRY_COMPARE(serie->Coeur->LongEmission, 0);
  QVERIFY(cadre.boites.boites.isEmpty());
}

QTEST_MAIN(TstUImaje)
#include "tst_UImaje.moc"
