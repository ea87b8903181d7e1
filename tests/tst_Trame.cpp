/*
 * Checks how a typed text becomes the bytes to send and how bytes become a coloured trace.
 * DecodeTrame turns the text into bytes, EncadreTrame adds the chosen trailers, and the results
 * are compared with written-out bytes, refusal messages and a 255-byte limit. Data-driven tests
 * take their rows from the function of the same name ending in _data, where trailers are given as
 * a short list of words. The class holds no state, so the tests can run alone or in any order.
 */
#include "ChoixTrailers.h"
#include "Octets.h"
#include "Trame.h"

#include <QtTest>

// Lets the kind of sum travel as a QVariant in the data column of sommes_data.
Q_DECLARE_METATYPE(SorteSomme)

class TstTrame : public QObject {
  Q_OBJECT
private slots:
  void decode_data();
  void decode();
  void decodeGardeCRLF();
  void encadre_data();
  void encadre();
  void lrc8Refuse_data();
  void lrc8Refuse();
  void sommes_data();
  void sommes();
  void limite255();
  void crcValeurControle();
  void ansiAllerRetour();
  void morceaux();
};

// A # with two characters after it takes both as a hex pair, and a pair that is not hex gives 00.
// So #4#1 takes "4#", giving 00, and the 1 stays as 31. With too few characters left, # is an
// ordinary 23.
void TstTrame::decode_data() {
  QTest::addColumn<QByteArray>("texte");
  QTest::addColumn<QByteArray>("octets");
  QTest::newRow("##") << QByteArray("##") << Hex("23");
  QTest::newRow("#41") << QByteArray("#41") << Hex("41");
  QTest::newRow("A#4 dièse avant-dernier") << QByteArray("A#4") << Hex("41 23 34");
  QTest::newRow("# dernier") << QByteArray("AB#") << Hex("41 42 23");
  QTest::newRow("#G1") << QByteArray("#G1") << Hex("00");
  QTest::newRow("#ff") << QByteArray("#ff") << Hex("FF");
  QTest::newRow("#FF") << QByteArray("#FF") << Hex("FF");
  QTest::newRow("#4#1") << QByteArray("#4#1") << Hex("00 31");
  QTest::newRow("$41") << QByteArray("$41") << Hex("24 34 31");
  QTest::newRow("deux lignes") << QByteArray("AB\r\nCD") << Hex("41 42 43 44");
  // The # takes CR and LF as its pair before line ends are dropped, which gives 00. In the other
  // order it would meet the B instead.
  QTest::newRow("# en fin de ligne") << QByteArray("A#\r\nB") << Hex("41 00 42");
  QTest::newRow("vide") << QByteArray() << QByteArray();
  QTest::newRow("###41") << QByteArray("###41") << Hex("23 41");
  QTest::newRow("octets hauts") << QByteArray("\xE9#E9") << Hex("E9 E9");
}

void TstTrame::decode() {
  QFETCH(QByteArray, texte);
  QFETCH(QByteArray, octets);
  QCOMPARE(DecodeTrame(texte), octets);
}

void TstTrame::decodeGardeCRLF() {
  QCOMPARE(DecodeTrame("A\r\nB", RegleCRLF::Garder), Hex("41 0D 0A 42"));
  // Keeping line ends changes nothing here: the # has already consumed them.
  QCOMPARE(DecodeTrame("A#\r\nB", RegleCRLF::Garder), Hex("41 00 42"));
}

