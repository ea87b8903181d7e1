#pragma once
// Fabrique des composants des constructeurs : chaque composant porte son nom
// de membre en objectName, et tout texte venu de l'utilisateur s'affiche
// comme texte, jamais comme balisage.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

// Ce qu'un dialogue constructeur remet à la fenêtre qui l'a montré : la trame
// en notation, telle que ses éditions la montrent (l'utilisateur a pu la retoucher).
struct ResultatTrame {
  QString entete;
  QString suite;
  QString Texte() const { return entete + suite; }
};

namespace Composants {
QLabel *Libelle(QWidget *parent, const QString &texte);
// Étiquette de valeur (texte calculé ou fixe), sélectionnable.
QLabel *Valeur(QWidget *parent, const char *nom, const QString &texte);
QLineEdit *Edition(QWidget *parent, const char *nom, const QString &texte);
QSpinBox *Spin(QWidget *parent, const char *nom, int min, int max, int valeur);
QCheckBox *Case(QWidget *parent, const char *nom, const QString &texte, bool cochee = false);
QPushButton *Bouton(QWidget *parent, const char *nom, const QString &texte);
// Place la fenêtre au centre de l'écran (et non de son parent).
void CentreSurEcran(QWidget *fenetre);
} // namespace Composants

// Groupe de boutons radio dont un seul est choisi, repéré par son rang.
class TRadioGroup : public QGroupBox {
  Q_OBJECT
public:
  TRadioGroup(QWidget *parent, const char *nom, const QString &titre, const QStringList &items,
              Qt::Orientation sens = Qt::Vertical);
  int ItemIndex() const;
  void setItemIndex(int rang);
  QRadioButton *Item(int rang) const;

signals:
  // Un autre bouton vient d'être choisi (par l'utilisateur ou par le code).
  void Click();

private:
  QButtonGroup *Boutons;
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
