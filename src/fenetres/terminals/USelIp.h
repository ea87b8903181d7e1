#pragma once
// Dialogue des réglages des fenêtres TCP, client comme serveur : une seule
// instance pour toute l'exécution, qui garde ce qu'elle a tenu en dernier.
#include "CoeurTcp.h"
#include "GroupesReglages.h"

#include <QDialog>
#include <QVariantMap>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TFenSelIp : public QDialog, public GroupesReglages {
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
  QCheckBox *SelReconnexion = nullptr; // client seulement
  // UDP seulement : l'extrémité locale de la socket.
  QGroupBox *GroupeLocal = nullptr;
  QSpinBox *SelPortLocal = nullptr;
  QLineEdit *SelAdresseLocale = nullptr; // vide : toutes les adresses
  QGroupBox *GroupeTimeOuts = nullptr;
  QSpinBox *SelTimeOut = nullptr;
  QPushButton *BitBtn1 = nullptr; // OK
  QPushButton *BitBtn2 = nullptr; // Annuler

  // Montre le dialogue en modal pour une fenêtre. Il sert une fenêtre à la
  // fois : tant qu'il sert, Occupe() est vrai, jusqu'à la sortie de sa boucle
  // modale (il est déjà caché quand elle finit).
  int Montre();
  bool Occupe() const { return EnUsage; }

  // L'adresse distante pour le client ; cache l'extrémité locale.
  void MontreAdresse(bool visible);
  // Après MontreAdresse : la forme de la fenêtre UDP (destination et
  // extrémité locale, sans reconnexion).
  void MontreUdp();
  // Dialogue vers réglages, et retour ; l'adresse reste à chaque fenêtre
  // (le serveur n'y touche pas), le time-out et le caractère de fin ne sont
  // jamais lus.
  void LitReglages(CoeurTcp &c) const;
  void EcritReglages(const CoeurTcp &c);
  // Port, adresse (client et UDP), extrémité locale (UDP) et communs vers la table clé / valeur
  // et retour ; une clé absente laisse le contrôle tel quel.
  QVariantMap Carte(SorteFenetre sorte) const;
  void PoseCarte(const QVariantMap &carte);

  // Une adresse pointée tapée ou collée dans la case depuis (0 à 3) : ses
  // parties remplissent cette case et les suivantes.
  void RepartitAdresse(int depuis, const QString &texte);

private:
  QSpinBox *CaseIp(int i) const;
  bool EnUsage = false;
};

extern TFenSelIp *FenSelIp;