void TstTrame::encadre_data() {
  QTest::addColumn<QByteArray>("texte");
  QTest::addColumn<QString>("trailers");
  QTest::addColumn<QByteArray>("envoye");
  // The CRC goes low byte first: 0x5749 is sent as 49 57.
  QTest::newRow("abc crc16") << QByteArray("abc") << "crc16" << Hex("61 62 63 49 57");
  // 61 + 62 + 63 is 126 in hex; the low byte, 26, is kept.
  QTest::newRow("abc somme") << QByteArray("abc") << "somme" << Hex("61 62 63 26");
  // The LRC skips the first character and reads the rest as hex pairs. That leaves BC, whose two's
  // complement is 44, sent as two characters: 34 34.
  QTest::newRow("abc lrc") << QByteArray("abc") << "lrc" << Hex("61 62 63 34 34");
  // 11 + FE is 10F, cut to 0F, and its two's complement F1 is written as text before CR LF.
  QTest::newRow(":11FE lrc crlf") << QByteArray(":11FE") << "lrc crlf"
                                  << Hex("3A 31 31 46 45 46 31 0D 0A");
  QTest::newRow("modbus crc16") << QByteArray("#01#03#00#00#00#0A") << "crc16"
                                << Hex("01 03 00 00 00 0A C5 CD");
  // A trailer covers those before it: the CRC is taken over 01 03 0D 0A, and the sum adds the CRC
  // bytes too, 01+03+0D+0A+75+4F = DF.
  QTest::newRow("crlf crc16 somme")
      << QByteArray("#01#03") << "crlf crc16 somme" << Hex("01 03 0D 0A 75 4F DF");
  QTest::newRow("vide") << QByteArray() << "" << QByteArray();
  QTest::newRow("vide crlf") << QByteArray() << "crlf" << Hex("0D 0A");
  QTest::newRow("lrc sur vide") << QByteArray() << "lrc" << QByteArray("00");
  QTest::newRow("lrc sur un caractère") << QByteArray("Z") << "lrc" << QByteArray("Z00");
  // The 02 takes the first place, the one the LRC skips, so the pairs are 11 and FE as with the
  // colon.
  QTest::newRow("début laissé hors du lrc") << QByteArray("11FE") << "debut lrc"
                                            << QByteArray("\x02"
                                                          "11FEF1");
  QTest::newRow("début et fin") << QByteArray("A") << "debut fin" << Hex("02 41 03");
  // Only the pair 11 counts, giving EF; the lone F is still sent.
  QTest::newRow("impair : dernier ignoré") << QByteArray(":11F") << "lrc" << QByteArray(":11FEF");
}

void TstTrame::encadre() {
  QFETCH(QByteArray, texte);
  QFETCH(QString, trailers);
  QFETCH(QByteArray, envoye);
  // The temporary made by toLatin1 lives until the end of the full expression, so the pointer is
  // valid during the call.
  const TrameEncadree r = EncadreTrame(
      DecodeTrame(texte), TrailersNommes(trailers.toLatin1().constData()), SorteSomme::Simple);
  QVERIFY(r.ok);
  QCOMPARE(r.trame, envoye);
}

void TstTrame::lrc8Refuse_data() {
  QTest::addColumn<QByteArray>("texte");
  QTest::addColumn<QString>("trailers");
  QTest::addColumn<QString>("message");
  QTest::newRow("paire non hexa") << QByteArray(":1G2") << "lrc"
                                  << "'$1G' n'est pas une valeur entière correcte";
  // le caractère de fin 03 tombe dans une paire
  QTest::newRow("fin dans une paire") << QByteArray(":1") << "fin lrc"
                                      << "'$1\x03' n'est pas une valeur entière correcte";
}

void TstTrame::lrc8Refuse() {
  QFETCH(QByteArray, texte);
  QFETCH(QString, trailers);
  QFETCH(QString, message);
  const TrameEncadree r = EncadreTrame(
      DecodeTrame(texte), TrailersNommes(trailers.toLatin1().constData()), SorteSomme::Simple);
  QVERIFY(!r.ok);
  // A refused frame comes back empty, not half built.
  QVERIFY(r.trame.isEmpty());
  QCOMPARE(r.erreur, message);
}

void TstTrame::sommes_data() {
  QTest::addColumn<QByteArray>("trame");
  QTest::addColumn<SorteSomme>("sorte");
  QTest::addColumn<int>("octet");
  QTest::newRow("série 010203") << Hex("01 02 03") << SorteSomme::Simple << 0x06;
  QTest::newRow("série 1B05") << Hex("1B 05") << SorteSomme::Simple << 0x20;
  QTest::newRow("client 010203") << Hex("01 02 03") << SorteSomme::ComplementDeux << 0xFA;
  // 1B + 05 is 20, whose two's complement would be E0. FB is that of 05 alone: 1B adds nothing in
  // this kind, while the other two count it.
  QTest::newRow("client 1B05") << Hex("1B 05") << SorteSomme::ComplementDeux << 0xFB;
  QTest::newRow("serveur 010203") << Hex("01 02 03") << SorteSomme::ComplementUn << 0xF9;
  QTest::newRow("serveur 1B05") << Hex("1B 05") << SorteSomme::ComplementUn << 0xDF;
  // 100 - 00 does not fit in a byte and comes back to 00.
  QTest::newRow("client somme nulle") << Hex("00") << SorteSomme::ComplementDeux << 0x00;
}

