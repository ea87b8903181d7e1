#pragma once
// Ce que les trois fenêtres terminal ont en commun comme fenêtres : la
// minuterie de 10 ms qui fait avancer leur cœur, et leur fermeture dans le
// cadre MDI.
#include "Session.h"

#include <QWidget>

class QTimer;

class TFenetreTerminal : public QWidget {
  Q_OBJECT
public:
  QTimer *Timer1 = nullptr;

  // Un tic de la minuterie.
  virtual void Timer1Timer() = 0;
  // La fenêtre se ferme : elle rend ce qu'elle tient.
  virtual void FormClose() = 0;

  // --- Session ---
  virtual SorteFenetre Sorte() const = 0;
  // Ce qu'une session garde de la fenêtre : sorte, réglages, place dans le
  // cadre, texte d'envoi, trames. Faux tant que ses réglages n'ont pas été
  // acceptés (rien à rouvrir).
  bool EtatSession(FenetreSession &f) const;
  // Fenêtre neuve, pas encore démarrée : réglages posés, elle démarre sans
  // son dialogue de départ. La place dans le cadre est au cadre.
  void RestaureSession(const FenetreSession &f);
  // Trames enregistrées et période de répétition : la barre des trames les
  // remplit et les reprend ; rien par défaut.
  virtual void EtatBarreTrames(FenetreSession &) const {}
  virtual void PoseBarreTrames(const FenetreSession &) {}

protected:
  // La minuterie est créée arrêtée : chaque fenêtre la démarre, construite.
  explicit TFenetreTerminal(QWidget *parent);
  void closeEvent(QCloseEvent *e) override;
  // Ferme la fenêtre, et son cadre MDI quand elle en a un.
  void Ferme();
  // Réglages de la fenêtre en marche ; faux avant leur acceptation.
  virtual bool ReglagesSession(QVariantMap &reglages) const = 0;
  virtual void DemarreAvec(const QVariantMap &reglages) = 0;
  virtual QString TexteEnvoi() const = 0;
  virtual void PoseTexteEnvoi(const QString &texte) = 0;
};
