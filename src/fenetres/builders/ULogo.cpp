/*
 * Loads image files into eight numbered slots, shows them and turns the bitmaps into one text
 * frame. ButtonClick asks for a file, ChargeLogo reads it into Logos and MontreLogo displays the
 * slot. btnGenererClick describes the bitmaps to GenereTrameLogo and keeps the result in the
 * global TrameLogo, with a copy in Memo1. Button9Click emits that global, so a frame has to be
 * generated before it is sent, and again after a slot changes.
 */
#include "ULogo.h"

#include "Boites.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QVBoxLayout>

using namespace Fabrique;

namespace {
// Les textes du lecteur d'images sont en anglais et disent mal la cause :
// "File not found" pour un dossier.
QString EchecLecture(const QString &fichier, const QString &extension,
                     QImageReader::ImageReaderError e) {
  const QString nom = QDir::toNativeSeparators(fichier);
  const QFileInfo info(fichier);
  if (info.isDir())
    return QStringLiteral("« %1 » est un dossier, pas un fichier image.").arg(nom);
  if (!info.exists())
    return QStringLiteral("« %1 » n'existe pas.").arg(nom);
  // Only a path that exists and is not a folder gets this far, so the reader's error code can now
  // be relied on for the wording.
  switch (e) {
  case QImageReader::FileNotFoundError:
  case QImageReader::DeviceError:
    return QStringLiteral("« %1 » ne peut pas être ouvert en lecture.").arg(nom);
  case QImageReader::UnsupportedFormatError:
    // Passing both texts to one arg() call replaces the markers in a single pass, so a file name
    // containing %1 stays intact.
    return QStringLiteral("Les images .%1 ne peuvent pas être lues ici : « %2 » n'est pas chargé.")
        .arg(extension, nom);
  case QImageReader::InvalidDataError:
    return QStringLiteral("« %1 » n'est pas une image lisible : ses données sont abîmées ou d'un "
                          "autre format.")
        .arg(nom);
  default:
    return QStringLiteral("« %1 » n'a pas pu être lu comme image.").arg(nom);
  }
}
} // namespace

// Holds the last generated frame. Being global, it outlives the dialog.
QString TrameLogo;
TFenLogo *FenLogo = nullptr;

