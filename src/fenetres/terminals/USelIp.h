#pragma once
// Dialogue des réglages des fenêtres TCP, client comme serveur : une seule
// instance pour toute l'exécution, qui garde ce qu'elle a tenu en dernier.
#include "Trame.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// Réglages qu'une fenêtre TCP garde pour elle ; le dialogue les édite.
// Les valeurs par défaut sont celles d'une fenêtre qui vient d'être créée.
struct ReglagesIp {
  bool SurCar = false; // seulement porté vers le dialogue et retour
  int LongAttend = 10; // idem
  bool AvecChaine = false;
  bool AvecHexa = false;
  bool AvecDebut = false;
  bool AvecFin = false;
  bool AvecCRLF = false;
  bool AvecCRC16 = false;
  bool AvecFFSomme = false;
  bool AvecLRC8 = false;
  int ValDebut = 2;
  int ValFin = 3;
  int Port = 0;

  Trailers TrailersChoisis() const;
};

class TFenSelIp : public QDialog {
  Q_OBJECT
public:
  explicit TFenSelIp(QWidget *parent = nullptr);
  ~TFenSelIp() override;

  QLabel *lAdresse = nullptr;
  QSpinBox *SelIP1 = nullptr;
  QSpinBox *SelIP2 = nullptr;
  QSpinBox *SelIP3 = nullptr;
  QSpinBox *SelIP4 = nullptr;
  QSpinBox *SelPort = nullptr;
  QGroupBox *GroupeTimeOuts = nullptr;
  QSpinBox *SelTimeOut = nullptr;
  QGroupBox *GroupeCapture = nullptr;
  QRadioButton *SelSurLong = nullptr;
  QRadioButton *SelSurCar = nullptr;
  QSpinBox *SelLongAttend = nullptr;
  QGroupBox *SelCarFin = nullptr; // groupe radio "CR", "LF", "Autre :"
  QButtonGroup *ItemsCarFin = nullptr;
  QSpinBox *SelValCarFin = nullptr;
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
  QPushButton *BitBtn1 = nullptr; // OK
  QPushButton *BitBtn2 = nullptr; // Annuler

  // Choix de SelCarFin : 0 CR, 1 LF, 2 Autre.
  int ItemCarFin() const;
  void ChoisitCarFin(int item);

  // Montre le dialogue en modal pour une fenêtre. Il sert une fenêtre à la
  // fois : tant qu'il sert, Occupe() est vrai, jusqu'à la sortie de sa boucle
  // modale (il est déjà caché quand elle finit).
  int Montre();
  bool Occupe() const { return EnUsage; }

  void MontreAdresse(bool visible);
  // Dialogue vers réglages, et retour ; l'adresse reste à chaque fenêtre
  // (le serveur n'y touche pas), le time-out et le caractère de fin ne sont
  // jamais lus.
  void LitReglages(ReglagesIp &r) const;
  void EcritReglages(const ReglagesIp &r);

private:
  bool EnUsage = false;
};

extern TFenSelIp *FenSelIp;
