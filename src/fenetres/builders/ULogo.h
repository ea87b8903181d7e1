#pragma once
// Dialogue de génération de la trame de logo à partir de huit images.
#include "Composants.h"
#include "ULogoCalcul.h"

#include <QDialog>
#include <QFileDialog>
#include <QImage>

// Texte de la dernière génération : c'est lui qui part, pas le contenu de Memo1.
extern QString TrameLogo;

class TFenLogo : public QDialog {
  Q_OBJECT
public:
  explicit TFenLogo(QWidget *parent = nullptr);
  ~TFenLogo() override;

  // Ce que tient un emplacement : une icône s'affiche mais compte pour vide.
  enum class Sorte { Vide, Bitmap, Icone };
  struct Emplacement {
    Sorte sorte = Sorte::Vide;
    QImage image;
  };

  std::array<QPushButton *, NombreLogos> Boutons{}; // Button1 à Button8
  std::array<QLabel *, NombreLogos> Images{};       // imgLogo1 à imgLogo8
  QPushButton *btnGenerer = nullptr;
  QPushButton *Button9 = nullptr;
  QPlainTextEdit *Memo1 = nullptr;
  QFileDialog *Ouvrir = nullptr;

  // Bouton "Logo N..." : le dialogue d'ouverture, puis le chargement.
  void ButtonClick(int numero);
  // Charge un fichier dans l'emplacement numero (1 à 8) ; en cas d'échec la
  // boîte d'erreur, et l'emplacement garde son image.
  bool ChargeLogo(int numero, const QString &fichier);
  const Emplacement &Logo(int numero) const { return Logos[std::size_t(numero - 1)]; }

  void btnGenererClick();
  void Button9Click();

signals:
  // "Envoyer" : le cadre la remet à la fenêtre série active.
  void TrameAEnvoyer(const QString &texte);

private:
  void MontreLogo(int numero);
  std::array<Emplacement, NombreLogos> Logos;
};

extern TFenLogo *FenLogo;
