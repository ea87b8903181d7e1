/*
 * Tests that turn images into eight 512-byte logo records of column bits, written as hexadecimal
 * in an 8205-character frame that leaves on the line as 8201 bytes. The first tests call
 * PointNoir, GenereTrameLogo and CodeLogo directly on images in memory. The form tests then load
 * files through TFenLogo and read the result in the global TrameLogo, and the last two start the
 * application and press Button9 without and with a serial window. Loading an image does not
 * rebuild the frame, so a generation has to run before TrameLogo is read.
 */
#include "AideTcp.h"
#include "CHILDWIN.h"
#include "CHILDWINIPCLIENT.h"
#include "Enregistreur.h"
#include "FenetreSerie.h"
#include "Principa.h"
#include "Trame.h"
#include "ULogo.h"

#include <QImageReader>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

namespace {
// Image blanche dont les points donnés sont de la couleur donnée.
QImage Image(int w, int h, const QList<QPoint> &points = {}, QRgb couleur = qRgb(0, 0, 0),
             QImage::Format format = QImage::Format_RGB32) {
  // The QImage constructor leaves the pixels uninitialised, so the white fill is what makes the
  // unlisted points light.
  QImage img(w, h, format);
  img.fill(Qt::white);
  for (const QPoint &p : points)
    img.setPixel(p, couleur);
  return img;
}

// The lambda holds its own QImage, so the view stays valid after a temporary image passed to it is
// gone, as in emplacements(). Reading through pixel() also gives an ARGB colour for 1-bit images,
// whatever the storage format.
ImageLogo Vue(const QImage &img) {
  return {img.width(), img.height(),
          [img](int x, int y) { return std::uint32_t(img.pixel(x, y)); }};
}

// Le record d'un emplacement dans le texte de la trame, en hexadécimal.
QString Record(const QString &trame, int numero) {
  // Slots count from 1 and the 6 skips "#1BX1L". A record takes 2 * 512 = 1024 characters, so slot
  // 2 starts at 6 + 1024 = 1030.
  return trame.mid(6 + 2 * (numero - 1) * TailleRecordLogo, 2 * TailleRecordLogo);
}

// Pads the expected start of a record with '0' up to 1024 characters, so a comparison also proves
// that nothing follows the last column. The start must not be longer than that; the 300-wide case
// fills it exactly.
QString Complete(const QString &debut) {
  return debut + QString(2 * TailleRecordLogo - debut.size(), '0');
}
} // namespace

// QtTest runs the private slots in declaration order, and a slot ending in _data supplies the rows
// of the test with the same name.
class TstULogo : public QObject {
  Q_OBJECT
private slots:
  void init();
  void point_data();
  void point();
  void sansLogo();
  void records_data();
  void records();
  void emplacements();
  void formDefauts();
  void formCharge_data();
  void formCharge();
  void formRefus_data();
  void formRefus();
  void formIconeDevientVide();
  void formDialogueOuvrir();
  void formMemoNeChangeRien();
  void envoyerSansFenetreSerie();
  void envoyerSurLaVoie();

private:
  // Shared by all the tests and deleted with the object. Files stay from one test to the next, so
  // a name expected to be absent, such as absent.bmp, must not be written elsewhere.
  QTemporaryDir dossier;
  QString Fichier(const QString &nom, const QImage &img, const char *format = nullptr);
};

// QtTest calls this before each test function and each data row. The tests that expect TrameLogo
// to be empty before the first generation depend on it.
void TstULogo::init() { TrameLogo.clear(); }

// With a null format, Qt picks the encoder from the file suffix. A failed save gives a warning and
// the path is still returned, so the failure then shows up in the caller's own checks.
QString TstULogo::Fichier(const QString &nom, const QImage &img, const char *format) {
  const QString f = dossier.filePath(nom);
  if (!img.save(f, format))
    qWarning("image non écrite : %s", qPrintable(f));
  return f;
}

