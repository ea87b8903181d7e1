#pragma once
// Fenêtre de suivi d'une voie série : elle possède sa voie de sa création à
// sa fermeture et fait avancer l'automate de la voie à chaque tic de 10 ms.
#include "AutomateSerie.h"
#include "FenetreTerminal.h"

class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QSpinBox;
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
  // Sous la trace : lignes de modem, BREAK, envoi d'un fichier.
  QFrame *BarreLigne = nullptr;
  QCheckBox *SelDTR = nullptr;
  QCheckBox *SelRTS = nullptr;
  QPushButton *btnBreak = nullptr;
  QSpinBox *SelDureeBreak = nullptr;
  QLabel *lCTS = nullptr;
  QLabel *lDSR = nullptr;
  QLabel *lDCD = nullptr;
  QLabel *lRI = nullptr;
  QLabel *lLignes = nullptr; // « non disponibles » sur un port sans lignes
  QCheckBox *SelTracerLignes = nullptr;
  QPushButton *btnFichier = nullptr;
  QProgressBar *ProgresFichier = nullptr;
  QPushButton *btnArretFichier = nullptr;
  QCheckBox *SelTraceMorceaux = nullptr;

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
  void btnBreakClick();
  void btnFichierClick();
  // Le fichier choisi part (les tests passent ici sans le dialogue).
  bool EnvoieFichier(const QString &chemin);
  void LigneCommandee(CommandeLigne c);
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

  void MontreLigne();
  bool Montree = false;
  bool Liberee = false;
};
