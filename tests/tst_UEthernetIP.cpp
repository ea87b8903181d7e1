/*
 * Composes five EtherNet/IP messages and compares them, in "#XX" notation, with expected texts,
 * then does the same through the dialog TFenEthernetIP. The first tests work on plain values:
 * Regle fills a ChampsEthernetIP, Compose turns it into a MessageEthernetIP, and the tests read
 * its header, data, labels and error. The form tests press the buttons and read the fields back,
 * each on its own dialog, except demarrage, which starts and stops the application. The last test
 * gives the composed bytes to tshark as an outside reader and is skipped where tshark is absent.
 */
#include "Enregistreur.h"
#include "Principa.h"
#include "Trame.h"
#include "Tshark.h"
#include "UEthernetIP.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {
// Twenty bytes: session 4, status 4, context 8, options 4. Behind the 4 bytes of command and
// length they complete the 24-byte header that messages() checks.
const QString EnteteFin =
    QStringLiteral("#00#00#00#00#00#00#00#00#11#22#33#44#55#66#77#88#00#00#00#00");
// Ten bytes that open the data of a SendRRData: interface handle 4, timeout 2, item count 2 with
// the low byte first, type of the address item 2. The length of that item comes next, which is why
// the rows go on with #00#00 while the address is empty.
const QString DebutRR = QStringLiteral("#00#00#00#00#00#00#02#00#00#00");

// "champ=valeur" sur les champs du dialogue.
void Regle(ChampsEthernetIP &c, const QStringList &reglages) {
  // Pointers to members let a row name a field by its text. A row that sets another field needs an
  // entry here first.
  static const QHash<QString, QString ChampsEthernetIP::*> champs = {
      {"eSession", &ChampsEthernetIP::eSession},     {"eCIPTag", &ChampsEthernetIP::eCIPTag},
      {"eWriteData", &ChampsEthernetIP::eWriteData}, {"eCPFaid", &ChampsEthernetIP::eCPFaid},
      {"eIndice", &ChampsEthernetIP::eIndice},       {"eCIPType", &ChampsEthernetIP::eCIPType},
      {"eSessionP", &ChampsEthernetIP::eSessionP}};
  for (const QString &r : reglages) {
    const qsizetype i = r.indexOf('=');
    // An unknown name must stop here: value() would return a null member pointer, and writing
    // through it is undefined. The macro returns from Regle only; the calling test goes on,
    // already marked as failed.
    QVERIFY2(champs.contains(r.left(i)), qPrintable(r));
    c.*champs.value(r.left(i)) = r.mid(i + 1);
  }
}

// A name other than the four compared here composes the SLC message, so a misspelt row shows up as
// a wrong SLC frame and not as an unknown name.
MessageEthernetIP Compose(const QString &message, const ChampsEthernetIP &c) {
  if (message == "session")
    return RegisterSession(c);
  if (message == "nop")
    return Nop(c);
  if (message == "read")
    return LectureTag(c);
  if (message == "write")
    return EcritureTag(c);
  return LectureSLC(c);
}
} // namespace

class TstUEthernetIP : public QObject {
  Q_OBJECT
private slots:
  void deuxOctetsLE();
  void messages_data();
  void messages();
  void tropLong_data();
  void tropLong();
  void formTextesDeCreation();
  void formBoutons_data();
  void formBoutons();
  void formErreurNeChangeRien();
  void envoyerModal();
  void demarrage();
  void lecteurWireshark();
};

void TstUEthernetIP::deuxOctetsLE() {
  // 42 is 0x2A, and the low byte goes first.
  QCOMPARE(DeuxOctetsLE(42), QStringLiteral("#2A#00"));
  QCOMPARE(DeuxOctetsLE(0), QStringLiteral("#00#00"));
  QCOMPARE(DeuxOctetsLE(0x1ABCD), QStringLiteral("#CD#AB")); // 16 bits de poids faible
}

