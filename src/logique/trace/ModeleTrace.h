#pragma once
// Les entrées de la trace d'une fenêtre terminal, une ligne chacune, gardées
// telles qu'elles ont été tracées (leurs octets, pas leur texte). Bornées par
// un nombre de lignes et par un budget d'octets qui compte ce que chaque
// entrée tient vraiment ; les plus anciennes tombent entières. Chaque entrée
// a un numéro qui ne change jamais : une sélection, une correspondance ou un
// enregistrement la retrouvent après une chute.
#include "LigneTrace.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

enum class SorteLigne : std::uint8_t {
  Octets,    // émis ou reçus
  Evenement, // une ligne d'état
  Marque,    // le ":" de départ
  Sens,      // la ligne grise du décodage
  Note       // tapée par l'utilisateur
};

// Ce que des entrées ont en commun (en-tête, suite, fin) : gardé une fois
// pour toutes celles qui le partagent. Les textes qui sont le fait même (un
// événement, une note) en ont un à eux.
struct TextesTrace {
  QString entete;
  QList<MorceauTrace> suite, fin;
  bool operator==(const TextesTrace &) const = default;
};
size_t qHash(const TextesTrace &t, size_t graine = 0);

// Une entrée gardée : un petit enregistrement à plat. Ses octets sont une
// copie serrée à elle (dans un bloc partagé avec ses voisines pour les
// petites), ses textes partagés ; l'heure et le temps de réponse restent
// des valeurs. La ligne du décodage, presque toujours neuve, garde son texte
// dans les blocs des octets : ni nœud ni table pour un texte qui ne
// reviendra pas.
struct LigneTrace {
  std::int64_t Numero = 0;
  std::int64_t Quand = 0; // millisecondes depuis l'époque
  std::int64_t DelaiNs = -1;
  const TextesTrace *Textes = nullptr;
  const char *Octets = nullptr;
  std::int32_t NOctets = 0;
  int Largeur = 0; // en colonnes
  std::uint32_t CouleurEntete = Couleur::Bleu;
  SorteLigne Sorte = SorteLigne::Evenement;
  std::uint8_t Drapeaux = 0;
  enum : std::uint8_t { Hexa = 1, Chaine = 2, Heure = 4, EnteteCompte = 8, TexteAPlat = 16 };

  // Les octets reçus ou émis ; aucun pour une ligne de texte.
  QByteArrayView OctetsVus() const {
    return Drapeaux & TexteAPlat ? QByteArrayView() : QByteArrayView(Octets, NOctets);
  }
  // L'entrée à rendre ; ses octets restent ceux du modèle (ou de
  // l'instantané) : à rendre tout de suite, pas à garder.
  EntreeTrace Rendu() const;
};

// Les blocs qui portent les octets, partagés avec les instantanés.
struct BlocOctets {
  std::shared_ptr<char[]> octets;
  qsizetype taille = 0;
  qsizetype pris = 0;
  std::int64_t dernier = -1; // numéro de la dernière entrée qu'il porte
};

// Une copie qui garde textes et octets en vie : un fil peut la lire pendant
// que la trace continue.
struct InstantaneTrace {
  std::vector<LigneTrace> lignes;
  std::vector<std::shared_ptr<const void>> gardes;
};

class ModeleTrace {
public:
  static constexpr qsizetype MaxLignesDefaut = 100000;
  static constexpr qint64 BudgetDefaut = 64'000'000;
  // Ce qu'une entrée coûte en plus de ses octets : son enregistrement de 56
  // octets, sa part des blocs de la file et du tas qu'elle agite en passant
  // (mesuré sur 200 000 entrées de 16 octets : environ 85 octets de mémoire
  // du processus par entrée en plus de ses octets). Les textes partagés et
  // les blocs d'octets sont comptés une fois, à leur taille.
  static constexpr qint64 SurcoutEntree = 80;
  static constexpr qint64 BlocTas = 32;
  // Jusqu'à tant d'octets, une entrée va dans un bloc partagé de BlocPetits.
  static constexpr qsizetype MaxPetite = 512;
  static constexpr qsizetype BlocPetits = 32 * 1024;
  // Une ligne de texte plus longue garde ses textes comme les autres.
  static constexpr qsizetype MaxTexteAPlat = 1 << 20;

  ModeleTrace() = default;
  ModeleTrace(const ModeleTrace &) = delete;
  ModeleTrace &operator=(const ModeleTrace &) = delete;

  // L'entrée prend sa propre copie des octets : une tranche d'un tampon plus
  // grand (QTcpSocket::read) garderait le tampon entier. Son numéro. Avec
  // une heure, elle est datée de son heure.
  std::int64_t Ajoute(SorteLigne sorte, const EntreeTrace &e, std::int64_t quand = 0);
  // Remplace la dernière entrée (une note qu'on tape) ; son numéro reste.
  void RemplaceDerniere(const EntreeTrace &e);
  void Efface();

  qsizetype Taille() const { return qsizetype(lignes.size()); }
  bool Vide() const { return lignes.empty(); }
  const LigneTrace &A(qsizetype i) const { return lignes[std::size_t(i)]; }
  const LigneTrace &Derniere() const { return lignes.back(); }
  // Numéro de la première entrée gardée, et celui de la prochaine.
  std::int64_t Premier() const { return premier; }
  std::int64_t Prochain() const { return premier + Taille(); }
  // La place d'un numéro, -1 s'il est tombé ou pas encore venu.
  qsizetype Place(std::int64_t numero) const;
  const LigneTrace *Ligne(std::int64_t numero) const;
  int LargeurMax() const { return largeurs.empty() ? 0 : largeurs.rbegin()->first; }

