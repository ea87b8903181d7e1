#pragma once
// Couche plate-forme série : ce que le pilote attend d'un port, dans nos mots.
// Un backend par système (choisi par CMake), et un backend scriptable pour
// les tests ; le pilote passe par Plateforme(), que les tests remplacent.
#include "DecouvertePorts.h"

#include <QList>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// Issue d'une opération démarrée ou demandée sans attendre.
enum class Issue {
  Finie,   // terminée (et aussi : rien en cours)
  EnCours, // redemander plus tard
  Annulee, // arrêtée par Annule
  Echec    // DerniereErreur() dit pourquoi
};

// Dernière erreur de la couche (errno, GetLastError sous Windows), propre à
// chaque thread.
int DerniereErreur();
void FixeDerniereErreur(int code);

// Bits du masque d'événements (valeurs de la plate-forme d'origine).
constexpr std::uint32_t EvtCarFin = 0x0002; // l'octet d'événement est arrivé

enum class ControleLigne : std::uint8_t { Inactive, Active, Poignee };
enum class CommandeLigne { MonteRTS, BaisseRTS, MonteDTR, BaisseDTR };

// Contrôle de flux choisi par l'utilisateur. Aucun : les réglages d'origine
// (RTS et DTR en poignée, le reste tel que le port le dit).
enum class ControleFlux : std::uint8_t { Aucun, RtsCts, XonXoff, DtrDsr };

// Réglages de ligne : lus, modifiés par le pilote, écrits tels quels.
struct ConfigLigne {
  std::uint32_t Vitesse = 0;
  std::uint8_t Longueur = 8; // 5 à 8
  std::uint8_t Parite = 0;   // 0 sans, 1 impaire, 2 paire, 3 marque, 4 espace
  std::uint8_t Stop = 0;     // 0 un bit, 1 un et demi, 2 deux
  std::uint8_t CarEvt = 0;
  ControleLigne Rts = ControleLigne::Active;
  ControleLigne Dtr = ControleLigne::Active;
  // Ce que le périphérique a dit : le pilote n'y touche pas.
  bool FluxMateriel = false; // RTS/CTS par le matériel
  bool FluxDsr = false;      // la sortie attend DSR
  bool XonXoff = false;
  bool ControleParite = false;
  std::uint32_t SousType = 0; // 1 : RS-232
  // Réglages du système tels que lus ; l'écriture repart d'eux.
  std::array<std::uint8_t, 64> Natif{};
  bool NatifLu = false;

  bool operator==(const ConfigLigne &) const = default;
};

// Cadence d'émission pour les appareils lents, en millisecondes ; 0 : rien.
// Les délais s'ajoutent : après une fin de ligne (LF, ou CR sans LF derrière)
// viennent le délai de ligne puis celui entre caractères.
struct CadencePort {
  std::uint32_t EntreCaracteres = 0;
  std::uint32_t FinLigne = 0;
  std::uint32_t FinTrame = 0; // l'écriture ne finit qu'après lui
  bool Active() const { return EntreCaracteres > 0 || FinLigne > 0 || FinTrame > 0; }
  bool operator==(const CadencePort &) const = default;
};

// Ce qui part d'un coup sous cette cadence à partir de `debut` : un octet,
// ou jusqu'à la fin de ligne comprise, ou le reste.
std::size_t MorceauCadence(const CadencePort &c, const std::uint8_t *o, std::size_t n,
                           std::size_t debut);
// Millisecondes à attendre après l'octet `i` parti.
std::uint32_t DelaiApres(const CadencePort &c, const std::uint8_t *o, std::size_t n, std::size_t i);

// Demi-duplex RS-485 : RTS levé pendant l'émission, par le noyau quand le
// pilote du port sait le faire, sinon par la couche autour de l'écriture.
struct ReglageRs485 {
  bool Actif = false;
  std::uint32_t AvantMs = 0; // RTS levé avant le premier octet
  std::uint32_t ApresMs = 0; // et gardé après le dernier
  bool SansEcho = false;     // l'écho de notre émission est retiré de la réception
  bool operator==(const ReglageRs485 &) const = default;
};