void TstUEthernetIP::messages_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QStringList>("reglages");
  QTest::addColumn<QString>("entete");
  QTest::addColumn<QString>("data");
  QTest::addColumn<QStringList>("affiches"); // étiquettes attendues, "champ=texte"

  QTest::newRow("session défauts") << "session" << QStringList{} << "#65#00#04#00" + EnteteFin
                                   << "#01#00#00#00" << QStringList{"eSession=#00#00#00#00"};
  // A typed handle must not go out when registering: the header carries zeros and the field is put
  // back to zero too.
  QTest::newRow("session handle remis à zéro")
      << "session" << QStringList{"eSession=#12#34#56#78"} << "#65#00#04#00" + EnteteFin
      << "#01#00#00#00" << QStringList{"eSession=#00#00#00#00"};
  QTest::newRow("nop défauts") << "nop" << QStringList{} << "#00#00#00#00" + EnteteFin << ""
                               << QStringList{};
  QTest::newRow("nop garde la session")
      << "nop" << QStringList{"eSession=#12#34#56#78"}
      << "#00#00#00#00#12#34#56#78#00#00#00#00#11#22#33#44#55#66#77#88#00#00#00#00"
      << "" << QStringList{};
  // The data are 42 bytes, #2A#00: 16 up to the end of the data item's length, then 26, #1A#00.
  // Those 26 are 10 bytes of wrapping, the 12 of the request, #0C#00, and 4 closing bytes. The tag
  // path 91 04 T E S T 28 05 is 8 bytes and is announced in words, #04.
  QTest::newRow("read défauts")
      << "read" << QStringList{} << "#6F#00#2A#00" + EnteteFin
      << "#00#00#00#00#00#00#02#00#00#00#00#00#B2#00#1A#00#52#02#20#06#24#01#07#9E#0C#00#4C#04#91#"
         "04#54#45#53#54#28#05#01#00#01#00#01#01"
      << QStringList{"eCIPIOI=#04#91#04#54#45#53#54#28#05",
                     "eCIPLength=#04",
                     "eCIPSize=#04",
                     "eCIPPad=",
                     "eMRMessage=#4C#04#91#04#54#45#53#54#28#05#01#00",
                     "eMRSize=#0C#00",
                     "eMRPad=",
                     "eCPFail=#00#00",
                     "eCPFdil=#1A#00"};
  QTest::newRow("write défauts")
      << "write" << QStringList{} << "#6F#00#2E#00" + EnteteFin
      << DebutRR + "#00#00#B2#00#1E#00#52#02#20#06#24#01#07#9E#10#00#4D#04#91#04#54#45#53#54#28#"
                   "05#C3#00#01#00#66#77#01#00#01#01"
      << QStringList{"eMRSize=#10#00", "eMRPad=", "eCPFdil=#1E#00"};
  // The request is 2 + 8 + 4 + 3 = 17 bytes, #11#00. The pad byte that makes it even is left out
  // of that size but counted in the item length: 14 + 17 + 1 = 32, #20#00.
  QTest::newRow("write 3 octets, bourrage")
      << "write" << QStringList{"eWriteData=#66#77#88"} << "#6F#00#30#00" + EnteteFin
      << DebutRR + "#00#00#B2#00#20#00#52#02#20#06#24#01#07#9E#11#00#4D#04#91#04#54#45#53#54#28#"
                   "05#C3#00#01#00#66#77#88#00#01#00#01#01"
      << QStringList{"eMRSize=#11#00", "eMRPad=#00", "eCPFdil=#20#00"};
  // The pad after an odd name is not part of the name's size, which stays 3. The path does count
  // it: 1 + 1 + 3 + 1 + 2 = 8 bytes, 4 words.
  QTest::newRow("tag impair ABC")
      << "read" << QStringList{"eCIPTag=ABC"} << "#6F#00#2A#00" + EnteteFin
      << DebutRR + "#00#00#B2#00#1A#00#52#02#20#06#24#01#07#9E#0C#00#4C#04#91#03#41#42#43#00#28#"
                   "05#01#00#01#00#01#01"
      << QStringList{"eCIPIOI=#04#91#03#41#42#43#00#28#05", "eCIPSize=#03", "eCIPPad=#00"};
  // An even name takes no pad: 1 + 1 + 2 + 2 = 6 bytes, 3 words. The request drops from 12 to 10
  // bytes and the lengths around it drop by 2 as well.
  QTest::newRow("tag pair AB")
      << "read" << QStringList{"eCIPTag=AB"} << "#6F#00#28#00" + EnteteFin
      << DebutRR + "#00#00#B2#00#18#00#52#02#20#06#24#01#07#9E#0A#00#4C#03#91#02#41#42#28#05#01#"
                   "00#01#00#01#01"
      << QStringList{"eCIPIOI=#03#91#02#41#42#28#05", "eCIPPad=", "eMRSize=#0A#00"};
  // The name goes out with one byte per character, É as C9 and € as 80. UTF-8 would need 2 and 3
  // bytes and shift the lengths.
  QTest::newRow("tag accentué, code Windows-1252")
      << "read" << QStringList{QString::fromUtf8("eCIPTag=É€")} << "#6F#00#28#00" + EnteteFin
      << DebutRR + "#00#00#B2#00#18#00#52#02#20#06#24#01#07#9E#0A#00#4C#03#91#02#C9#80#28#05#01#"
                   "00#01#00#01#01"
      << QStringList{"eCIPIOI=#03#91#02#C9#80#28#05"};
  // The SLC request has 13 bytes before it and none after: 13 + 10 = 23, #17#00.
  QTest::newRow("slc défauts")
      << "slc" << QStringList{} << "#6F#00#27#00" + EnteteFin
      << DebutRR + "#00#00#B2#00#17#00#4B#02#20#67#24#01#07#01#00#F2#0C#02#00#0F#00#AA#AA#A2#14#"
                   "08#89#00#00"
      << QStringList{"eMRMessage=#0F#00#AA#AA#A2#14#08#89#00#00", "eMRSize=#0A#00",
                     "eMRPad=", "eCPFdil=#17#00"};
  // Two address bytes raise the total from 42 to 44, #2C#00. The data item and its length do not
  // change.
  QTest::newRow("adresse non vide")
      << "read" << QStringList{"eCPFaid=#01#02"} << "#6F#00#2C#00" + EnteteFin
      << "#00#00#00#00#00#00#02#00#00#00#02#00#01#02#B2#00#1A#00#52#02#20#06#24#01#07#9E#0C#00#"
         "4C#04#91#04#54#45#53#54#28#05#01#00#01#00#01#01"
      << QStringList{"eCPFail=#02#00"};
  // Un "#" qui n'annonce pas deux chiffres hexadécimaux est lui-même, et un
  // caractère en clair un octet : les longueurs comptent les octets envoyés.
  QTest::newRow("champ mal écrit")
      << "read" << QStringList{"eCIPType=#9"} << "#6F#00#2C#00" + EnteteFin
      << DebutRR + "#00#00#B2#00#1C#00#52#02#20#06#24#01#07#9E#0D#00#4C#04#23#39#04#54#45#53#54#28#"
                   "05#01#00#00#01#00#01#01"
      << QStringList{"eCIPLength=#04", "eMRSize=#0D#00", "eMRPad=#00", "eCPFdil=#1C#00"};
  // "AB#ff" is three bytes, 41 42 FF. The request label is written out again in full notation with
  // capitals, it is not a copy of what was typed.
  QTest::newRow("données en clair, minuscules")
      << "write" << QStringList{"eWriteData=AB#ff"} << "#6F#00#30#00" + EnteteFin
      << DebutRR + "#00#00#B2#00#20#00#52#02#20#06#24#01#07#9E#11#00#4D#04#91#04#54#45#53#54#28#"
                   "05#C3#00#01#00#41#42#FF#00#01#00#01#01"
      << QStringList{"eMRSize=#11#00", "eMRPad=#00",
                     "eMRMessage=#4D#04#91#04#54#45#53#54#28#05#C3#"
                     "00#01#00#41#42#FF"};
}

