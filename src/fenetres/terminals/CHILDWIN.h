#pragma once
// Fenêtre de suivi d'une voie série : elle possède sa voie de sa création à
// sa fermeture et fait avancer l'automate de la voie à chaque tic de 10 ms.
#include <QByteArray>
#include <QWidget>
#include <cstdint>

class QFrame;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTimer;
class QToolButton;
class TVueTrace;

// États de l'automate, rangés dans Etat de la voie.
namespace EtatSerie {
enum : std::int32_t {
  NonDemarre = 0,
  Demarrage = 1,
  DialogueDemarrage = 2, // le dialogue de départ est ouvert
  Ouverture = 5,
  Configuration = 6,
  DemarrageLigne = 7,
  Repos = 10,
  CaptureLongueur = 11,
  AttenteCarFin = 12,
  CollecteFile = 13,
  Emission = 20,
  EcritureEnCours = 21,
  AppelPilote = 98, // un appel au pilote est en cours : sa boîte peut être ouverte
  OuvertureEnCours = 99
};
} // namespace EtatSerie

class TMDIChild : public QWidget {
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
  QTimer *Timer1 = nullptr;

  int Voie;
  std::int32_t LongEmission = 0;
  bool Reconfigurer = false;
  bool SurCar = false;
  bool SiNonVide = false;
  std::int32_t LongAttend = 10;
  bool AvecChaine = false;
  bool AvecHexa = false;
  bool AvecDebut = false;
  bool AvecFin = false;
  bool AvecCRLF = false;
  bool AvecCRC16 = false;
  bool AvecFFSomme = false;
  bool AvecLRC8 = false;
  std::int32_t ValDebut = 2;
  std::int32_t ValFin = 3;

  void btnEcrireClick();
  void btnReglageClick();
  void BitBtn1Click();
  // Constructeur Imaje (non modal) et générateur de logo (modal).
  void Button1Click();
  void Button2Click();
  void FormShow();
  void FormClose();
  void Timer1Timer();

  // Voie du dialogue partagé vers la fenêtre, et retour.
  void ChargeReglages();
  void AppliqueReglages();

  // Taille de dessin : le cadre MDI la donne à la sous-fenêtre.
  QSize sizeHint() const override { return QSize(978, 500); }

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;

private:
  // Ferme la fenêtre (et son cadre MDI) ; FormClose libère la voie.
  void Ferme();
  void DemarreFenetre();
  void PasRepos();
  void TraceReception(const QString &entete, bool complete);

  bool Montree = false;
  bool Liberee = false;
};