// A point counts as black when red, green and blue are all 0 and it is not fully transparent:
// 0x80000000 is black, while 0xFF000001 and 0x00000000 are not.
void TstULogo::point_data() {
  QTest::addColumn<uint>("argb");
  QTest::addColumn<bool>("noir");
  QTest::newRow("noir") << uint(0xFF000000) << true;
  QTest::newRow("blanc") << uint(0xFFFFFFFF) << false;
  QTest::newRow("gris foncé") << uint(0xFF010101) << false;
  QTest::newRow("bleu presque noir") << uint(0xFF000001) << false;
  QTest::newRow("noir à demi transparent") << uint(0x80000000) << true;
  QTest::newRow("transparent") << uint(0x00000000) << false;
}

void TstULogo::point() {
  QFETCH(uint, argb);
  QFETCH(bool, noir);
  QCOMPARE(PointNoir(argb), noir);
}

void TstULogo::sansLogo() {
  const QString t = GenereTrameLogo({});
  // 3 characters for #1B, 3 for X1L, 8 * 1024 for the records, 4 for the closing zeros and 3 for
  // #04 make 8205.
  QCOMPARE(t.size(), 8205);
  QVERIFY(t.startsWith("#1BX1L0100"));
  QVERIFY(t.endsWith("0000#04"));
  for (int k = 1; k <= NombreLogos; ++k)
    QCOMPARE(Record(t, k), Complete("0100"));
  // Sur la ligne : 8201 octets, ESC en tête et EOT à la fin.
  const QByteArray octets = DecodeTrame(VersAnsi(t));
  // #1B and #04 shrink from three characters to one byte each, hence 8205 - 4 = 8201. The records
  // stay hexadecimal text on the line.
  QCOMPARE(octets.size(), 8201);
  QCOMPARE(octets.front(), '\x1B');
  QCOMPARE(octets.back(), '\x04');
}

// A record is 01, the width in one byte, then two bytes per column from left to right, with the
// top row in the highest bit. In the first row, column 0 has rows 0 and 15 black, which gives
// 8001, followed by 0000 for columns 1 and 2.
void TstULogo::records_data() {
  QTest::addColumn<QImage>("image");
  QTest::addColumn<QString>("debut"); // le record, complété de zéros
  QTest::newRow("3 x 16, deux points") << Image(3, 16, {{0, 0}, {0, 15}}) << "0103800100000000";
  // Rows below the image count as light: rows 0 to 4 give F800, and row 4 alone gives 0800.
  QTest::newRow("5 de haut tout noir")
      << Image(2, 5, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 4}}) << "0102F8000800";
  // Crosses the byte boundary of a column: row 7 is the last bit of the first byte (01), rows 8
  // and 9 are the first two bits of the second (C0).
  QTest::newRow("rangées 8 et 9") << Image(1, 16, {{0, 7}, {0, 8}, {0, 9}}) << "010101C0";
  QTest::newRow("gris foncé clair")
      << Image(2, 16, {{0, 0}, {1, 3}}, qRgb(64, 64, 64)) << "010200000000";
  QImage transparent(1, 16, QImage::Format_ARGB32);
  transparent.fill(Qt::transparent);
  transparent.setPixel(0, 2, qRgba(0, 0, 0, 255));
  QTest::newRow("transparent clair") << transparent << "01012000";
  // Column 3 is the black one, so three empty columns of 0000 come before its 8000.
  QImage indexee = Image(4, 16, {{3, 0}}).convertToFormat(QImage::Format_Mono);
  QTest::newRow("1 bit par point") << indexee << "01040000000000008000";
  // Au-delà de 16 rangées rien n'est lu.
  QTest::newRow("20 de haut") << Image(2, 20, {{0, 16}, {1, 19}, {1, 15}}) << "010200000001";
  // The width is capped at 255 (FF), and 255 columns of two bytes give 510 bytes. With the two
  // header bytes this fills the 512-byte record without running into the next slot.
  QImage large(300, 16, QImage::Format_RGB32);
  large.fill(Qt::black);
  QTest::newRow("300 de large") << large << "01FF" + QString(510 * 2, 'F');
}

void TstULogo::records() {
  QFETCH(QImage, image);
  QFETCH(QString, debut);
  std::array<ImageLogo, NombreLogos> images;
  images[0] = Vue(image);
  const QString t = GenereTrameLogo(images);
  QCOMPARE(t.size(), 8205);
  QCOMPARE(Record(t, 1), Complete(debut));
  // The neighbouring slot must still read as an empty logo of width 0, which shows that the first
  // record did not spill over.
  QCOMPARE(Record(t, 2), Complete("0100"));
}