void TstUEthernetIP::messages() {
  QFETCH(QString, message);
  QFETCH(QStringList, reglages);
  QFETCH(QString, entete);
  QFETCH(QString, data);
  QFETCH(QStringList, affiches);
  ChampsEthernetIP c;
  Regle(c, reglages);
  const MessageEthernetIP m = Compose(message, c);
  // The error is compared first: a failed composition leaves the other texts empty, and comparing
  // those would not tell why.
  QCOMPARE(m.erreur, QString());
  QCOMPARE(m.eTrameEntete, entete);
  QCOMPARE(m.eTrameData, data);
  QCOMPARE(NombreOctetsTexte(m.eTrameEntete), 24);
  // An optional without a value means that the message leaves that label alone. This is not the
  // same as an empty text: "eCIPPad=" expects a value that is empty, hence the has_value() test
  // before the text is read.
  static const QHash<QString, std::optional<QString> MessageEthernetIP::*> sorties = {
      {"eSession", &MessageEthernetIP::eSession}, {"eCIPSize", &MessageEthernetIP::eCIPSize},
      {"eCIPPad", &MessageEthernetIP::eCIPPad},   {"eCIPLength", &MessageEthernetIP::eCIPLength},
      {"eCIPIOI", &MessageEthernetIP::eCIPIOI},   {"eMRMessage", &MessageEthernetIP::eMRMessage},
      {"eMRPad", &MessageEthernetIP::eMRPad},     {"eMRSize", &MessageEthernetIP::eMRSize},
      {"eCPFail", &MessageEthernetIP::eCPFail},   {"eCPFdil", &MessageEthernetIP::eCPFdil}};
  for (const QString &a : affiches) {
    const qsizetype i = a.indexOf('=');
    const auto champ = sorties.value(a.left(i));
    QVERIFY2(champ, qPrintable(a));
    QVERIFY2((m.*champ).has_value(), qPrintable(a));
    QCOMPARE(*(m.*champ), a.mid(i + 1));
  }
  // Le SLC ne touche pas au chemin du tag ; NOP et session à rien du SendRRData.
  if (message != "read" && message != "write")
    QVERIFY(!m.eCIPIOI && !m.eCIPSize && !m.eCIPLength && !m.eCIPPad);
  if (message == "session" || message == "nop")
    QVERIFY(!m.eCPFdid && !m.eMRSize);
  // Only registering gives a new text to the session field. A NOP sends the typed handle in its
  // header without reporting it back.
  if (message != "session")
    QVERIFY(!m.eSession);
}

