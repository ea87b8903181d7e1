#pragma once
// La barre des envois d'une fenêtre terminal : l'envoi répété (période,
// compte des envois) et les trames enregistrées (un clic ou F1..F12 les
// envoie). Une seule barre pour les trois fenêtres ; ce qu'elle fait passe
// par la fenêtre et son cœur.
#include "TramesEnregistrees.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QSpinBox;
class QToolBar;
class QToolButton;
class TFenetreTerminal;

class TBarreEnvois : public QWidget {
  Q_OBJECT
public:
  // deuxLignes : la répétition au-dessus des trames, pour loger la barre
  // dans un panneau haut de deux boutons.
  TBarreEnvois(TFenetreTerminal &fenetre, QWidget *parent, bool deuxLignes = false);

  QCheckBox *SelRepeter = nullptr;
  QSpinBox *SelPeriode = nullptr;
  QLabel *lEnvoyes = nullptr;
  QToolButton *btnAjoute = nullptr;
  QToolButton *btnTrames = nullptr;
  QToolBar *BarreTrames = nullptr;

  ListeTrames Trames;

  // Après chaque tic : le compte et la case suivent le cœur (une boîte ou
  // des réglages changés arrêtent la répétition sans passer par la case).
  void Actualise();
  // Les boutons suivent la liste.
  void Reconstruit();

  // Ce que les menus font ; une erreur est montrée, rien n'est changé.
  bool AjouteTrame(const QString &nom);
  bool Renomme(int index, const QString &nom);
  bool Supprime(int index);
  bool Deplace(int de, int vers);
  bool Exporte(const QString &chemin);
  bool Importe(const QString &chemin);
  // Met la trame dans l'édition et l'envoie comme le bouton d'envoi.
  void EnvoieTrame(int index);

private:
  void Repeter(bool oui);
  void MenuTrame(const QPoint &ou);
  void DemandeAjout();
  void DemandeExport();
  void DemandeImport();
  TFenetreTerminal &fenetre;
  quint64 envoyesAffiches = ~quint64(0);
};