  qint64 Poids() const { return poids; }
  // Ce que coûtent des textes gardés pour la première fois.
  static qint64 PoidsDe(const TextesTrace &t);
  qint64 Budget() const { return budget; }
  // Ce qui reste après une chute : un seizième de marge sous le budget.
  qint64 Cible() const { return budget - budget / 16; }
  void FixeBudget(qint64 octets);
  qsizetype MaxLignes() const { return maxLignes; }
  void FixeMaxLignes(qsizetype n);
  // Entrées tombées depuis le début (ou le dernier effacement compris).
  std::int64_t Tombees() const { return tombees; }

  InstantaneTrace Instantane() const;

private:
  // Les textes eux-mêmes : une entrée qui tombe retrouve son nœud par son
  // pointeur, sans hacher ses textes.
  struct Noeud : TextesTrace {
    qint64 poids = 0;
    std::int64_t parts = 0; // entrées du modèle qui le portent
  };
  static Noeud *NoeudDe(const TextesTrace *t) {
    return static_cast<Noeud *>(const_cast<TextesTrace *>(t));
  }
  void Borne();
  void Retire();
  void Pose(LigneTrace &l, const EntreeTrace &e);
  void Lache(const LigneTrace &l);
  const TextesTrace *Prend(TextesTrace &&t);
  const char *Copie(std::int64_t numero, QByteArrayView o);
  void LibereBlocs(std::deque<BlocOctets> &blocs);
  std::deque<LigneTrace> lignes;
  QHash<TextesTrace, std::shared_ptr<Noeud>> textes;
  Noeud *recents[4] = {};
  unsigned prochainRecent = 0;
  const char *TexteAPlat(std::int64_t numero, QByteArrayView t);
  const char *textesRecents[4] = {};
  unsigned prochainTexte = 0;
  // Les petites et les grandes à part : chaque file de blocs reste dans
  // l'ordre des entrées, le plus ancien bloc tombe avec sa dernière entrée.
  std::deque<BlocOctets> petits, grands;
  std::int64_t premier = 0;
  std::int64_t tombees = 0;
  qint64 poids = 0;
  qint64 budget = BudgetDefaut;
  qsizetype maxLignes = MaxLignesDefaut;
  std::map<int, qsizetype> largeurs; // largeur -> nombre d'entrées
};

// --- Recherche --------------------------------------------------------------
struct MotifTrace {
  QString texte;     // en texte : ce que la ligne montre
  QByteArray octets; // en hexadécimal : les octets de l'entrée
  bool hexa = false;
  bool casse = false; // respecter la casse
  bool valide = true; // faux : une saisie hexadécimale qui n'en est pas
  bool Vide() const { return hexa ? octets.isEmpty() : texte.isEmpty(); }
};
// "0A 0F", "0a0f" ; invalide si ce ne sont pas des paires de chiffres.
MotifTrace MotifRecherche(const QString &saisie, bool hexa, bool casse);

struct Trouvaille {
  std::int64_t numero = -1;
  int colonne = 0;
  int longueur = 0;
  bool operator==(const Trouvaille &) const = default;
};

// Les correspondances d'une ligne, de gauche à droite. En hexadécimal, sur
// les octets gardés et seulement si la ligne les montre en hexa.
QList<Trouvaille> ChercheLigne(const LigneTrace &l, const MotifTrace &m);
// La prochaine correspondance après (numero, colonne), ou avant avec
// arriere, en repartant de l'autre bout ; aucune s'il n'y en a pas.
std::optional<Trouvaille> Prochaine(const ModeleTrace &t, const MotifTrace &m, std::int64_t numero,
                                    int colonne, bool arriere);

// Le comptage des correspondances, de la fin vers le début, par tranches de
// temps : une trace pleine ne se parcourt pas d'un coup. Les entrées qui
// arrivent ensuite ne sont pas comptées ; celles qui tombent en cours
// restent comptées.
class BalayageTrace {
public:
  static constexpr int MaxGardees = 1000;
  void Commence(const ModeleTrace &t, const MotifTrace &m);
  // Vrai quand tout est parcouru.
  bool Avance(const ModeleTrace &t, qint64 trancheNs);
  bool Fini() const { return fini; }
  int Trouvees() const { return trouvees; }
  // Les dernières, au plus MaxGardees, de la fin vers le début.
  const QList<Trouvaille> &Gardees() const { return gardees; }
  const MotifTrace &Motif() const { return motif; }

private:
  MotifTrace motif;
  std::int64_t prochain = -1; // numéro de la prochaine ligne à parcourir
  bool fini = true;
  int trouvees = 0;
  QList<Trouvaille> gardees;
};

// --- Enregistrement ------------------------------------------------------------
// Le fichier d'une copie de la trace : texte ou HTML.
QByteArray DebutFichierTrace(bool html);
QByteArray FinFichierTrace(bool html);
void AjouteLigneFichier(QString &sortie, const LigneTrace &l, bool html);