// Most rows stand on either side of a limit: counts held in one byte stop at 255, lengths held in
// two bytes at 65535. The column champ holds a piece of the expected error.
void TstUEthernetIP::tropLong_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QStringList>("reglages");
  QTest::addColumn<QString>("champ"); // vide : composé
  QTest::addColumn<QString>("eCIPSize");
  QTest::addColumn<QString>("eCIPLength");
  // 1 + 1 + 255 + bourrage + 2 octets : 130 mots.
  // 1 + 1 + 255 + bourrage + 2 octets : 130 mots.
  QTest::newRow("tag 255") << "read" << QStringList{"eCIPTag=" + QString(255, 'A')} << ""
                           << "#FF"
                           << "#82";
  // The size of the name is a single byte, so 256 characters cannot be announced.
  QTest::newRow("tag 256") << "read" << QStringList{"eCIPTag=" + QString(256, 'A')} << "\"Tag\""
                           << ""
                           << "";
  QTest::newRow("tag 256 en écriture")
      << "write" << QStringList{"eCIPTag=" + QString(256, 'A')} << "\"Tag\""
      << ""
      << "";
  // type, taille et TEST font 6 octets : 504 octets d'indice donnent 255 mots.
  QTest::newRow("chemin 255 mots")
      << "read" << QStringList{"eIndice=" + QString("#00").repeated(504)} << ""
      << "#04"
      << "#FF";
  // 6 + 506 = 512 bytes make 256 words, one more than the single length byte can hold.
  QTest::newRow("chemin 256 mots")
      << "write" << QStringList{"eIndice=" + QString("#00").repeated(506)} << "\"CIP IOI Adresse\""
      << ""
      << "";
  // Les longueurs de deux octets : 65535 au plus, rien de composé au-delà.
  QTest::newRow("session de 65535 octets")
      << "session" << QStringList{"eSessionP=" + QString("#00").repeated(65533)} << ""
      << ""
      << "";
  // Two more bytes follow eSessionP in the data: 65534 + 2 = 65536 is refused, while the 65533 of
  // the row before give 65535, the last length accepted.
  QTest::newRow("session de 65536 octets")
      << "session" << QStringList{"eSessionP=" + QString("#00").repeated(65534)}
      << "\"Data\" est trop long : 65536 octets pour 65535 au plus."
      << ""
      << "";
  // 1 + 9 + 2 + 2 octets devant les données à écrire.
  QTest::newRow("écriture de 70000 octets")
      << "write" << QStringList{"eWriteData=" + QString("#00").repeated(70000)}
      << "\"MR message\" est trop long : 70014 octets pour 65535 au plus."
      << ""
      << "";
  // Requête de 65535 octets : son bourrage et 14 octets autour dépassent.
  QTest::newRow("data item de 65550 octets")
      << "write" << QStringList{"eWriteData=" + QString("#00").repeated(65521)}
      << "\"Data item data\" est trop long : 65550 octets pour 65535 au plus."
      << ""
      << "";
  // The address has its own length field and is measured alone: the 65536 of the message leaves
  // out the rest of the data.
  QTest::newRow("adresse item de 65536 octets")
      << "read" << QStringList{"eCPFaid=" + QString("#00").repeated(65536)}
      << "\"Adresse item data\" est trop long : 65536 octets pour 65535 au plus."
      << ""
      << "";
}

