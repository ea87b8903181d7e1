#pragma once
// Cadre MDI de l'application, ordre de démarrage, fenêtres à instance unique.
#include "ReglagesFenetres.h"
#include "Session.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QAction;
class TFenetreTerminal;
class QMessageBox;

class TFenPrinc : public QMainWindow {
  Q_OBJECT
public:
  explicit TFenPrinc(QWidget *parent = nullptr);

  QMdiArea *Zone = nullptr;
  QMenuBar *MainMenu1 = nullptr;
  QMenu *Fichier1 = nullptr;
  QAction *OuvrirSession1 = nullptr;
  QAction *EnregistrerSession1 = nullptr;
  QMenu *COM1 = nullptr;
  QMenu *Fenetre1 = nullptr;
  QMenu *IP1 = nullptr;
  QMenu *Aide1 = nullptr;
  QAction *Ouvrir1 = nullptr;
  QAction *Fermer1 = nullptr;
  QAction *Quitter1 = nullptr;
  QAction *Cascade1 = nullptr;
  QAction *MosaiqueHorizontale1 = nullptr;
  QAction *MosaiqueVerticale1 = nullptr;
  QAction *ToutReduire1 = nullptr;
  QAction *ToutReorganiser1 = nullptr;
  QAction *NouvelleIPClient1 = nullptr;
  QAction *NouvelleIPServeur1 = nullptr;
  QAction *NouvelleUdp1 = nullptr;
  QAction *RechercheEnip1 = nullptr;
  QAction *APropos1 = nullptr;

  // Fenêtre fille active du cadre (son contenu), nullptr sans fille.
  QWidget *EnfantActif() const;
  // Met une fenêtre fille dans le cadre et la montre.
  QMdiSubWindow *AjouteEnfant(QWidget *fenetre);
  QList<QWidget *> Enfants() const;
  // Trame d'un constructeur : dans l'édition d'envoi de la fenêtre fille
  // active, puis son envoi. Sans fille active, ou si ce n'est pas une
  // fenêtre série, rien n'est envoyé et la fonction rend faux.
  bool LivreTrameSerie(const QString &texte);

  // Rend le numéro de la voie donnée à la nouvelle fenêtre, 0 si aucune.
  int Ouvrir1Click();
  void Quitter1Click();
  void Cascade1Click();
  void MosaiqueHorizontale1Click();
  void MosaiqueVerticale1Click();
  void ToutReduire1Click();
  void ToutReorganiser1Click();
  void NouvelleIPClient1Click();
  void NouvelleIPServeur1Click();
  // Une seule fenêtre de recherche : la rouvrir la ramène devant.
  void RechercheEnip1Click();
  // Une fenêtre client dont le premier dialogue est déjà posé sur cette
  // adresse et ce port.
  TFenetreTerminal *NouveauClientVers(const QString &adresse, quint16 port);
  // Sans attendre : la boîte s'ouvre et la main revient.
  void APropos1Click();
  void OuvrirSession1Click();
  void EnregistrerSession1Click();

  // Tout ou rien : un fichier refusé (illisible, d'une version plus récente,
  // valeur hors bornes, plus de voies série qu'il n'en reste) n'ouvre aucune
  // fenêtre et le dit. Accepté, chaque fenêtre démarre sans son dialogue ;
  // un port absent ou occupé ne ferme que sa fenêtre.
  bool OuvreSession(const QString &chemin);
  bool EnregistreSession(const QString &chemin);

  // La place du cadre, géométrie hors agrandissement et état agrandi ; et
  // retour, ramenée sur un écran présent (nulle, elle ne change rien).
  PlaceCadre Place() const;
  void PosePlace(const PlaceCadre &place);

protected:
  // Des fenêtres terminal ouvertes : propose d'abord d'enregistrer la session,
  // sauf si l'utilisateur a choisi « Ne plus demander ». Fermé, le cadre
  // retient sa place.
  void closeEvent(QCloseEvent *e) override;

private:
  bool DemandeAvantDeQuitter() const;
  void ProposeSession();
  // Dialogue de fichier puis enregistrement ; faux si annulé ou en échec.
  bool DemandeEnregistrementSession();
  bool QuitteSansDemander = false;
  QPointer<QMessageBox> QuestionQuitter;
  // Nouvelle fenêtre terminal d'une sorte, dans le cadre ; nullptr quand
  // aucune voie série n'est libre.
  TFenetreTerminal *NouvelleFenetre(SorteFenetre sorte);
  void RemplitMenuFichier();
  QList<QAction *> ListeSessions;
  void FormCreate();
  void RemplitMenuFenetre();
  void Mosaique(Qt::Orientation sens);
  QList<QAction *> ListeFenetres;
  QPointer<QMessageBox> BoiteAPropos;
  QPointer<QWidget> FenRecherche;
};

extern TFenPrinc *FenPrinc;

// Version, version de Qt, où sont les réglages et les journaux.
QString TexteAPropos();
// L'icône de l'application (48 et 256 px).
QIcon IconeApplication();
// Tout ce que fait main() avant la boucle d'événements ; un argument est
// une session à ouvrir.
void DemarreApplication(const QStringList &arguments = {});
// Détruit les fenêtres créées au démarrage (les tests s'en servent).
void ArreteApplication();
// Installe les vraies boîtes modales (QMessageBox).
void InstalleBoitesQt();