void TstULogo::emplacements() {
  // Chaque emplacement remplit son record, dans l'ordre de la table.
  std::array<ImageLogo, NombreLogos> images;
  // Each image has its own width and its black point in its last column, so two swapped slots
  // could not go unnoticed.
  for (int k = 0; k < NombreLogos; ++k)
    images[std::size_t(k)] = Vue(Image(k + 1, 16, {{k, 0}}));
  const QString t = GenereTrameLogo(images);
  for (int k = 0; k < NombreLogos; ++k) {
    // For k = 2 the width is 3 and the expected start is 0103, then 8 zeros for the two light
    // columns, then 8000.
    QString r = QStringLiteral("01%1").arg(k + 1, 2, 16, QLatin1Char('0')).toUpper();
    r += QString(4 * k, '0') + "8000";
    QCOMPARE(Record(t, k + 1), Complete(r));
  }
  // Un numéro hors de 1..8 n'écrit rien.
  TableLogo table{};
  // images[0] would leave non-zero bytes (01 01 80) in any slot it was written to, so a table
  // still at zero proves that both calls wrote nothing.
  CodeLogo(0, 1, images[0], table);
  CodeLogo(9, 1, images[0], table);
  QVERIFY(std::all_of(table.begin(), table.end(), [](std::uint8_t o) { return o == 0; }));
}