void TstUEthernetIP::tropLong() {
  QFETCH(QString, message);
  QFETCH(QStringList, reglages);
  QFETCH(QString, champ);
  QFETCH(QString, eCIPSize);
  QFETCH(QString, eCIPLength);
  ChampsEthernetIP c;
  Regle(c, reglages);
  const MessageEthernetIP m = Compose(message, c);
  if (champ.isEmpty()) {
    QCOMPARE(m.erreur, QString());
    // The session row has no tag path, so its optionals hold no value and must not be read.
    if (!eCIPSize.isEmpty()) {
      QCOMPARE(*m.eCIPSize, eCIPSize);
      QCOMPARE(*m.eCIPLength, eCIPLength);
    }
    // La longueur annoncée est celle des données.
    const QByteArray entete = DecodeTrame(VersAnsi(m.eTrameEntete));
    QCOMPARE(entete.size(), 24);
    // Bytes 2 and 3 of the header hold the length, low byte first. The casts matter because char
    // may be signed: #FF#FF must give 255 + 256 * 255 = 65535, not a negative number.
    QCOMPARE(std::uint8_t(entete[2]) + 256 * std::uint8_t(entete[3]),
             int(DecodeTrame(VersAnsi(m.eTrameData)).size()));
    return;
  }
  QVERIFY2(m.erreur.contains(champ), qPrintable(m.erreur));
  // After an error no part of the message may remain, so that a caller cannot show or send half of
  // one.
  QVERIFY(m.eTrameEntete.isEmpty() && m.eTrameData.isEmpty() && !m.eCIPIOI && !m.eCPFdid);
}

void TstUEthernetIP::formTextesDeCreation() {
  TFenEthernetIP f;
  QCOMPARE(f.windowTitle(),
           QStringLiteral("Construction d'un message pour Controllogix sur  EthernetIP"));
  // La taille de conception au moins ; plus haute si l'écran laisse tout voir.
  QCOMPARE(f.width(), 1230);
  QVERIFY(f.height() >= 746);
  QCOMPARE(f.eTrameEntete->text(), QStringLiteral("eTrameEntete"));
  QCOMPARE(f.eTrameData->text(), QStringLiteral("eTrameData"));
  QCOMPARE(f.eCIPIOI->text(), QStringLiteral("CIP IOI Adresse"));
  QCOMPARE(f.eSession->text(), QStringLiteral("#00#00#00#00"));
  QCOMPARE(f.eCIPTag->text(), QStringLiteral("TEST"));
  QCOMPARE(f.eCMPath2->text(), QStringLiteral("#20#67#24#01"));
  // Les composants se trouvent par leur nom.
  for (const char *nom : {"eSession", "eCPFaid", "eCIPTag", "eSLCCommande", "eRouteSlot"})
    QVERIFY2(f.findChild<QLineEdit *>(nom), nom);
  // findChild returns null for a wrong type as well as for a wrong name, so these loops also fix
  // which fields are typed in and which are results.
  for (const char *nom : {"eStatus", "eCPFdid", "eMRSize", "eCIPIOI", "eRequestor"})
    QVERIFY2(f.findChild<QLabel *>(nom), nom);
  // Le dernier groupe est sous la partie visible : on y descend.
  f.show();
  // The scroll range tested next depends on the laid-out size, which is settled once the window is
  // exposed.
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  QScrollBar *barre = f.Defilement->verticalScrollBar();
  QVERIFY(barre->maximum() > 0);
  // The corner of the button is translated into the coordinates of the visible part. It must lie
  // outside at first, or the scrolling below would prove nothing.
  QVERIFY(!f.Defilement->viewport()->rect().contains(
      f.BitBtn4->mapTo(f.Defilement->viewport(), QPoint(0, 0))));
  f.Defilement->ensureWidgetVisible(f.BitBtn4);
  QVERIFY(barre->value() > 0);
  // Montrer ne compose rien.
  QCOMPARE(f.eTrameEntete->text(), QStringLiteral("eTrameEntete"));
}

