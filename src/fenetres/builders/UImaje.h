#pragma once
// Fenêtre outil de composition d'un message Imaje, recalculé à chaque changement.
#include "Composants.h"
#include "UImajeCalcul.h"

#include <QWidget>

class TFenImaje : public QWidget {
  Q_OBJECT
public:
  explicit TFenImaje(QWidget *parent = nullptr);
  ~TFenImaje() override;

  QGroupBox *GroupBox1 = nullptr; // "Envoi d'un message compet hors bibliothèque"
  // En-tête
  QSpinBox *seIdentifiant = nullptr;
  QLabel *lIdentifiant = nullptr;
  QLabel *lLongueur = nullptr;
  QSpinBox *seTete = nullptr;
  QLabel *lTete = nullptr;
  QLabel *lStr = nullptr;
  TGroupeRadio *cPostD = nullptr;
  // Chaque bloc a sa case de présence dans le titre de son groupe.
  TGroupeCoche *GroupBox2 = nullptr; // "Paramètres généraux"
  QCheckBox *cGeneraux = nullptr;
  QCheckBox *genB7 = nullptr;
  QCheckBox *genB6 = nullptr;
  QCheckBox *genB5 = nullptr;
  QCheckBox *genB4 = nullptr;
  QCheckBox *genB3 = nullptr;
  QCheckBox *genB2 = nullptr;
  QCheckBox *genB1 = nullptr;
  QCheckBox *genB0 = nullptr;
  QSpinBox *seGenO2 = nullptr;
  QSpinBox *seGenO3 = nullptr;
  QSpinBox *seGenO4 = nullptr;
  QSpinBox *seGenO5 = nullptr;
  QSpinBox *seGenO7 = nullptr;
  QSpinBox *seGenO9 = nullptr;
  QSpinBox *seGenO11 = nullptr;
  QSpinBox *seGenO13 = nullptr;
  QLabel *lO1 = nullptr;
  QLabel *lO2 = nullptr;
  QLabel *lO3 = nullptr;
  QLabel *lO4 = nullptr;
  QLabel *lO5 = nullptr;
  QLabel *lO7 = nullptr;
  QLabel *lO9 = nullptr;
  QLabel *lO11 = nullptr;
  QLabel *lO13 = nullptr;
  // Compteur 1
  TGroupeCoche *GroupBox3 = nullptr;
  QCheckBox *cCompteur1 = nullptr;
  QSpinBox *seCO1 = nullptr;
  QCheckBox *cCO1_4 = nullptr;
  QCheckBox *cCO1_5 = nullptr;
  QCheckBox *cCO1_6 = nullptr;
  QCheckBox *cCO1_7 = nullptr;
  QCheckBox *cCO2 = nullptr;
  QSpinBox *seCO3 = nullptr;
  QSpinBox *seCO4 = nullptr;
  QSpinBox *seCO5 = nullptr;
  QSpinBox *seCO6 = nullptr;
  QLabel *lCO1 = nullptr;
  QLabel *lCO2 = nullptr;
  QLabel *lCO3 = nullptr;
  QLabel *lCO4 = nullptr;
  QLabel *lCO5 = nullptr;
  QLabel *lCO6 = nullptr;
  // Code horaire
  TGroupeCoche *GroupBox4 = nullptr;
  QCheckBox *cHor = nullptr;
  QSpinBox *seH1 = nullptr;
  QSpinBox *seH2 = nullptr;
  QSpinBox *seH3 = nullptr;
  QSpinBox *seH4 = nullptr;
  TGroupeRadio *gH5 = nullptr;
  QLabel *lH1 = nullptr;
  QLabel *lH3 = nullptr;
  QLabel *lH5 = nullptr;
  // Texte et trame
  QLineEdit *eTexte = nullptr;
  TTexteTrame *lMessage = nullptr;
  QPushButton *Button1 = nullptr;

  void FormShow();
  void seTeteChange();
  void CalculeMessage();
  void Button1Click();

  ChampsImaje LitChamps() const;

signals:
  // "Envoyer" : le cadre la remet à la fenêtre série active.
  void TrameAEnvoyer(const QString &texte);

protected:
  void showEvent(QShowEvent *e) override;
};

extern TFenImaje *FenImaje;