void TstULogo::formDefauts() {
  TFenLogo f;
  QCOMPARE(f.windowTitle(), QStringLiteral("FenLogo"));
  QCOMPARE(f.size(), QSize(1014, 716));
  QCOMPARE(f.Memo1->toPlainText(), QStringLiteral("Memo1"));
  QCOMPARE(f.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(f.Ouvrir->nameFilters(), QStringList{"Tous (*)"});
  for (int k = 1; k <= NombreLogos; ++k) {
    // The widgets are looked up by object name, so these names are part of what the test fixes.
    auto *b = f.findChild<QPushButton *>(QStringLiteral("Button%1").arg(k));
    QVERIFY(b);
    QCOMPARE(b->text(), QStringLiteral("Logo %1...").arg(k));
    QVERIFY(f.findChild<QLabel *>(QStringLiteral("imgLogo%1").arg(k)));
  }
  QCOMPARE(f.btnGenerer->text(), QStringLiteral("Générer trame"));
  QCOMPARE(f.Button9->text(), QStringLiteral("Envoyer"));
  // Building the form generates nothing; the frame appears with the click, in both TrameLogo and
  // Memo1.
  QVERIFY(TrameLogo.isEmpty());
  QTest::mouseClick(f.btnGenerer, Qt::LeftButton);
  QCOMPARE(TrameLogo.size(), 8205);
  QCOMPARE(f.Memo1->toPlainText(), TrameLogo);
}

void TstULogo::formCharge_data() {
  QTest::addColumn<QString>("nom");
  QTest::addColumn<QByteArray>("format");
  QTest::newRow("bmp") << "deux.bmp" << QByteArray("BMP");
  QTest::newRow("png") << "deux.png" << QByteArray("PNG");
  QTest::newRow("BMP majuscules") << "DEUX.BMP" << QByteArray("BMP");
  QTest::newRow("bmp 1 bit") << "mono.bmp" << QByteArray("BMP");
}

void TstULogo::formCharge() {
  QFETCH(QString, nom);
  QFETCH(QByteArray, format);
  EnregistreurBoites boites;
  TFenLogo f;
  // Every row stores the same 3 x 16 drawing, so one expected record serves all formats and the
  // 1-bit variant.
  QImage img = Image(3, 16, {{0, 0}, {0, 15}});
  if (nom.startsWith("mono"))
    img = img.convertToFormat(QImage::Format_Mono);
  QVERIFY(f.ChargeLogo(4, Fichier(nom, img, format.constData())));
  QVERIFY(boites.boites.isEmpty());
  // Logo() takes the slot number from 1, whereas Images is indexed from 0: slot 4 is Images[3].
  QCOMPARE(f.Logo(4).sorte, TFenLogo::Sorte::Bitmap);
  QCOMPARE(f.Images[3]->pixmap().size(), QSize(3, 16));
  f.btnGenererClick();
  QCOMPARE(Record(TrameLogo, 4), Complete("0103800100000000"));
  QCOMPARE(Record(TrameLogo, 1), Complete("0100"));
  // Une seconde génération repart d'une table à zéro.
  QVERIFY(f.ChargeLogo(4, Fichier("un.png", Image(1, 16))));
  // The new image is entirely light and narrower, so a leftover 8001 from the first generation
  // would show up here.
  f.btnGenererClick();
  QCOMPARE(Record(TrameLogo, 4), Complete("01010000"));
}

void TstULogo::formRefus_data() {
  // Le contenu "dossier" crée un dossier de ce nom ; vide, rien n'est créé.
  QTest::addColumn<QString>("nom");
  QTest::addColumn<QByteArray>("contenu");
  QTest::addColumn<QString>("message"); // %1 : le chemin du fichier
  QTest::newRow("gif inconnu") << "logo.gif" << QByteArray("GIF89a")
                               << "Extension de fichier image inconnue (.gif)";
  QTest::newRow("TXT inconnu") << "logo.TXT" << QByteArray("x")
                               << "Extension de fichier image inconnue (.txt)";
  QTest::newRow("sans extension") << "logo" << QByteArray("x")
                                  << "Extension de fichier image inconnue (.)";
  // The length is given explicitly because the content holds zero bytes, at which a plain C string
  // would stop.
  QTest::newRow("emf illisible")
      << "logo.emf" << QByteArray("\x01\x00\x00\x00", 4)
      << "Les images .emf ne peuvent pas être lues ici : « %1 » n'est pas chargé.";
  QTest::newRow("wmf illisible")
      << "logo.wmf" << QByteArray("\xD7\xCD\xC6\x9A", 4)
      << "Les images .wmf ne peuvent pas être lues ici : « %1 » n'est pas chargé.";
  QTest::newRow("bmp abîmé") << "abime.bmp" << QByteArray("BM pas une image")
                             << "« %1 » n'est pas une image lisible : ses données sont abîmées "
                                "ou d'un autre format.";
  QTest::newRow("bmp absent") << "absent.bmp" << QByteArray() << "« %1 » n'existe pas.";
  QTest::newRow("dossier") << "logos.bmp" << QByteArray("dossier")
                           << "« %1 » est un dossier, pas un fichier image.";
}

void TstULogo::formRefus() {
  QFETCH(QString, nom);
  QFETCH(QByteArray, contenu);
  QFETCH(QString, message);
  EnregistreurBoites boites;
  TFenLogo f;
  // A valid image is loaded first, so that the end of the test can tell a refused load from one
  // that emptied the slot.
  QVERIFY(f.ChargeLogo(2, Fichier("avant.png", Image(7, 16, {{6, 0}}))));
  const QString chemin = dossier.filePath(nom);
  if (contenu == "dossier") {
    QVERIFY(QDir(dossier.path()).mkdir(nom));
  } else if (!contenu.isEmpty()) {
    // The file object lives in this block alone: leaving it closes the file, and the content is on
    // disk before ChargeLogo reads it.
    QFile fichier(chemin);
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    fichier.write(contenu);
  }
  QVERIFY(!f.ChargeLogo(2, chemin));
  QCOMPARE(boites.boites.size(), 1);
  QCOMPARE(boites.boites[0].type, TypeBoite::ErreurApplication);
  // The path is inserted only where the message has a %1, since arg() warns when there is no
  // placeholder. It is expected with the platform's separators.
  QCOMPARE(boites.boites[0].texte,
           message.contains("%1") ? message.arg(QDir::toNativeSeparators(chemin)) : message);
  // L'emplacement garde son image.
  QCOMPARE(f.Logo(2).sorte, TFenLogo::Sorte::Bitmap);
  QCOMPARE(f.Images[1]->pixmap().size(), QSize(7, 16));
  f.btnGenererClick();
  // Still the 7-wide image from before the refusal: width 07, six light columns as 24 zeros, then
  // 8000 for column 6.
  QCOMPARE(Record(TrameLogo, 2), Complete("01070000000000000000000000008000"));
}

void TstULogo::formIconeDevientVide() {
  EnregistreurBoites boites;
  TFenLogo f;
  // The icon has a black point at the top left, so the empty record expected below shows that
  // icons are not encoded, not that the drawing was blank.
  QVERIFY(f.ChargeLogo(5, Fichier("noir.ico", Image(16, 16, {{0, 0}}), "ICO")));
  QVERIFY(boites.boites.isEmpty());
  QCOMPARE(f.Logo(5).sorte, TFenLogo::Sorte::Icone);
  QVERIFY(!f.Images[4]->pixmap().isNull()); // l'icône se voit
  f.btnGenererClick();
  QCOMPARE(Record(TrameLogo, 5), Complete("0100"));
  // La génération l'a remplacée par un bitmap vide.
  QCOMPARE(f.Logo(5).sorte, TFenLogo::Sorte::Vide);
  QVERIFY(f.Images[4]->pixmap().isNull());
}

void TstULogo::formDialogueOuvrir() {
  TFenLogo f;
  const QString fichier = Fichier("trois.bmp", Image(3, 16, {{0, 0}, {0, 15}}));
  // Filet : un dialogue resté ouvert après un échec est fermé.
  QTimer filet;
  // The QVERIFY in the lambda below only leaves the lambda, so after a failure the dialog would
  // stay open and block the click. This repeating timer closes it after 10 seconds and lets the
  // later checks fail normally.
  connect(&filet, &QTimer::timeout, f.Ouvrir, &QFileDialog::reject);
  filet.start(10000);
  // Annuler ne change rien.
  QTimer::singleShot(0, &f, [&] { f.Ouvrir->reject(); });
  // The click returns once the modal dialog is closed. The action on the dialog is therefore
  // queued beforehand and runs in the dialog's own event loop.
  QTest::mouseClick(f.Boutons[2], Qt::LeftButton);
  QCOMPARE(f.Logo(3).sorte, TFenLogo::Sorte::Vide);
  // Le bouton 3 charge l'emplacement 3 : le nom tapé, puis Entrée.
  QTimer::singleShot(0, &f, [&] {
    QWidget *saisie = QApplication::focusWidget();
    QVERIFY(f.Ouvrir->isVisible() && saisie && f.Ouvrir->isAncestorOf(saisie));
    QTest::keyClicks(saisie, fichier);
    QTest::keyClick(saisie, Qt::Key_Return);
  });
  QTest::mouseClick(f.Boutons[2], Qt::LeftButton);
  QCOMPARE(f.Logo(3).sorte, TFenLogo::Sorte::Bitmap);
  QCOMPARE(f.Images[2]->pixmap().size(), QSize(3, 16));
  QCOMPARE(f.Logo(1).sorte, TFenLogo::Sorte::Vide);
}

void TstULogo::formMemoNeChangeRien() {
  TFenLogo f;
  f.btnGenererClick();
  const QString avant = TrameLogo;
  // Memo1 is a display of the frame, not its source: editing it leaves TrameLogo as generated.
  f.Memo1->setPlainText("#1BX1Lrien du tout");
  QCOMPARE(TrameLogo, avant);
  // Le dialogue modal garde images et trame d'un affichage à l'autre.
  QVERIFY(f.ChargeLogo(8, Fichier("huit.png", Image(2, 16))));
  // Queued before exec(), which blocks until the dialog is rejected.
  QTimer::singleShot(0, &f, [&] { f.reject(); });
  f.exec();
  QTimer::singleShot(0, &f, [&] { f.reject(); });
  f.exec();
  QCOMPARE(f.Logo(8).sorte, TFenLogo::Sorte::Bitmap);
  // The image loaded into slot 8 is not in the frame, because no generation has run since.
  QCOMPARE(TrameLogo, avant);
}

void TstULogo::envoyerSansFenetreSerie() {
  DemarreApplication();
  QVERIFY(FenLogo);
  QVERIFY(!FenLogo->isVisible());
  QCOMPARE(FenLogo->parentWidget(), FenPrinc);
  EnregistreurBoites boites;
  // Aucune fenêtre fille, puis une fenêtre client TCP (minuterie arrêtée
  // avant son premier tic) : rien n'est remis.
  FenLogo->btnGenererClick();
  // A frame has been generated first, so there is something to send and the empty outcome comes
  // from the lack of a serial window.
  FenLogo->Button9Click();
  auto *tcp = new TMDIChildIPClient;
  tcp->Timer1->stop();
  FenPrinc->Zone->setActiveSubWindow(FenPrinc->AjouteEnfant(tcp));
  // The text is compared with its earlier value, so the test does not depend on what the TCP
  // window shows by default.
  const QString avant = tcp->eEcritText->text();
  QTest::mouseClick(FenLogo->Button9, Qt::LeftButton);
  QCOMPARE(tcp->eEcritText->text(), avant);
  QVERIFY(boites.boites.isEmpty());
  ArreteApplication();
  // Stopping the application must also reset the global pointer, which would otherwise point to a
  // destroyed form.
  QCOMPARE(FenLogo, nullptr);
}

void TstULogo::envoyerSurLaVoie() {
  CadreAvecFenetreSerie cadre;
  TMDIChild *serie = cadre.serie;
  QVERIFY(serie);
  QCOMPARE(FenPrinc->EnfantActif(), serie);

  // Avant toute génération : un texte vide, rien n'attend ni ne part.
  QVERIFY(TrameLogo.isEmpty());
  QTest::mouseClick(FenLogo->Button9, Qt::LeftButton);
  QCOMPARE(serie->eEcritText->toPlainText(), QString());
  QCOMPARE(serie->Coeur->LongEmission, 0);
  // Leaves time for unwanted bytes to reach the other end before checking that nothing was
  // received.
  QTest::qWait(100);
  QCOMPARE(cadre.pty.lit(), QByteArray());
  QCOMPARE(serie->Affiche->toPlainText(), QStringLiteral(":"));

  // Après : les 8201 octets de la génération, quoi que dise Memo1.
  QVERIFY(FenLogo->ChargeLogo(1, Fichier("trois.bmp", Image(3, 16, {{0, 0}, {0, 15}}))));
  FenLogo->btnGenererClick();
  FenLogo->Memo1->setPlainText("#1BX1Lautre");
  // The expected bytes are built by hand, without GenereTrameLogo, so an error in the generator
  // cannot cancel itself out. Slot 1 holds the 3-wide image and slots 2 to 8 are empty.
  QByteArray table = "0103800100000000";
  table += QByteArray(2 * TailleRecordLogo - table.size(), '0');
  for (int k = 2; k <= 8; ++k)
    table += "0100" + QByteArray(2 * TailleRecordLogo - 4, '0');
  const QByteArray attendu = "\x1B"
                             "X1L" +
                             table + "0000\x04";
  // 1 byte for ESC, 3 for X1L, 8192 for the records, 4 zeros and 1 for EOT. This checks the
  // expected value itself before it is compared.
  QCOMPARE(attendu.size(), 8201);
  QTest::mouseClick(FenLogo->Button9, Qt::LeftButton);
  QByteArray recu;
  // The bytes arrive in pieces: the condition is evaluated again and again, and each evaluation
  // appends what has just been read.
  QTRY_VERIFY_WITH_TIMEOUT((recu += cadre.pty.lit()).size() >= attendu.size(), 10000);
  // A last read after a short wait catches surplus bytes; without it, a frame sent twice could
  // pass the size check.
  QTest::qWait(50);
  recu += cadre.pty.lit();
  QCOMPARE(recu.size(), attendu.size());
  QCOMPARE(recu, attendu);
  QTRY_COMPARE(serie->Coeur->LongEmission, 0);
  // The trace must hold a single line for the 8201 bytes. It starts with ESC, X1L and the
  // characters 0 and 1 of the first record, so the frame was not logged in pieces.
  QCOMPARE(
      LignesTrace(serie->Affiche).filter(QRegularExpression("^8201: 1B 58 31 4C 30 31")).size(), 1);
  QVERIFY(cadre.boites.boites.isEmpty());
}

// Provides main() with the application object the widgets need. The .moc file is included after it
// because the Q_OBJECT class is declared in this .cpp rather than in a header.
QTEST_MAIN(TstULogo)
#include "tst_ULogo.moc"