// État des lignes de modem, lu sans attendre.
struct LignesModem {
  bool Cts = false;
  bool Dsr = false;
  bool Dcd = false;
  bool Ri = false;
  // RTS et DTR tels que le port les tient ; inconnus quand le système ne
  // les rend pas (Windows) : la couche rend alors ce qu'elle a commandé.
  bool Rts = false;
  bool Dtr = false;
  bool operator==(const LignesModem &) const = default;
};

// Millisecondes, 0 : pas de limite.
struct DelaisPort {
  std::uint32_t IntervalleLecture = 0;
  std::uint32_t MultLecture = 0;
  std::uint32_t ConstLecture = 0;
  std::uint32_t MultEcriture = 0;
  std::uint32_t ConstEcriture = 0;
};

struct EtatFiles {
  std::uint32_t NbEntree = 0; // octets reçus en attente
  std::uint32_t NbSortie = 0; // octets pas encore partis
};

// Dates des dernières opérations, en microsecondes sur l'horloge du port :
// monotone et sans origine connue, seules les différences comptent. -1 : pas
// de date (aucune opération, ou une écriture qui n'est pas partie entière).
struct DatesPort {
  std::int64_t Maintenant = -1;
  std::int64_t FinEcriture = -1; // le dernier octet écrit pris par le périphérique
  std::int64_t DernierLu = -1;   // arrivée du dernier octet de la dernière lecture
};

// Les seize champs affichés par le bouton des propriétés du port.
struct ProprietesPort {
  std::uint16_t wPacketLength = 0;
  std::uint16_t wPacketVersion = 0;
  std::uint32_t dwServiceMask = 0;
  std::uint32_t dwMaxTxQueue = 0;
  std::uint32_t dwMaxRxQueue = 0;
  std::uint32_t dwMaxBaud = 0;
  std::uint32_t dwProvSubType = 0;
  std::uint32_t dwProvCapabilities = 0;
  std::uint32_t dwSettableParams = 0;
  std::uint32_t dwSettableBaud = 0;
  std::uint16_t wSettableData = 0;
  std::uint16_t wSettableStopParity = 0;
  std::uint32_t dwCurrentTxQueue = 0;
  std::uint32_t dwCurrentRxQueue = 0;
  std::uint32_t dwProvSpec1 = 0;
  std::uint32_t dwProvSpec2 = 0;
};

// Ce qu'on sait d'un périphérique : par un essai d'ouverture (Sonde) ou par
// ce que le système en dit sans l'ouvrir (EtatDeclare).
enum class EtatPort { Libre, Occupe, Absent };

// Pourquoi une ouverture a échoué, pour dire à l'utilisateur quoi faire.
struct DiagnosticOuverture {
  int Erreur = 0;
  bool Console = false; // la voie est la console du système
  bool Occupe = false;
  QString Programme; // qui tient la voie, quand le système le laisse voir
  qint64 Processus = 0;
  // D'autres qui l'ont ouverte aussi, quand aucun verrou ne désigne le bon.
  struct Detenteur {
    QString Programme;
    qint64 Processus = 0;
  };
  QList<Detenteur> Autres;
  QString Groupe; // groupe propriétaire du périphérique
  QString Utilisateur;
  bool DansGroupe = false;        // l'utilisateur en est membre
  bool SessionDansGroupe = false; // ... et la session en tient compte
  // Ouverte quand même : la voie était marquée exclusive sans que personne
  // la tienne (reste d'un programme tué) ; la marque a été reposée pour nous.
  bool ExclusifPerime = false;
};

// La ligne de conseil qui suit le message d'ouverture.
QString ConseilOuverture(const DiagnosticOuverture &d);
// « Réponse du système : <texte> (erreur <code>). »
QString ReponseSysteme(int erreur);