void TstUEthernetIP::formBoutons_data() {
  QTest::addColumn<QString>("bouton");
  QTest::addColumn<QString>("debut");
  QTest::newRow("BitBtn3 session") << "BitBtn3"
                                   << "#65#00#04#00";
  QTest::newRow("BitBtn5 nop") << "BitBtn5"
                               << "#00#00#00#00";
  QTest::newRow("BitBtn6 read") << "BitBtn6"
                                << "#6F#00#2A#00";
  QTest::newRow("BitBtn1 write") << "BitBtn1"
                                 << "#6F#00#2E#00";
  QTest::newRow("BitBtn2 slc") << "BitBtn2"
                               << "#6F#00#27#00";
}

void TstUEthernetIP::formBoutons() {
  QFETCH(QString, bouton);
  QFETCH(QString, debut);
  TFenEthernetIP f;
  // Les champs tapés sont lus : une session et un contexte à eux.
  f.eSession->setText("#0A#0B#0C#0D");
  f.eContexte->setText("#01#02#03#04#05#06#07#08");
  QTest::mouseClick(f.findChild<QPushButton *>(bouton), Qt::LeftButton);
  // Registering sends and shows a zero session; the other four buttons send the typed handle and
  // leave the field as it was.
  const QString session = bouton == "BitBtn3" ? "#00#00#00#00" : "#0A#0B#0C#0D";
  QCOMPARE(f.eTrameEntete->text(),
           debut + session + "#00#00#00#00#01#02#03#04#05#06#07#08#00#00#00#00");
  QCOMPARE(f.eSession->text(), session);
  // A byte takes three characters, so mid(6, 6) is the length, bytes 2 and 3. Its low byte is
  // enough here: the five messages carry 4, 0, 42, 46 and 39 bytes.
  QCOMPARE(NombreOctetsTexte(f.eTrameData->text()),
           int(DecodeTrame(f.eTrameEntete->text().mid(6, 6).toLatin1()).at(0)));
}

void TstUEthernetIP::formErreurNeChangeRien() {
  EnregistreurBoites boites;
  TFenEthernetIP f;
  // A successful read first puts real results in the fields. Otherwise "unchanged" would only mean
  // that the creation texts are still there.
  f.BitBtn6Click();
  const QString entete = f.eTrameEntete->text();
  const QString data = f.eTrameData->text();
  const QString ioi = f.eCIPIOI->text();
  f.eCIPTag->setText(QString(300, 'Z'));
  f.BitBtn1Click();
  QCOMPARE(boites.boites.size(), 1);
  QCOMPARE(boites.boites[0].type, TypeBoite::ErreurApplication);
  QVERIFY(boites.boites[0].texte.contains("\"Tag\""));
  QVERIFY(boites.boites[0].texte.contains("300"));
  QCOMPARE(f.eTrameEntete->text(), entete);
  QCOMPARE(f.eTrameData->text(), data);
  QCOMPARE(f.eCIPIOI->text(), ioi);
  // #0C#00 is the 12 bytes of the earlier read request: the refused write has not touched the
  // result labels either.
  QCOMPARE(f.eMRSize->text(), QStringLiteral("#0C#00"));
  // Le NOP ne lit pas le tag.
  f.BitBtn5Click();
  QCOMPARE(boites.boites.size(), 1);
  QCOMPARE(f.eTrameData->text(), QString());
}

