#pragma once
// Ce que les trois fenêtres terminal ont en commun comme fenêtres : la
// minuterie de 10 ms qui fait avancer leur cœur, l'envoi répété et les
// trames enregistrées, et leur fermeture dans le cadre MDI.
#include <QJsonArray>
#include <QWidget>

class CoeurTerminal;
class QTimer;
class TBarreEnvois;

class TFenetreTerminal : public QWidget {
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
  virtual QString TexteEnvoi() const = 0;
  virtual void FixeTexteEnvoi(const QString &texte) = 0;
  virtual void EnvoieEdition() = 0;
  // Aucun échange n'attend : un envoi répété peut partir.
  virtual bool EnvoiLibre() const = 0;

  // Les trames enregistrées, pour le fichier de session.
  QJsonArray TramesEnSession() const;
  // Faux, sans rien changer, quand le tableau n'est pas une liste valable.
  bool TramesDeSession(const QJsonArray &trames);

protected:
  // La minuterie est créée arrêtée : chaque fenêtre la démarre, construite.
  explicit TFenetreTerminal(QWidget *parent);
  void closeEvent(QCloseEvent *e) override;
  // Ferme la fenêtre, et son cadre MDI quand elle en a un.
  void Ferme();
  // Réglages acceptés : l'envoi répété s'arrête.
  void ReglagesChanges();

private:
  void Tic();
};
