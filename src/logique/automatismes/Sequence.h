#pragma once
// Séquences d'échanges d'une fenêtre : envoyer, attendre une réponse qui
// couvre un motif dans un délai, attendre un temps fixe, répéter un bloc.
// Le déroulement est un automate mené par le tic de la fenêtre et par ses
// réceptions : il n'attend jamais, il rend ce qu'il faut faire (écrire une
// trame, tracer une ligne) et la fenêtre le fait. Horloge monotone en µs.
#include "Motif.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

enum class SorteEtape { Envoi, Attente, Pause, Repete, FinRepete };

struct EtapeSequence {
  SorteEtape sorte = SorteEtape::Envoi;
  QString texte;            // envoi : la trame ; attente : le motif
  bool avecTrailers = true; // envoi : les trailers de la fenêtre
  int dureeMs = 0;          // attente : délai accordé ; pause : sa durée
  int fois = 1;             // répétition : nombre de passages du bloc
  bool operator==(const EtapeSequence &) const = default;
};

struct Sequence {
  QList<EtapeSequence> etapes;
  bool continueSurEchec = false; // sinon la séquence s'arrête au premier échec
  bool operator==(const Sequence &) const = default;
};

constexpr int MaxEtapes = 200;
constexpr int MaxFois = 100000;
constexpr int AttenteMaxMs = 600000;
constexpr int PauseMaxMs = 3600000;
constexpr int ProfondeurMax = 8; // répétitions imbriquées
constexpr int VersionFichierSequence = 1;

// La raison du refus : étape par étape (motifs, bornes), puis les blocs.
bool SequenceValide(const Sequence &s, QString *erreur = nullptr);
// "Envoyer « #01#03 »", "Attendre « #01* » 200 ms"... pour la liste et la trace.
QString TexteEtape(const EtapeSequence &e);

// --- Rapport -----------------------------------------------------------------
struct LigneRapport {
  int rang = 0;  // ordre d'exécution, depuis 1
  int etape = 0; // dans la liste, depuis 1
  int passage = 1;
  SorteEtape sorte = SorteEtape::Envoi;
  bool reussie = true;
  std::int64_t tempsUs = -1;  // attente réussie : le temps de réponse
  QString attendu;            // attente : le motif
  QByteArray recu;            // attente : la réception retenue (tronquée)
  qsizetype tailleRecue = -1; // sa taille vraie ; -1 : rien reçu
  QString raison;             // envoi refusé : pourquoi
};

struct RapportSequence {
  int reussies = 0;
  int echouees = 0;
  bool interrompue = false;          // arrêtée par l'utilisateur
  bool arreteeSurEchec = false;      // arrêtée par son premier échec
  std::vector<std::int64_t> tempsUs; // des attentes réussies, MaxTemps au plus
  std::optional<LigneRapport> premierEchec;
  QList<LigneRapport> lignes; // MaxLignesRapport au plus
  qint64 lignesOmises = 0;

  static constexpr int MaxTemps = 100000;
  static constexpr int MaxLignesRapport = 10000;

  // Une ligne pour la trace ; le texte entier pour la fenêtre et le fichier.
  QString Resume() const;
  QString Texte() const;
  // Une ligne par étape exécutée, séparateur « ; », points décimaux.
  QByteArray Csv() const;
};

// --- Déroulement -------------------------------------------------------------
enum class EtatSequence { Arretee, EnCours, EnPause, Finie };

struct ActionSequence {
  enum class Sorte { Envoi, Trace, Fin };
  Sorte sorte = Sorte::Trace;
  QString texte;            // envoi : la trame ; trace et fin : la ligne
  bool avecTrailers = true; // envoi
  bool echec = false;       // trace et fin : à montrer en rouge
};

class DeroulementSequence {
public:
  // Tout ou rien, comme SequenceValide ; une séquence en cours est arrêtée.
  bool Charge(const Sequence &s, QString *erreur = nullptr);
  const Sequence &Chargee() const { return sequence; }
  EtatSequence Etat() const { return etat; }
  // L'étape en cours (depuis 0) ; -1 hors déroulement.
  int Etape() const;
  const RapportSequence &Rapport() const { return rapport; }

  QList<ActionSequence> Demarre(std::int64_t us);
  // Le tic de la fenêtre : délais écoulés, étapes suivantes.
  QList<ActionSequence> Tic(std::int64_t us);
  QList<ActionSequence> Recoit(const QByteArray &recu, std::int64_t us);
  // La fenêtre n'a pas pu écrire la dernière trame demandée.
  QList<ActionSequence> EnvoiRefuse(const QString &raison, std::int64_t us);
  void Pause(std::int64_t us);
  QList<ActionSequence> Reprend(std::int64_t us);
  QList<ActionSequence> Arrete(std::int64_t us);
  // Quand rappeler Tic : -1 jamais, sinon une heure (passée : tout de suite).
  std::int64_t ProchaineEcheance() const;

  // Étapes traitées au plus par appel : un bloc répété sans attente rend la
  // main à la fenêtre entre deux lots.
  static constexpr int EtapesParTic = 256;

private:
  enum class Phase { Etape, AttendReponse, AttendDuree };
  QList<ActionSequence> Avance(std::int64_t us);
  void Echoue(LigneRapport l, QList<ActionSequence> &actions);
  void Reussit(LigneRapport l);
  void Termine(QList<ActionSequence> &actions);
  LigneRapport Ligne(int index) const;

  Sequence sequence;
  QList<Motif> motifs; // un par étape ; vide hors attente
  EtatSequence etat = EtatSequence::Arretee;
  Phase phase = Phase::Etape;
  int pc = 0;
  std::int64_t echeance = 0;    // fin de l'attente ou de la pause
  std::int64_t restant = 0;     // ce qui restait à l'attente quand on l'a suspendue
  std::int64_t reference = -1;  // le dernier envoi : départ du temps de réponse
  QByteArray dernierRecu;       // attente : la dernière réception qui ne couvre pas
  qsizetype tailleDernier = -1; // -1 : rien reçu pendant l'attente
  struct Boucle {
    int debut;
    int restants;
  };
  std::vector<Boucle> boucles;
  std::vector<int> passages; // exécutions de chaque étape
  int rang = 0;
  int envoiEnCours = -1; // l'étape de la dernière trame demandée
  RapportSequence rapport;
};

// Fichier d'échange : {"type": "séquence marvesto", "version": 1,
// "continueSurEchec": false, "etapes": [...]} ; la session garde le même objet.
bool ValideSequenceJson(const QJsonObject &o, const QString &contexte, Sequence &sortie,
                        QString &erreur);
QJsonObject SequenceVersJson(const Sequence &s);
bool DecodeFichierSequence(const QByteArray &octets, Sequence &sortie, QString &erreur);
QByteArray EncodeFichierSequence(const Sequence &s);
bool LitFichierSequence(const QString &chemin, Sequence &sortie, QString &erreur);
bool EcritFichierSequence(const QString &chemin, const Sequence &s, QString &erreur);
