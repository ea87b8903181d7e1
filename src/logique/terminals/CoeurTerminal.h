#pragma once
// Le cœur commun des fenêtres terminal (série, client TCP, serveur TCP,
// UDP) : leurs réglages, le chemin d'une émission et celui de la trace. Ce
// que « toutes les fenêtres terminal » doivent faire s'écrit ici, une fois ;
// les fenêtres ne font que lire leurs contrôles et dessiner les entrées.
#include "Automatismes.h"
#include "Decodage.h"
#include "Liaison.h"
#include "LigneTrace.h"
#include "ReglagesFenetres.h"
#include "ReglagesTerminal.h"
#include "Repetition.h"
#include "Trame.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TJournal;

// --- Textes du système -------------------------------------------------------
// Ces textes sont ceux que voient les utilisateurs et que leurs habitudes, leurs
// captures et leurs scripts reconnaissent : leur orthographe est gardée telle
// quelle exprès ("EMMISSION", "Deconnxion"...). Ne pas les corriger.
namespace TexteTerminal {
inline const QString EmissionSerie = QStringLiteral("<EMISSION>");
inline const QString EmissionTcp = QStringLiteral("<EMMISSION>");
inline const QString ReceptionOk = QStringLiteral("<OK>");
inline const QString ReceptionTimeOut = QStringLiteral("<TimeOut>");
inline const QString DepartLigne = QStringLiteral(":");
inline const QString ConnexionEnCours = QStringLiteral("Connexion en cours...");
inline const QString ConnexionOk = QStringLiteral("Connexion OK");
inline const QString Deconnexion = QStringLiteral("Deconnxion");
inline const QString Ecriture = QStringLiteral("Ecriture :");
inline const QString Erreur = QStringLiteral("Erreur : ");
inline const QString EnEcoute = QStringLiteral("Serveur en écoute...");
inline const QString ConnexionClient = QStringLiteral("Connexion client :");
inline const QString ConnexionAcceptee = QStringLiteral("Connexion acceptée :");
inline const QString DeconnexionClient = QStringLiteral("Déconnexion client :");
inline const QString VoiePerdue = QStringLiteral("Voie perdue");
// Après une émission que la liaison n'a pas prise, suivi de la raison.
inline const QString NonEnvoye = QStringLiteral("non envoyé : ");
inline const QString PasDeConnexion = QStringLiteral("pas de connexion");
// %1 : octets de la trame, %2 : ce que la liaison prend au plus.
inline const QString TropLong = QStringLiteral("trop long (%1 octets, au plus %2)");
// Après le marqueur d'une émission partie d'elle-même (réponse automatique,
// trame de séquence).
inline const QString Automatique = QStringLiteral("<AUTO>");
// Une trame de séquence sur le serveur, sans client choisi.
inline const QString AucunClientChoisi = QStringLiteral("aucun client choisi");
inline const QString VoieRetrouvee = QStringLiteral("Voie retrouvée");
inline const QString VoiePerdueDeBon = QStringLiteral(
    "Voie perdue pour de bon : rien ne montre que ce qui revient sous ce nom est le même "
    "périphérique");
inline const QString ExclusifPerime =
    QStringLiteral("Voie marquée exclusive sans détenteur (programme arrêté sans la fermer) : "
                   "marque périmée levée");
// %1 : secondes avant la tentative, %2 : son rang.
inline const QString ReconnexionDans =
    QStringLiteral("Reconnexion automatique dans %1 s (essai %2)");
} // namespace TexteTerminal

// Ce qui distingue l'émission d'une sorte de fenêtre d'une autre.
struct RegleEmission {
  SorteSomme Somme = SorteSomme::Simple;
  RegleCRLF CRLF = RegleCRLF::Garder;
  bool JointLignes = false; // les lignes de l'édition jointes par CR LF avant décodage
  int TexteMax = 0;         // caractères de texte pris au plus ; 0 : tous
  int Coupe = 0;            // la trame recoupée à tant d'octets ; 0 : jamais
  int TailleMax = 0;        // au-delà la trame est refusée ; 0 : pas de limite
  QString Marqueur;         // marqueur de la trace d'une émission
  // L'historique d'envoi où vont ses textes envoyés.
  SorteFenetre Sorte = SorteFenetre::Serie;
};