void TstUEthernetIP::envoyerModal() {
  TFenEthernetIP f;
  // "Envoyer" avant tout bouton rend les textes de création.
  QTimer::singleShot(0, &f, [&] { QTest::mouseClick(f.BitBtn4, Qt::LeftButton); });
  QCOMPARE(f.exec(), int(QDialog::Accepted));
  QCOMPARE(f.eTrameEntete->text() + f.eTrameData->text(), QStringLiteral("eTrameEnteteeTrameData"));
  // Une composition pendant l'affichage, puis "Envoyer".
  QTimer::singleShot(0, &f, [&] {
    f.BitBtn3->click();
    f.BitBtn4->click();
  });
  // The same dialog is run again: what was composed while it was open is still in its fields after
  // exec() returns, which is where a caller reads it.
  QCOMPARE(f.exec(), int(QDialog::Accepted));
  QCOMPARE(f.eTrameData->text(), QStringLiteral("#01#00#00#00"));
  // La case de fermeture : Cancel, et les champs gardent leurs valeurs.
  f.eCIPTag->setText("MOTEUR");
  QTimer::singleShot(0, &f, [&] { f.reject(); });
  QCOMPARE(f.exec(), int(QDialog::Rejected));
  QCOMPARE(f.eCIPTag->text(), QStringLiteral("MOTEUR"));
  QCOMPARE(f.eTrameData->text(), QStringLiteral("#01#00#00#00"));
}

void TstUEthernetIP::demarrage() {
  DemarreApplication();
  // The global pointer is set by the start, with the window still hidden, and must be null again
  // after the stop.
  QVERIFY(FenEthernetIP);
  QVERIFY(!FenEthernetIP->isVisible());
  QCOMPARE(FenEthernetIP->eTrameEntete->text(), QStringLiteral("eTrameEntete"));
  ArreteApplication();
  QCOMPARE(FenEthernetIP, nullptr);
}

// Les cinq messages lus par le dissecteur EtherNet/IP et CIP de Wireshark.
void TstUEthernetIP::lecteurWireshark() {
  if (!TsharkPresent())
    QSKIP("tshark absent (scripts/deps.sh l'installe)");
  TFenEthernetIP f;
  // The offset 0000 in front of each message marks the start of a new packet in a hex dump.
  // Without it the five messages would run together.
  QByteArray vidage;
  // The order of the buttons is the order of the expected lines. Each click replaces both fields,
  // so the bytes are taken before the next one.
  for (QPushButton *b : {f.BitBtn3, f.BitBtn5, f.BitBtn6, f.BitBtn1, f.BitBtn2}) {
    b->click();
    const QByteArray message = DecodeTrame(VersAnsi(f.eTrameEntete->text() + f.eTrameData->text()));
    vidage += "0000 " + message.toHex(' ') + "\n\n";
  }
  // The first list wraps each message in TCP over IPv4. 44818 is the registered EtherNet/IP port,
  // by which the dissector is chosen. The second list asks for one line of fields per packet,
  // separated by "|".
  const LectureTshark r = LitParTshark(
      vidage, {"-q", "-T", "50000,44818", "-4", "127.0.0.1,127.0.0.1"},
      {"-T", "fields", "-E", "separator=|", "-e", "enip.command", "-e", "enip.length", "-e",
       "cip.service", "-e", "cip.symbol", "-e", "_ws.expert", "-e", "_ws.malformed"});
  QVERIFY2(r.erreur.isEmpty(), qPrintable(r.erreur));
  // The lengths are those of the headers: #2A is 42, #2E is 46, #27 is 39. Read and write show two
  // services because the request travels inside another one; the SLC message shows one and no
  // symbol. The last two columns, expert notes and malformed packets, must stay empty.
  const QStringList attendues = {"0x0065|4||||", "0x0000|0||||", "0x006f|42|0x52,0x4c|TEST||",
                                 "0x006f|46|0x52,0x4d|TEST||", "0x006f|39|0x4b|||"};
  QCOMPARE(r.lignes, attendues);
}

QTEST_MAIN(TstUEthernetIP)
#include "tst_UEthernetIP.moc"