void TstTrame::sommes() {
  QFETCH(QByteArray, trame);
  QFETCH(SorteSomme, sorte);
  QFETCH(int, octet);
  QCOMPARE(int(OctetSomme(trame, sorte)), octet);
  Trailers t;
  t.AvecFFSomme = true;
  // The same byte must come from OctetSomme alone and at the end of the frame.
  QCOMPARE(EncadreTrame(trame, t, sorte).trame, trame + char(octet));
}

void TstTrame::limite255() {
  const QByteArray plein(255, 'a');
  Trailers crlf;
  crlf.AvecCRLF = true;
  // The frame is already full, so both CR and LF are cut off.
  QCOMPARE(EncadreTrame(plein, crlf, SorteSomme::ComplementUn, 255).trame, plein);
  Trailers debut;
  debut.AvecDebut = true;
  // The 02 goes in front, and the last data byte is the one lost.
  const QByteArray r = EncadreTrame(plein, debut, SorteSomme::ComplementUn, 255).trame;
  QCOMPARE(r.size(), 255);
  QCOMPARE(r.front(), '\x02');
  Trailers crc;
  crc.AvecCRC16 = true;
  const QByteArray r2 =
      EncadreTrame(QByteArray(254, 'a'), crc, SorteSomme::ComplementUn, 255).trame;
  QCOMPARE(r2.size(), 255); // le CRC perd son octet de poids fort
}

// The usual check value of the Modbus CRC-16.
void TstTrame::crcValeurControle() { QCOMPARE(CRC16("123456789"), std::uint16_t(0x4B37)); }

void TstTrame::ansiAllerRetour() {
  for (int o = 0; o < 256; ++o) {
    const QByteArray b(1, char(o));
    QCOMPARE(VersAnsi(DepuisAnsi(b)), b);
  }
  QCOMPARE(CaractereAnsi(0x80), QChar(0x20AC));
  // 81 and 9D have no character in Windows-1252. They map to the code point of the same number,
  // without which the round trip above would fail.
  QCOMPARE(CaractereAnsi(0x81), QChar(0x0081));
  QCOMPARE(CaractereAnsi(0x9D), QChar(0x009D));
  QCOMPARE(CaractereAnsi(0xE9), QChar(0x00E9));
  // A character outside the code page becomes a question mark.
  QCOMPARE(VersAnsi(QStringLiteral("€é\u4E2D")), QByteArray("\x80\xE9?"));
}

void TstTrame::morceaux() {
  const QList<MorceauTrace> m = MorceauxOctets(Hex("41 0D FF 7F 80"), true, true);
  QCOMPARE(m.size(), 4);
  QCOMPARE(m[0], (MorceauTrace{QStringLiteral(" 41 0D FF 7F 80"), Couleur::Noir}));
  QCOMPARE(m[1], (MorceauTrace{QStringLiteral("["), Couleur::Bleu}));
  // 0D is shown as a dot, but 7F is kept as it is.
  QCOMPARE(m[2], (MorceauTrace{QStringLiteral("A.ÿ\u007F€"), Couleur::Violet}));
  QCOMPARE(m[3], (MorceauTrace{QStringLiteral("]"), Couleur::Bleu}));
  QVERIFY(MorceauxOctets(Hex("41"), false, false).isEmpty());
  // One piece, the hex dump, since the text form takes three with its brackets.
  QCOMPARE(MorceauxOctets(Hex("41"), true, false).size(), 1);
  const EntreeTrace e = EntreeOctets(QStringLiteral("5:"), "HELLO", true, true,
                                     QStringLiteral("<EMISSION>"), Couleur::Gris);
  QCOMPARE(e.entete, QStringLiteral("5:"));
  QCOMPARE(e.couleurEntete, Couleur::Bleu);
  QCOMPARE(e.suite.last(), (MorceauTrace{QStringLiteral("<EMISSION>"), Couleur::Gris}));
}

// No application object is created, so these tests must not rely on an event loop.
QTEST_APPLESS_MAIN(TstTrame)
#include "tst_Trame.moc"
