#pragma once
// Fenêtre de recherche des équipements EtherNet/IP : fille du cadre, non
// modale, pour garder la liste à côté des fenêtres client qu'elle ouvre.
#include "RechercheEnip.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TFenRechercheEnip : public QWidget {
  Q_OBJECT
public:
  explicit TFenRechercheEnip(QWidget *parent = nullptr);

  QGroupBox *GroupeInterfaces = nullptr;
  QList<QCheckBox *> Interfaces; // une case par interface, aucune cochée
  QLineEdit *eCibles = nullptr;
  QCheckBox *cbTcp = nullptr;
  QPushButton *btnRafraichir = nullptr;
  QLabel *lEtat = nullptr;
  QTableWidget *Table = nullptr;
  RechercheEnip Recherche;

  // 44818 ; un autre port pour les essais seulement.
  quint16 PortDestination = PortEnip;
  int EcouteMs = 3000;

  void Rafraichir();

signals:
  // Double-clic sur un équipement : une fenêtre client vers lui.
  void OuvreClient(const QString &adresse, quint16 port);

private:
  void AjouteLigne(int rang);
  void Finie();
  void Etat(const QString &texte, bool erreur = false);
  QList<InterfaceDiffusion> Liste;
  QString DernierIncident;
};
