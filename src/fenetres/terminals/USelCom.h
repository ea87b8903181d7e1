#pragma once
// Dialogue des réglages d'une voie série : une seule instance, partagée par
// toutes les fenêtres série, qui garde ses valeurs d'un usage au suivant.
#include "DecouvertePorts.h"
#include "GroupesReglages.h"

#include <QDialog>
#include <QGroupBox>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

class TFenSelCom : public QDialog, public GroupesReglages {
  Q_OBJECT
public:
  explicit TFenSelCom(QWidget *parent = nullptr);
  ~TFenSelCom() override;

  // Port déjà ouvert par la fenêtre réglée ; vide pour proposer la liste.
  QString PortOuvert;
  // Port écrit d'avance dans la liste quand elle est proposée (le dernier
  // retenu) ; vide sinon.
  QString PortPropose;

  QLabel *Label1 = nullptr;
  QComboBox *SelPort = nullptr;
  QLabel *lSelPort = nullptr;
  TGroupeRadio *SelVitesse = nullptr;
  TGroupeRadio *SelLong = nullptr;
  TGroupeRadio *SelParite = nullptr;
  TGroupeRadio *SelStop = nullptr;
  QSpinBox *SelVitesseAutre = nullptr; // la vitesse de « Autre »
  TGroupeRadio *SelFlux = nullptr;
  QGroupBox *GroupeCadence = nullptr;
  QSpinBox *SelEntreCar = nullptr;
  QSpinBox *SelFinLigne = nullptr;
  QSpinBox *SelFinTrame = nullptr;
  QGroupBox *GroupeRs485 = nullptr;
  QCheckBox *SelRs485 = nullptr;
  QSpinBox *SelRs485Avant = nullptr;
  QSpinBox *SelRs485Apres = nullptr;
  QCheckBox *SelSansEcho = nullptr;
  QGroupBox *GroupeTimeOuts = nullptr;
  QSpinBox *SelTimeOut = nullptr;
  QSpinBox *SelTimeOutCar = nullptr;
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
  static int Nombre(const QSpinBox *champ) { return Fabrique::Nombre(champ); }

  // Réglages de la ligne et communs, sans le port ; seules les clés que le
  // dialogue tient sont lues ou posées.
  QVariantMap Carte() const;
  void PoseCarte(const QVariantMap &carte);

  // Nom du port choisi ou tapé, jusqu'au premier espace, tel quel : un lien
  // (/dev/serial/by-id/..., celui d'un socat) n'est pas suivi, c'est lui qui
  // retrouve l'adaptateur ; vide sans choix.
  QString PortChoisi() const;

  // Les ports à montrer : ceux de la plate-forme, remplaçables par les tests.
  std::function<QList<PortDecouvert>()> Decouverte;

  // Relève des ports tant que le dialogue est ouvert : la liste suit un
  // adaptateur branché ou retiré.
  QTimer *Releve = nullptr;
  static constexpr int IntervalleReleveMs = 1000;

protected:
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;

private:
  void RemplitPorts();
  void RelevePorts();
  QStringList cheminsListes; // ce que la découverte a donné au dernier remplissage
  // Vrai jusqu'au retour d'exec(), après que le dialogue s'est caché.
  bool EnService = false;
};

extern TFenSelCom *FenSelCom;
