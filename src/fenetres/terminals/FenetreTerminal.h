#pragma once
// Ce que les trois fenêtres terminal ont en commun comme fenêtres : la
// minuterie de 10 ms qui fait avancer leur cœur, l'envoi répété et les
// trames enregistrées, les dialogues des automatismes, et leur fermeture
// dans le cadre MDI.
#include "BarreEnvois.h"
#include "Session.h"

#include <QPointer>
#include <QWidget>

class CoeurTerminal;
class QTimer;
struct RapportSequence;
class TFenRapport;
class TFenReponses;
class TFenSequence;

class TFenetreTerminal : public QWidget, public SourceEnvois {
  Q_OBJECT
public:
  QTimer *Timer1 = nullptr;
  // Envoi répété et trames enregistrées, sous la barre du haut.
  TBarreEnvois *Envois = nullptr;

  // Un tic de la minuterie.
  virtual void Timer1Timer() = 0;
  // La fenêtre se ferme : elle rend ce qu'elle tient.
  virtual void FormClose() = 0;

  // Le cœur de la fenêtre, pour ce que les trois font de même.
  virtual CoeurTerminal &Commun() = 0;
  // Le texte de l'édition d'envoi, et son envoi par le bouton.
  QString TexteEnvoi() const override = 0;
  virtual void PoseTexteEnvoi(const QString &texte) = 0;
  virtual void EnvoieEdition() = 0;
  // Aucun échange n'attend : un envoi répété peut partir.
  virtual bool EnvoiLibre() const = 0;

  // --- Automatismes ---
  // Leurs dialogues, non modaux et un de chaque par fenêtre : le tic et les
  // réceptions continuent derrière eux. Ouverts par la barre des envois.
  TFenReponses *OuvreReponses();
  TFenSequence *OuvreSequences();
  // Le rapport d'une séquence finie, dans sa fenêtre (la même, reprise).
  TFenRapport *MontreRapport(const RapportSequence &r);

  // --- Session ---
  virtual SorteFenetre Sorte() const = 0;
  // Ce qu'une session garde de la fenêtre : sorte, réglages, place dans le
  // cadre, texte d'envoi, trames. Faux tant que ses réglages n'ont pas été
  // acceptés (rien à rouvrir).
  bool EtatSession(FenetreSession &f) const;
  // Fenêtre neuve, pas encore démarrée : réglages posés, elle démarre sans
  // son dialogue de départ. La place dans le cadre est au cadre.
  void RestaureSession(const FenetreSession &f);
  // Trames enregistrées et période de répétition : la barre des envois les
  // donne et les reprend (une session ne démarre jamais de répétition).
  void EtatBarreTrames(FenetreSession &f) const;
  void PoseBarreTrames(const FenetreSession &f);

protected:
  // La minuterie est créée arrêtée : chaque fenêtre la démarre, construite.
  explicit TFenetreTerminal(QWidget *parent);
  void closeEvent(QCloseEvent *e) override;
  // La barre des envois, posée par la fenêtre dans son panneau et reliée à
  // son cœur.
  TBarreEnvois *CreeEnvois(QWidget *parent, bool deuxLignes);
  // Ferme la fenêtre, et son cadre MDI quand elle en a un.
  void Ferme();
  // Réglages acceptés : l'envoi répété s'arrête.
  void ReglagesChanges();
  // Réglages de la fenêtre en marche ; faux avant leur acceptation.
  virtual bool ReglagesSession(QVariantMap &reglages) const = 0;
  virtual void DemarreAvec(const QVariantMap &reglages) = 0;

private:
  void Tic();
  // Une fois le cœur construit : son rapport de séquence vient ici.
  void BrancheRapport();
  bool rapportBranche = false;
  QPointer<TFenReponses> fenReponses;
  QPointer<TFenSequence> fenSequence;
  QPointer<TFenRapport> fenRapport;
};