extern const RegleEmission EmissionSerie;
extern const RegleEmission EmissionClient;
extern const RegleEmission EmissionServeur;
extern const RegleEmission EmissionUdp;

// Texte de l'édition vers la trame qui part, trailers compris ; ou l'erreur
// à montrer. Une trame vide est valable : rien ne part.
TrameEncadree PrepareTrame(const QString &texte, const ReglagesTerminal &r,
                           const RegleEmission &regle);

// --- Trace ---------------------------------------------------------------------
enum class SorteEntree {
  Emission,  // octets partis
  Reception, // octets reçus
  Evenement, // une ligne d'état (connexion, erreur...)
  Marque     // un texte au point d'insertion, dans la couleur courante
};

// Une entrée de trace : ce qui s'est passé, quand, et son rendu.
struct EntreeTerminal {
  SorteEntree Sorte = SorteEntree::Evenement;
  std::int64_t Quand = 0; // millisecondes depuis l'époque, heure murale
  QByteArray Octets;      // émis ou reçus ; vide pour un événement
  EntreeTrace Rendu;      // en-tête, morceaux et couleurs, prêts à dessiner
  QString Sens;           // option « Décoder » : la ligne grise dessous ; vide sinon
};

// Dates d'une réception sur l'horloge de l'échange (microsecondes, monotone) :
// celle du port série, ou HorlogeUs pour les fenêtres TCP ; et la liaison où
// passent les octets (Liaison::Numero), reçus ou émis.
struct ArriveeOctets {
  std::int64_t Dernier = -1;    // arrivée du dernier octet ; -1 : maintenant
  std::int64_t Maintenant = -1; // cette horloge au moment du tracé ; -1 : HorlogeUs()
  std::uint64_t Lien = 0;
};

// Ce qui dessine les entrées : la fenêtre.
class SortieTrace {
public:
  virtual void AfficheEntree(const EntreeTerminal &e) = 0;
  // Le nom qui fait celui du fichier du journal par défaut.
  virtual QString NomJournal() const { return QStringLiteral("terminal"); }

protected:
  ~SortieTrace() = default;
};

// Toutes les entrées des trois fenêtres passent par Emet : c'est là qu'une
// fonction de trace (heure, temps de réponse, contrôle, journal) se branche.
class TraceTerminal {
public:
  TraceTerminal(const ReglagesTerminal &r, const RegleEmission &regle, SortieTrace &sortie);
  ~TraceTerminal();
  TraceTerminal(const TraceTerminal &) = delete;
  TraceTerminal &operator=(const TraceTerminal &) = delete;

  // Horloge des entrées ; remplaçable par les tests.
  std::function<std::int64_t()> Horloge;
  // Horloge monotone des échanges TCP, en microsecondes ; remplaçable aussi.
  std::function<std::int64_t()> HorlogeUs;
  std::int64_t MaintenantUs() const;

  // La dernière émission est partie, à cette date de l'horloge de l'échange :
  // la prochaine réception de sa liaison qui apporte des octets clôt
  // l'échange. Une émission qui répond à une demande (une réception de sa
  // liaison qui ne répondait à rien) n'ouvre pas d'échange : la demande
  // suivante n'en est pas la réponse.
  void Parti(std::int64_t us);
  void Parti() { Parti(MaintenantUs()); }
  // La liaison n'est plus (un client du serveur parti) : plus rien d'elle.
  void Oublie(std::uint64_t lien);

