#pragma once
// Dialogue de composition d'une requête Markem ; calcul sur demande seulement.
#include "Composants.h"
#include "ResultatTrame.h"
#include "UMarkemImajeCalcul.h"

#include <QDialog>

class TFenMarkem : public QDialog {
  Q_OBJECT
public:
  explicit TFenMarkem(QWidget *parent = nullptr);
  ~TFenMarkem() override;

  // Entete
  QGroupBox *GroupBox1 = nullptr;
  QLabel *eEntDebut = nullptr;
  QSpinBox *eEntNum = nullptr;
  QLabel *eEntNumero = nullptr;
  QLabel *eEntCode = nullptr;
  QLabel *eEntLongL = nullptr;
  QLabel *eEntLongH = nullptr;
  QLabel *eEntCHK = nullptr;
  QRadioButton *eEntCodeAB = nullptr;
  QRadioButton *eEntCodeC5 = nullptr;
  QRadioButton *eEntCodeAA = nullptr;
  QRadioButton *eEntCodeC4 = nullptr;
  QPushButton *BitBtn1 = nullptr;
  QPushButton *BitBtn2 = nullptr;
  // Trame : en-tête, puis données et CRC
  QLineEdit *eTrame = nullptr;
  QLineEdit *eTrame2 = nullptr;
  // Données commues sélection message
  QLineEdit *eSelNom = nullptr;
  // Zone des données variables
  QCheckBox *eDataCmd7 = nullptr;
  QCheckBox *eDataCmd6 = nullptr;
  QCheckBox *eDataCmd5 = nullptr;
  QCheckBox *eDataCmd4 = nullptr;
  QCheckBox *eDataCmd3 = nullptr;
  QCheckBox *eDataCmd2 = nullptr;
  QCheckBox *eDataCmd1 = nullptr;
  QCheckBox *eDataCmd0 = nullptr;
  QLabel *eDataCmd = nullptr;
  QSpinBox *eDataAlloc = nullptr;
  QLabel *eDataAll = nullptr;
  QSpinBox *eDataNombre = nullptr;
  QLabel *eDataNum = nullptr;
  QSpinBox *eDataNum1 = nullptr;
  QSpinBox *eDataNum2 = nullptr;
  QSpinBox *eDataNum3 = nullptr;
  QSpinBox *eDataNum4 = nullptr;
  QLineEdit *eDataTexte1 = nullptr;
  QLineEdit *eDataTexte2 = nullptr;
  QLineEdit *eDataTexte3 = nullptr;
  QLineEdit *eDataTexte4 = nullptr;

  void BitBtn1Click();
  void BitBtn2Click();
  // Rend faux (après la boîte d'erreur) quand rien n'a pu être composé.
  bool CalculeTrame();
  void CalculeEntete();

  ChampsMarkem LitChamps() const;
  // eTrame puis eTrame2.
  ResultatTrame Resultat() const;
};

extern TFenMarkem *FenMarkem;
