#pragma once
// La barre des envois d'une fenêtre terminal : l'envoi répété (période,
// compte des envois) et les trames enregistrées (un clic ou F1..F12 les
// envoie). Une seule barre pour les trois fenêtres ; elle ne connaît d'elles
// que le texte à envoyer, et leur dit par signal ce qu'elle demande.
#include "Repetition.h"
#include "TramesEnregistrees.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QSpinBox;
class QToolBar;
class QToolButton;

// Ce que la barre lit de sa fenêtre : le texte de l'édition d'envoi, qu'une
// trame enregistrée garde.
class SourceEnvois {
public:
  virtual QString TexteEnvoi() const = 0;

protected:
  ~SourceEnvois() = default;
};

class TBarreEnvois : public QWidget {
  Q_OBJECT
public:
  // raccourcis : le widget où F1..F12 envoient les trames (la fenêtre).
  // deuxLignes : la répétition au-dessus des trames, pour loger la barre
  // dans un panneau haut de deux boutons.
  TBarreEnvois(const SourceEnvois &source, QWidget *raccourcis, QWidget *parent,
               bool deuxLignes = false);

  QCheckBox *SelRepeter = nullptr;
  QSpinBox *SelPeriode = nullptr;
  QLabel *lEnvoyes = nullptr;
  // Les périodes passées sans envoi ; cachée tant qu'il n'y en a pas.
  QLabel *lManquees = nullptr;
  QToolButton *btnAjoute = nullptr;
  QToolButton *btnTrames = nullptr;
  // Réponses automatiques et séquences : leurs dialogues, à côté des trames.
  QToolButton *btnAutomatismes = nullptr;
  QAction *actReponses = nullptr;
  QAction *actSequences = nullptr;
  QToolBar *BarreTrames = nullptr;

  ListeTrames Trames;

  // Après chaque tic : le compte et la case suivent la répétition du cœur
  // (une boîte ou des réglages changés l'arrêtent sans passer par la case).
  void Actualise(const RepetitionEnvoi &r);
  // La période de répétition, en millisecondes.
  int Periode() const;
  void PosePeriode(int ms);
  // Les boutons suivent la liste.
  void Reconstruit();

  // Ce que les menus font ; une erreur est montrée, rien n'est changé.
  bool AjouteTrame(const QString &nom);
  bool Renomme(int index, const QString &nom);
  bool Supprime(int index);
  bool Deplace(int de, int vers);
  bool Exporte(const QString &chemin);
  bool Importe(const QString &chemin);
  // Demande l'envoi de la trame, comme par le bouton d'envoi.
  void EnvoieTrame(int index);

signals:
  // Ce texte dans l'édition, envoyé comme par le bouton. La fenêtre peut
  // disparaître pendant l'envoi (une boîte) : rien n'est fait après.
  void EnvoiDemande(const QString &texte);
  // La case « Répéter » : démarrer à cette période, ou arrêter.
  void RepetitionDemandee(bool oui, int periodeMs);
  // Le dialogue des réponses automatiques, ou celui des séquences.
  void ReponsesDemandees();
  void SequencesDemandees();

private:
  void Repeter(bool oui);
  void MenuTrame(const QPoint &ou);
  void DemandeAjout();
  void DemandeExport();
  void DemandeImport();
  const SourceEnvois &source;
  quint64 envoyesAffiches = ~quint64(0);
  quint64 manqueesAffichees = ~quint64(0);
};
