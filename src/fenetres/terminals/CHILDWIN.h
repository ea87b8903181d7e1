#pragma once
// Fenêtre de suivi d'une voie série : elle possède sa voie de sa création à
// sa fermeture et fait avancer l'automate de la voie à chaque tic de 10 ms.
#include "AutomateSerie.h"
#include "FenetreTerminal.h"

class QFrame;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolButton;
class TVueTrace;

class TMDIChild : public TFenetreTerminal, public IVueSerie {
  Q_OBJECT
public:
  explicit TMDIChild(int voie, QWidget *parent = nullptr);
  ~TMDIChild() override;

  QFrame *Panel1 = nullptr;
  QToolButton *btnReglage = nullptr;
  QToolButton *btnEcrire = nullptr;
  QPushButton *BitBtn1 = nullptr;
  QToolButton *Button1 = nullptr;
  QToolButton *Button2 = nullptr;
  QPlainTextEdit *eEcritText = nullptr;
  QSplitter *Splitter1 = nullptr;
  TVueTrace *Affiche = nullptr;

  int Voie;
  // L'automate de la voie, ses réglages et sa trace.
  AutomateSerie *Coeur = nullptr;

  void btnEcrireClick();
  void btnReglageClick();
  void BitBtn1Click();
  // Constructeur Imaje (non modal) et générateur de logo (modal).
  void Button1Click();
  void Button2Click();
  void FormShow();
  void FormClose() override;
  void Timer1Timer() override;

  // Voie du dialogue partagé vers la fenêtre, et retour.
  void ChargeReglages();
  void AppliqueReglages();
  // Réglages acceptés : retenus pour la prochaine fenêtre série.
  void RetientReglages() const;

  SorteFenetre Sorte() const override { return SorteFenetre::Serie; }

  CoeurTerminal &Commun() override { return *Coeur; }
  void EnvoieEdition() override { btnEcrireClick(); }
  bool EnvoiLibre() const override { return Coeur->Libre(); }

  // Taille de dessin : le cadre MDI la donne à la sous-fenêtre.
  QSize sizeHint() const override { return QSize(978, 500); }

protected:
  void showEvent(QShowEvent *e) override;

private:
  bool ReglagesSession(QVariantMap &reglages) const override;
  void DemarreAvec(const QVariantMap &reglages) override;
  QString TexteEnvoi() const override;
  void PoseTexteEnvoi(const QString &texte) override;
  void Titre();
  ReponseDepart DialogueDepart() override;
  void FermeFenetre() override { Ferme(); }
  void EmissionLibre(bool libre) override;
  void VoieRetrouvee() override;
  void AfficheEntree(const EntreeTerminal &e) override;
  QString NomJournal() const override { return windowTitle(); }

  bool Montree = false;
  bool Liberee = false;
};