  // En-tête, octets rendus selon les réglages, puis le marqueur ; apres :
  // des morceaux à sa suite.
  void Octets(SorteEntree sorte, const QString &entete, const QByteArray &octets,
              const QString &marqueur, std::uint32_t couleur, ArriveeOctets arrivee = {},
              const QList<MorceauTrace> &apres = {});
  // En-tête par défaut : le nombre d'octets suivi de ':'.
  void Octets(SorteEntree sorte, const QByteArray &octets, const QString &marqueur,
              std::uint32_t couleur, ArriveeOctets arrivee = {});
  // Nouvelle ligne, suivie s'il le faut de morceaux.
  void Evenement(const QString &texte, std::uint32_t couleur,
                 const QList<MorceauTrace> &suite = {});
  void Marque(const QString &texte);
  // Une note que l'utilisateur a tapée dans la trace : la vue la montre
  // déjà, le journal la prend.
  void Note(const QString &texte);

  // Le fichier où va le journal ; vide quand il n'écrit pas.
  QString CheminJournal() const;

private:
  void SuitJournal();
  // Le sens d'une trame (option « Décoder »), gardé pour les dernières vues.
  QString SensDe(const QByteArray &octets, ::Sens sens);
  static constexpr qsizetype MaxOctetsSensConnu = 300;
  struct SensConnu {
    QByteArray octets;
    QString texte;
    bool pris = false;
  };
  // Une file par sens : des réponses toujours neuves (un compteur) ne
  // chassent pas la demande qui revient à chaque tour.
  SensConnu sensConnus[2][4];
  unsigned prochainSens[2] = {};
  // age : millisecondes entre le fait (l'arrivée du dernier octet) et le tracé.
  void Emet(EntreeTerminal e, std::int64_t ageMs = 0);
  const ReglagesTerminal &reglages;
  const RegleEmission &regle;
  SortieTrace &sortie;
  std::int64_t depart = -1;       // l'émission dont on attend la réponse ; -1 : aucune
  std::uint64_t lienEmission = 0; // la liaison de la dernière émission
  bool emissionRepond = false;    // elle répondait à une demande
  // Les liaisons dont la dernière réception ne répondait à rien : une demande,
  // peut-être, à laquelle l'émission suivante vers elles répond.
  QSet<std::uint64_t> demandes;
  // Les liaisons que la fenêtre interroge : sa dernière émission vers elles
  // ne répondait à rien. Ce qu'elles envoient de plus (la suite d'une
  // réponse en plusieurs morceaux) n'est pas une demande.
  QSet<std::uint64_t> interrogees;
  // Le second puits des entrées, ouvert tant que l'option le demande.
  std::unique_ptr<TJournal> journal;
  struct Demande {
    bool actif = false;
    QString fichier, nom;
  } demande; // ce que demandaient les réglages au dernier changement
};

// Ce que devient une trame confiée à CoeurTerminal::Envoie.
enum class IssueEnvoi {
  NonEnvoyee, // la liaison ne la prenait pas : rien n'est parti
  Remise,     // écrite ; l'horloge de la réponse part à son départ
  Disparue    // la liaison a disparu pendant l'écriture : plus rien n'est touché
};

// La part commune des cœurs : réglages, trace, émission, automatismes.
class CoeurTerminal : public SortieAutomatismes {
public:
  CoeurTerminal(const RegleEmission &regle, SortieTrace &sortie);
  virtual ~CoeurTerminal() = default;
  CoeurTerminal(const CoeurTerminal &) = delete;
  CoeurTerminal &operator=(const CoeurTerminal &) = delete;

  ReglagesTerminal Reglages;
  TraceTerminal Trace;
  const RegleEmission &Regle;

  // La trame du texte, prête à partir ; faux quand rien ne part (l'erreur
  // est alors montrée). Un texte qui part va dans l'historique de sa sorte.
  bool PrepareEmission(const QString &texte, QByteArray &trame);
  // refus : pourquoi la liaison ne l'a pas prise, dit en rouge à sa suite ;
  // automatique : partie d'elle-même, marquée comme telle.
  void TraceEmission(const QByteArray &trame, std::uint64_t lien = 0, const QString &refus = {},
                     bool automatique = false);
  // La séquence d'une émission, la même pour toutes les liaisons : tracer,
  // écrire, puis faire partir l'horloge de la réponse quand les octets sont
  // partis. Après Disparue, le cœur lui-même peut ne plus exister.
  IssueEnvoi Envoie(Liaison &lien, const QByteArray &trame, bool automatique = false);
  // Pourquoi la liaison ne prendrait pas la trame (son état, sa taille) ;
  // vide quand elle la prend.
  static QString Empechement(const Liaison &lien, const QByteArray &trame);
  // La liaison dit que ce qu'elle avait à écrire est parti (Depart() le
  // date) : si c'est l'émission qu'on attendait, l'échange commence là.
  void SuitDepart(const Liaison &lien);

