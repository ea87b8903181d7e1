#pragma once
// Composants communs aux dialogues, aux fenêtres terminal et aux
// constructeurs : une seule fabrique et un seul groupe radio. Chaque
// composant porte son nom de membre en objectName, et tout texte venu de
// l'utilisateur s'affiche comme texte, jamais comme balisage.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>

class QGridLayout;

namespace Fabrique {
QLabel *Libelle(QWidget *parent, const QString &texte);
// Étiquette de valeur (texte calculé ou fixe), sélectionnable.
QLabel *Valeur(QWidget *parent, const char *nom, const QString &texte);
// Étiquette d'erreur ou d'alerte : en rouge, sur plusieurs lignes s'il le faut.
QLabel *Alerte(QWidget *parent, const char *nom);
QLineEdit *Edition(QWidget *parent, const char *nom, const QString &texte);
QSpinBox *Champ(QWidget *parent, const char *nom, int min, int max, int valeur);
QCheckBox *Case(QWidget *parent, const char *nom, const QString &texte, bool cochee = false);
QRadioButton *Radio(QWidget *parent, const char *nom, const QString &texte);
QPushButton *Bouton(QWidget *parent, const char *nom, const QString &texte);
// Valeur d'un champ telle que son texte la donne : un texte qui n'est pas un
// entier vaut la borne basse (0 pour un champ sans bornes).
int Nombre(const QSpinBox *champ);
// Place la fenêtre au centre de l'écran (et non de son parent), tout entière
// dessus avec sa barre de titre : plus grande que l'écran, elle est réduite
// autant que sa taille minimale le permet, et son coin haut gauche reste visible.
void CentreSurEcran(QWidget *fenetre);
// Dossier où s'ouvrent les dialogues de fichiers : les documents de
// l'utilisateur sous Windows (le dossier courant y est celui du programme),
// le dossier courant ailleurs (chaîne vide).
QString DossierDepart();
// Un nom donné sans suffixe prend celui du format choisi (sans point).
QString AvecSuffixe(const QString &chemin, const QString &suffixe);
// Demande un texte sur une ligne (QInputDialog) ; la boîte est assez large
// pour que sa barre de titre montre le titre entier.
QString DemandeTexte(QWidget *parent, const QString &titre, const QString &libelle,
                     const QString &texte, bool *ok);
} // namespace Fabrique

// Groupe de boutons radio à choix par position, comme une liste d'items :
// en colonne de haut en bas, ou sur une ligne poussée à gauche.
class TGroupeRadio : public QGroupBox {
  Q_OBJECT
public:
  TGroupeRadio(QWidget *parent, const char *nom, const QString &titre, const QStringList &items,
               Qt::Orientation sens = Qt::Vertical);
  QStringList Items() const { return items; }
  // -1 quand rien n'est choisi.
  int ItemIndex() const;
  // Une position hors des items ne change rien.
  void FixeItemIndex(int index);
  QString TexteChoisi() const;
  QRadioButton *Bouton(int index) const;
  QGridLayout *Grille() const { return grille; }
  // Lignes serrées, pour un dialogue compact ; chaque bouton garde la
  // hauteur que sa police demande.
  void Serre();

signals:
  // Un autre bouton vient d'être choisi (par l'utilisateur ou par le code).
  void Click();

private:
  void AjusteTabulation();
  QStringList items;
  QButtonGroup *groupe = nullptr;
  QGridLayout *grille = nullptr;
};

// Texte de trame en lecture seule, coupé n'importe où : une trame n'a pas d'espaces.
class TTexteTrame : public QPlainTextEdit {
  Q_OBJECT
public:
  TTexteTrame(QWidget *parent, const char *nom);
  QString text() const { return toPlainText(); }
  void setText(const QString &texte) { setPlainText(texte); }
};

// Groupe dont le titre est une case à cocher. La case ne désactive pas le
// contenu (contrairement à un QGroupBox cochable) : elle dit seulement si le
// bloc entre dans la trame.
class TGroupeCoche : public QGroupBox {
  Q_OBJECT
public:
  TGroupeCoche(QWidget *parent, const char *nomCase, const QString &titre);
  QCheckBox *Coche;

protected:
  void resizeEvent(QResizeEvent *e) override;
  void changeEvent(QEvent *e) override;

private:
  void Place();
};