TFenLogo::TFenLogo(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FenLogo"));
  setWindowTitle(QStringLiteral("FenLogo"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(1014, 716);

  auto *pile = new QVBoxLayout(this);
  auto *haut = new QHBoxLayout;
  for (int colonne = 0; colonne < 2; ++colonne) {
    auto *g = new QGridLayout;
    for (int r = 0; r < 4; ++r) {
      // Slots run down the first column, then the second: column 1, row 2 gives k = 6, hence
      // Button7 and imgLogo7.
      const int k = colonne * 4 + r;
      const QByteArray nomBouton = "Button" + QByteArray::number(k + 1);
      const QByteArray nomImage = "imgLogo" + QByteArray::number(k + 1);
      Boutons[std::size_t(k)] =
          Bouton(this, nomBouton.constData(), QStringLiteral("Logo %1...").arg(k + 1));
      // L'image prend la taille de son dessin ; son cadre coupe ce qui dépasse.
      auto *cadre = new QFrame(this);
      cadre->setFrameShape(QFrame::StyledPanel);
      cadre->setFixedSize(300, 60);
      auto *image = new QLabel(cadre);
      image->setObjectName(QLatin1String(nomImage));
      image->move(2, 2);
      Images[std::size_t(k)] = image;
      g->addWidget(Boutons[std::size_t(k)], r, 0, Qt::AlignTop);
      g->addWidget(cadre, r, 1);
      // k is captured by value, since the loop variable is gone when the click comes. Slots are
      // numbered from 1 outside, from 0 in the arrays.
      connect(Boutons[std::size_t(k)], &QPushButton::clicked, this,
              [this, k] { ButtonClick(k + 1); });
    }
    haut->addLayout(g);
    haut->addSpacing(20);
  }
  haut->addStretch(1);
  auto *actions = new QVBoxLayout;
  actions->addWidget(btnGenerer = Bouton(this, "btnGenerer", QStringLiteral("Générer trame")));
  actions->addWidget(Button9 = Bouton(this, "Button9", QStringLiteral("Envoyer")));
  actions->addStretch(1);
  haut->addLayout(actions);
  pile->addLayout(haut);

  Memo1 = new QPlainTextEdit(QStringLiteral("Memo1"), this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pile->addWidget(Memo1, 1);

  Ouvrir = new QFileDialog(this);
  Ouvrir->setObjectName(QStringLiteral("Ouvrir"));
  Ouvrir->setFileMode(QFileDialog::ExistingFile);
  Ouvrir->setAcceptMode(QFileDialog::AcceptOpen);
  Ouvrir->setNameFilter(QStringLiteral("Tous (*)"));
  // With no starting folder, the dialog keeps its own default.
  if (const QString depart = DossierDepart(); !depart.isEmpty())
    Ouvrir->setDirectory(depart);

  connect(btnGenerer, &QPushButton::clicked, this, &TFenLogo::btnGenererClick);
  connect(Button9, &QPushButton::clicked, this, &TFenLogo::Button9Click);
  CentreSurEcran(this);
}

TFenLogo::~TFenLogo() {
  if (FenLogo == this)
    FenLogo = nullptr;
}

// Cancelling leaves the slot as it was.
void TFenLogo::ButtonClick(int numero) {
  if (Ouvrir->exec() != QDialog::Accepted || Ouvrir->selectedFiles().isEmpty())
    return;
  ChargeLogo(numero, Ouvrir->selectedFiles().constFirst());
}

// Returns true only once the slot has been filled. On each failure path it returns before Logos is
// touched, so the previous image stays in place.
bool TFenLogo::ChargeLogo(int numero, const QString &fichier) {
  if (numero < 1 || numero > NombreLogos)
    return false;
  // Lower case makes the test ignore case: "photo.PNG" gives png and is kept as a bitmap. Only the
  // part after the last dot counts.
  const QString extension = QFileInfo(fichier).suffix().toLower();
  Sorte sorte;
  if (extension == QLatin1String("bmp") || extension == QLatin1String("png"))
    sorte = Sorte::Bitmap;
  else if (extension == QLatin1String("ico"))
    sorte = Sorte::Icone;
  else if (extension != QLatin1String("emf") && extension != QLatin1String("wmf")) {
    ErreurApplication(QStringLiteral("Extension de fichier image inconnue (.%1)").arg(extension));
    return false;
  } else
    sorte = Sorte::Vide; // métafichier : lu seulement s'il existe un lecteur
  // The extension is passed as the expected format. For bmp, png and ico, detection stays on, so a
  // PNG renamed to .bmp can still be read from its content.
  QImageReader lecteur(fichier, extension.toLatin1());
  // Un métafichier n'est jamais pris pour autre chose que ce qu'il dit être.
  lecteur.setAutoDetectImageFormat(sorte != Sorte::Vide);
  QImage image = lecteur.read();
  if (image.isNull()) {
    ErreurApplication(EchecLecture(fichier, extension, lecteur.error()));
    return false;
  }
  Emplacement &e = Logos[std::size_t(numero - 1)];
  e.sorte = sorte;
  e.image = std::move(image);
  MontreLogo(numero);
  return true;
}

// A null image gives an empty pixmap, which wipes the old picture; adjustSize then fits the label
// to its new content.
void TFenLogo::MontreLogo(int numero) {
  const Emplacement &e = Logos[std::size_t(numero - 1)];
  QLabel *l = Images[std::size_t(numero - 1)];
  l->setPixmap(e.image.isNull() ? QPixmap() : QPixmap::fromImage(e.image));
  l->adjustSize();
}

void TFenLogo::btnGenererClick() {
  // Slots skipped below keep a default ImageLogo, so positions in the frame do not shift when one
  // is empty.
  std::array<ImageLogo, NombreLogos> images;
  for (int k = 0; k < NombreLogos; ++k) {
    Emplacement &e = Logos[std::size_t(k)];
    if (e.sorte != Sorte::Bitmap) {
      // Ce qui n'est pas un bitmap devient un bitmap vide.
      if (!e.image.isNull()) {
        // Generating also empties an icon's slot and its display, so the window then shows just
        // what went into the frame.
        e = Emplacement();
        MontreLogo(k + 1);
      }
      continue;
    }
    // The lambda reads pixels through this pointer into Logos, without copying the image, so the
    // slots must not change until GenereTrameLogo returns. QImage::pixel gives 0xAARRGGBB: opaque
    // red is 0xFFFF0000.
    const QImage *img = &e.image;
    images[std::size_t(k)] = {img->width(), img->height(),
                              [img](int x, int y) { return std::uint32_t(img->pixel(x, y)); }};
  }
  TrameLogo = GenereTrameLogo(images);
  Memo1->setPlainText(TrameLogo);
}

void TFenLogo::Button9Click() { emit TrameAEnvoyer(TrameLogo); }
