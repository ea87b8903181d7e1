#pragma once
// Pilote des voies série : la table statique des voies et les opérations,
// chacune en paire démarrage / scrutation qui n'attend jamais.
#include "PortSerie.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

constexpr int MaxVoies = 20;
constexpr int TailleBuffer = 16384;
// Un lien stable (/dev/serial/by-id/...) passe souvent 80 caractères.
constexpr int LongNomPort = 1024;

struct TVoie {
  // Nom du port tel que l'utilisateur l'a choisi (un lien reste un lien) ;
  // au plus LongNomPort caractères, le reste est coupé à l'écriture.
  QString NomPort;
  std::int32_t Vitesse = 0;
  std::int32_t Parite = 0;   // 0 sans, 1 impaire, 2 paire
  std::int32_t Longueur = 0; // 7 ou 8
  std::int32_t Stop = 0;     // 0 un stop, 2 deux stops
  std::int32_t TimeOut = 0;
  std::int32_t TimeOutCar = 0;
  bool Occupee = false;
  std::int32_t Etat = 0;
  int HandleVoie = -1;
  int HandleEvent = -1;
  // Blocs de la couche plate-forme.
  std::unique_ptr<PortSerie> Port; // le port ouvert, nul sinon
  ConfigLigne Config;
  DelaisPort TimeOuts;
  EtatFiles ComStat;
  std::uint32_t MasqueEvt = 0;
  std::array<std::uint8_t, TailleBuffer> BufLect{};
  std::array<std::uint8_t, TailleBuffer> BufEcrit{};
  std::uint8_t CarFin = 13;
  std::uint32_t NbTransferes = 0;
  bool Termine = false;
  std::int32_t NbDemandes = 0;
  std::int32_t Resultat = 0;
  std::int32_t Depart = 0;
  // L'attente du caractère de fin a échoué à son départ : elle finira avec 1.
  bool EchecDepart = false;
  // La dernière ouverture a levé une marque d'exclusivité périmée.
  bool ExclusifPerime = false;
  // Ligne telle que l'utilisateur la règle au-delà des réglages d'origine,
  // en lignes de la table des réglages ; à leurs valeurs par défaut,
  // ConfigureVoie écrit ce qu'il écrivait.
  std::int32_t Flux = 0;            // ControleFlux
  std::int32_t EntreCaracteres = 0; // cadence d'émission, ms
  std::int32_t FinLigne = 0;
  std::int32_t FinTrame = 0;
  bool Rs485 = false;
  std::int32_t Rs485Avant = 0; // ms
  std::int32_t Rs485Apres = 0;
  bool SansEcho = false;
  ControleFlux FluxPose = ControleFlux::Aucun; // celui de la dernière configuration
};

// Les réglages de la ligne d'une voie, dans les mots de la couche série.
ControleFlux FluxVoie(const TVoie &v);
CadencePort CadenceVoie(const TVoie &v);
ReglageRs485 Rs485Voie(const TVoie &v);

// Indices 1..MaxVoies ; l'entrée 0 ne sert pas.
extern TVoie Voies[MaxVoies + 1];

// Écrit NomPort en gardant ses LongNomPort premiers caractères.
void FixeNomPort(int voie, const QString &nom);

// --- Table ----------------------------------------------------------------
void RazVoie(int voie);
void DemarreTimeOut(int voie);
bool TimeOutEcoule(int voie);
// Test de la plate-forme puis RazVoie de 1 à 20 ; une fois, au démarrage.
void InitialiseVoies();
// Plus petite voie libre, 0 quand toutes sont prises.
int VoieLibre();

// Horloge : millisecondes dans l'heure courante (0..3599999). Remplaçable
// par les tests ; rend la précédente.
using FonctionHorloge = std::function<std::int32_t()>;
FonctionHorloge InstalleHorloge(FonctionHorloge f);
std::int32_t HeureEnMs();

// --- Ouverture, configuration, fermeture ----------------------------------
extern bool EstNT;
extern bool AdrCancelIo;

void ErreurVoie(const QString &message);
void InitCom();
bool OuvreVoie(int voie);
bool ConfigureVoie(int voie);
void FermeVoie(int voie);
// Ferme le port mais garde la fiche : la voie reste prise, ses réglages et
// son nom aussi, pour la rouvrir quand le périphérique revient.
void LacheVoie(int voie);
// Réouverture d'une voie lâchée, sans boîte : un échec se réessaie.
bool RouvreVoie(int voie);
// Le périphérique de la voie a disparu (débranché) ; son erreur est dite.
bool VoiePerdue(int voie);
bool LitEtatVoie(int voie);
std::uint32_t NbEnAttente(int voie); // compte de la file d'entrée de ComStat
void MonteRTS(int voie);
void BaisseRTS(int voie);
void MonteDTR(int voie);
// Lignes de modem, sans boîte : faux (DerniereErreur) quand le port n'en a pas.
bool LignesVoie(int voie, LignesModem &l);
// Une ligne commandée par l'utilisateur, un BREAK commencé ou fini ; un
// échec a sa boîte.
bool CommandeVoie(int voie, CommandeLigne c);
bool CoupureVoie(int voie, bool active);

// --- Réception et émission --------------------------------------------------
void PurgeVoie(int voie);
bool EcritVoie(int voie, int longueur);
bool FinEcriture(int voie, int suivant);
bool LitVoie(int voie, int nombre, int suivant);
bool FinLecture(int voie, std::int32_t &resultat);
bool AttendCarFin(int voie, int suivant);
bool FinAttenteCarFin(int voie, std::int32_t &resultat);

// Dates de la dernière écriture et de la dernière lecture de la voie, sur
// l'horloge de son port (inconnues sans port).
DatesPort DatesVoie(int voie);

// --- Propriétés et sondage (fenêtre série, dialogue des réglages) --------
// Faux quand le port ouvert ne dit rien de lui.
bool ProprietesVoie(int voie, ProprietesPort &p);

// Essai d'ouverture d'un périphérique, refermé aussitôt : dit si la voie
// existe et si elle est libre (EtatPort, ProprietesPort : PortSerie.h).
EtatPort SondePort(const QString &chemin);
// Sans ouvrir le port : tenu par l'une de nos voies, ou ce que le système en dit.
EtatPort EtatSansOuvrir(const QString &chemin);
