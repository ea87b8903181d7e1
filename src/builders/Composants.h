#pragma once
// Fabrique des composants des constructeurs : chaque composant porte son nom
// de membre en objectName, et tout texte venu de l'utilisateur s'affiche
// comme texte, jamais comme balisage.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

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