// Un port ouvert. Une seule opération (lecture, écriture, attente) à la fois.
// Les octets lus ne sont copiés dans la destination, et le masque dans
// *masque, que pendant les appels de ces méthodes : le port n'écrit jamais
// dans la mémoire de l'appelant en dehors d'eux.
class PortSerie {
public:
  virtual ~PortSerie() = default;
  virtual int Descripteur() const = 0;
  virtual bool LitConfig(ConfigLigne &c) = 0;
  virtual bool EcritConfig(const ConfigLigne &c) = 0;
  virtual bool FixeDelais(const DelaisPort &d) = 0;
  virtual bool LitMasque(std::uint32_t &masque) = 0;
  virtual bool FixeMasque(std::uint32_t masque) = 0;
  virtual Issue DemarreLecture(std::uint8_t *dest, std::uint32_t nombre,
                               std::uint32_t &transferes) = 0;
  virtual Issue DemarreEcriture(const std::uint8_t *source, std::uint32_t nombre,
                                std::uint32_t &transferes) = 0;
  virtual Issue DemarreAttente(std::uint32_t *masque) = 0;
  // Résultat de l'opération en cours ou de la dernière, sans attendre.
  virtual Issue Resultat(std::uint32_t &transferes) = 0;
  virtual bool Annule() = 0;
  // Signale l'événement : une attente en cours finit sans événement.
  virtual bool Signale(int evenement) = 0;
  virtual bool Purge() = 0;
  virtual bool LitEtat(EtatFiles &e) = 0;
  virtual bool Ligne(CommandeLigne c) = 0;
  // Faux quand le port n'a pas de lignes de modem (pseudo-terminal).
  virtual bool LitLignes(LignesModem &l) = 0;
  // Début et fin d'un BREAK : la ligne tenue à l'état d'espace.
  virtual bool Coupure(bool active) = 0;
  // Vaut pour les écritures démarrées ensuite.
  virtual bool FixeCadence(const CadencePort &c) = 0;
  virtual bool FixeRs485(const ReglageRs485 &r) = 0;
  virtual bool Proprietes(ProprietesPort &p) = 0;
  // Le périphérique a disparu et son unique erreur a été rapportée : le port
  // ne reviendra pas, il faut le rouvrir.
  virtual bool Perdu() { return false; }
  // Un port qui ne date rien rend des dates inconnues.
  virtual DatesPort Dates() { return {}; }
  // Annule ce qui est en cours, arrête la lecture de fond, ferme, rend les
  // verrous. Le port ne sert plus ensuite, même quand la fermeture échoue.
  virtual bool Ferme() = 0;
};

class PlateformeSerie {
public:
  virtual ~PlateformeSerie() = default;
  // Nul en cas d'échec ; diag.Erreur et DerniereErreur() disent pourquoi.
  virtual std::unique_ptr<PortSerie> Ouvre(const QString &chemin, DiagnosticOuverture &diag) = 0;
  virtual EtatPort Sonde(const QString &chemin) = 0;
  // Les ports que le système déclare, sans en ouvrir aucun.
  virtual QList<PortDecouvert> Decouvre() = 0;
  // Sans ouvrir le port : ouvrir lève DTR, et bien des cartes redémarrent.
  // Occupé seulement quand un verrou le dit ; libre veut dire « peut-être ».
  virtual EtatPort EtatDeclare(const QString &chemin) = 0;
  // -1 en cas d'échec.
  virtual int CreeEvenement() = 0;
  virtual bool FermeEvenement(int evenement) = 0;
};

// Le backend du système, défini par le fichier de la plate-forme.
PlateformeSerie &PlateformeSysteme();
// Celui que le pilote utilise.
PlateformeSerie &Plateforme();
// Remplace le backend (nul : celui du système) ; rend le précédent.
PlateformeSerie *InstallePlateforme(PlateformeSerie *p);
