#pragma once
// Ce que les deux dialogues de réglages ont en commun : la fabrique de leurs
// contrôles, le groupe radio, et les groupes "Mode de capture" et "Ecriture"
// qui éditent les réglages communs des fenêtres terminal.
#include "CoeurTerminal.h"

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace Fabrique {
// Chaque contrôle porte son nom de membre en objectName.
QSpinBox *Champ(QWidget *parent, const char *nom, int min, int max, int valeur);
QCheckBox *Case(QWidget *parent, const char *nom, const QString &texte, bool cochee);
QRadioButton *Radio(QWidget *parent, const char *nom, const QString &texte);
// Valeur d'un champ telle que son texte la donne : un texte qui n'est pas un
// entier vaut la borne basse (0 pour un champ sans bornes).
int Nombre(const QSpinBox *champ);
} // namespace Fabrique

// Groupe de boutons radio à choix par position, comme une liste d'items.
class TGroupeRadio : public QGroupBox {
  Q_OBJECT
public:
  TGroupeRadio(const QString &nom, const QString &titre, const QStringList &items, int colonnes,
               QWidget *parent = nullptr);
  QStringList Items() const { return items; }
  // -1 quand rien n'est choisi.
  int ItemIndex() const;
  // Une position hors des items ne change rien.
  void FixeItemIndex(int index);
  QString TexteChoisi() const;
  QRadioButton *Bouton(int index) const;
  QGridLayout *Grille() const { return grille; }
  // Lignes serrées, pour un dialogue de taille fixe.
  void Serre(int hauteur);

private:
  QStringList items;
  QButtonGroup *groupe = nullptr;
  QGridLayout *grille = nullptr;
};

// Les groupes "Mode de capture" et "Ecriture", leurs contrôles, et leur
// lecture vers les réglages communs et retour.
class GroupesReglages {
public:
  enum class Forme {
    Serie, // serré ; SiNonVide et l'affichage dans le groupe de capture
    Ip     // l'affichage sous le groupe de capture, posé par le dialogue
  };
  // Les contrôles sont créés à leur place dans l'ordre du dialogue : c'est
  // l'ordre de tabulation.
  void CreeGroupes(QWidget *dialogue, Forme forme);

  QGroupBox *GroupeCapture = nullptr;
  QRadioButton *SelSurLong = nullptr;
  QRadioButton *SelSurCar = nullptr;
  QSpinBox *SelLongAttend = nullptr;
  TGroupeRadio *SelCarFin = nullptr;
  QSpinBox *SelValCarFin = nullptr;
  QCheckBox *SelSiNonVide = nullptr; // série seulement
  QCheckBox *SelAvecChaine = nullptr;
  QCheckBox *SelAvecHexa = nullptr;
  QGroupBox *GroupeEcriture = nullptr;
  QCheckBox *SelAvecDebut = nullptr;
  QSpinBox *SelValDebut = nullptr;
  QCheckBox *SelAvecFin = nullptr;
  QSpinBox *SelValFin = nullptr;
  QCheckBox *SelAvecCRLF = nullptr;
  QCheckBox *SelAvecCRC16 = nullptr;
  QCheckBox *SelAvecFFSomme = nullptr;
  QCheckBox *SelAvecLRC8 = nullptr;
  // Options de la trace, et le fichier du journal (vide : chemin par défaut).
  QGroupBox *GroupeOptions = nullptr;
  QCheckBox *SelHorodatage = nullptr;
  QCheckBox *SelTempsReponse = nullptr;
  QCheckBox *SelVerifier = nullptr;
  QCheckBox *SelDecoder = nullptr;
  QCheckBox *SelJournal = nullptr;
  QLineEdit *SelFichierJournal = nullptr;

  void Ecrit(const ReglagesTerminal &r);
  void Lit(ReglagesTerminal &r) const;

private:
  int Valeur(const QSpinBox *champ) const;
  Forme forme = Forme::Serie;
};
