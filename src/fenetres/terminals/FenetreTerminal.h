#pragma once
// Ce que les trois fenêtres terminal ont en commun comme fenêtres : la
// minuterie de 10 ms qui fait avancer leur cœur, et leur fermeture dans le
// cadre MDI.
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

protected:
  // La minuterie est créée arrêtée : chaque fenêtre la démarre, construite.
  explicit TFenetreTerminal(QWidget *parent);
  void closeEvent(QCloseEvent *e) override;
  // Ferme la fenêtre, et son cadre MDI quand elle en a un.
  void Ferme();
};