  // Horloge monotone en millisecondes de l'envoi répété et des reprises de
  // liaison ; remplaçable par les tests.
  std::function<std::int64_t()> Chrono;
  std::int64_t Maintenant() const;

  // Envoi répété : la fenêtre le fait partir par son chemin d'émission
  // habituel. boitesAvant : NombreBoites() avant le tic de la fenêtre ; une
  // boîte montrée depuis arrête la répétition (sinon une boîte par période).
  RepetitionEnvoi Repetition;
  bool RepetitionDue(quint64 boitesAvant, bool libre);
  void ApresEnvoiRepete(quint64 boitesAvant);

  // --- Automatismes ---
  // Réponses automatiques et séquence de la fenêtre : ses réceptions et son
  // tic les mènent, leurs trames partent par Envoie.
  Automatismes Auto;
  // Des règles acceptées par l'utilisateur : en place (tout ou rien) et
  // retenues pour les fenêtres de la sorte. Une fenêtre neuve part des
  // dernières retenues, éteintes.
  bool PoseRegles(const QList<RegleReponse> &regles, QString *erreur = nullptr);
  // Les règles en place, changées ailleurs (le dialogue) : retenues.
  void RetientRegles() const;
  // Une séquence finie, son rapport déjà tracé : la fenêtre le montre.
  std::function<void(const RapportSequence &)> QuandSequenceFinie;
  // Les liaisons de la fenêtre par leur numéro, qu'elle tient à jour : une
  // réponse va à celle de sa demande. Une liaison posée ici ne disparaît
  // pas pendant son Ecrit (la voie série met ses trames en file).
  void PoseLiaison(Liaison &lien) { liaisons.insert(lien.Numero(), &lien); }
  void OteLiaison(std::uint64_t numero) { liaisons.remove(numero); }
  // Celle de l'envoi ordinaire, où vont les trames de séquence (le client
  // choisi du serveur) ; AucuneLiaison : aucune.
  static constexpr std::uint64_t AucuneLiaison = ~std::uint64_t(0);
  void ChoisitLiaison(std::uint64_t numero) { liaisonChoisie = numero; }
  // Une réception tracée puis donnée aux automatismes : la seule porte des
  // réceptions des fenêtres.
  void TraceReception(const QString &entete, const QByteArray &octets, const QString &marqueur,
                      std::uint32_t couleur, ArriveeOctets arrivee = {});
  void TraceReception(const QByteArray &octets, const QString &marqueur, std::uint32_t couleur,
                      ArriveeOctets arrivee = {});
  // Le tic de la fenêtre : réponses retardées, séquence.
  void TicAutomatismes() { Auto.Tic(Trace.MaintenantUs()); }

  // SortieAutomatismes.
  bool EcritTexte(const QString &texte, bool avecTrailers, std::uint64_t source, bool reponse,
                  QString &raison) override;
  void TraceLigne(const QString &texte, bool rouge) override;
  void SequenceFinie(const RapportSequence &rapport) override;

protected:
  // Une trame automatique prête pour sa liaison : Envoie tout de suite. La
  // voie série, qui n'écrit qu'à son repos, la met en file.
  virtual bool EnvoieAutomatique(Liaison &lien, const QByteArray &trame, QString &raison);

private:
  QHash<std::uint64_t, Liaison *> liaisons;
  std::uint64_t liaisonChoisie = 0;
  // L'émission remise dont on attend le départ, par le numéro de sa liaison :
  // un client du serveur parti entre-temps ne laisse rien derrière lui.
  bool attendDepart = false;
  std::uint64_t liaisonEnRoute = 0;
};
