#pragma once
// Dialogue des réglages d'une voie série : une seule instance, partagée par
// toutes les fenêtres série, qui garde ses valeurs d'un usage au suivant.
#include <QDialog>
#include <QGroupBox>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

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

private:
  QStringList items;
  QButtonGroup *groupe = nullptr;
  QGridLayout *grille = nullptr;
};

// Ce que le système sait d'un port série trouvé sur la machine.
struct PortDecouvert {
  QString chemin; // /dev/ttyUSB0
  QString description;
  QString fabricant;
  bool avecIds = false;
  quint16 vid = 0;
  quint16 pid = 0;
};

class TFenSelCom : public QDialog {
  Q_OBJECT
public:
  explicit TFenSelCom(QWidget *parent = nullptr);
  ~TFenSelCom() override;

  // Port déjà ouvert par la fenêtre réglée ; vide pour proposer la liste.
  QString PortOuvert;

  QLabel *Label1 = nullptr;
  QComboBox *SelPort = nullptr;
  QLabel *lSelPort = nullptr;
  TGroupeRadio *SelVitesse = nullptr;
  TGroupeRadio *SelLong = nullptr;
  TGroupeRadio *SelParite = nullptr;
  TGroupeRadio *SelStop = nullptr;
  QGroupBox *GroupeTimeOuts = nullptr;
  QSpinBox *SelTimeOut = nullptr;
  QSpinBox *SelTimeOutCar = nullptr;
  QGroupBox *GroupeCapture = nullptr;
  QRadioButton *SelSurLong = nullptr;
  QRadioButton *SelSurCar = nullptr;
  QSpinBox *SelLongAttend = nullptr;
  TGroupeRadio *SelCarFin = nullptr;
  QSpinBox *SelValCarFin = nullptr;
  QCheckBox *SelSiNonVide = nullptr;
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
  QPushButton *BitBtn1 = nullptr;
  QPushButton *BitBtn2 = nullptr;

  // Prépare la partie port ; appelé à chaque affichage.
  void FormShow();

  // Montre le dialogue en modal pour une fenêtre ; -1 s'il sert déjà.
  int Execute();
  // Le dialogue ne sert aucune fenêtre : une autre peut le montrer.
  bool Disponible() const { return !EnService && !isVisible(); }

  // Valeur d'un champ numérique telle que le texte la donne : un texte qui
  // n'est pas un entier vaut la borne basse (0 pour un champ sans bornes).
  static int Nombre(const QSpinBox *champ);

  // Nom du port choisi ou tapé, jusqu'au premier espace, lien suivi jusqu'au
  // périphérique ; vide sans choix.
  QString PortChoisi() const;

  // Remplaçables par les tests : les ports que la machine déclare et le
  // fichier qui nomme la console active.
  std::function<QList<PortDecouvert>()> Decouverte;
  QString FichierConsole = QStringLiteral("/sys/class/tty/console/active");

protected:
  void showEvent(QShowEvent *e) override;

private:
  void RemplitPorts();
  // Vrai jusqu'au retour d'exec(), après que le dialogue s'est caché.
  bool EnService = false;
};

// Les ports de QSerialPortInfo, par leur chemin de périphérique.
QList<PortDecouvert> PortsDeLaMachine();
// Périphériques de la console active (/dev/ttyS0...), chemins canoniques.
QStringList ConsolesActives(const QString &fichier);

extern TFenSelCom *FenSelCom;
