#pragma once
// Les entrées de la trace d'une fenêtre terminal, une ligne chacune, gardées
// telles qu'elles ont été tracées (leurs octets, pas leur texte). Bornées par
// un nombre de lignes et par un budget d'octets qui compte ce que chaque
// entrée tient vraiment ; les plus anciennes tombent entières. Chaque entrée
// a un numéro qui ne change jamais : une sélection, une correspondance ou un
// enregistrement la retrouvent après une chute.
#include "LigneTrace.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>

enum class SorteLigne : std::uint8_t {
  Octets,    // émis ou reçus
  Evenement, // une ligne d'état
  Marque,    // le ":" de départ
  Sens,      // la ligne grise du décodage
  Note       // tapée par l'utilisateur
};

struct LigneTrace {
  std::int64_t Numero = 0;
  std::int64_t Quand = 0; // millisecondes depuis l'époque
  SorteLigne Sorte = SorteLigne::Evenement;
  int Largeur = 0; // en colonnes
  EntreeTrace Rendu;
};

class ModeleTrace {
public:
  static constexpr qsizetype MaxLignesDefaut = 100000;
  static constexpr qint64 BudgetDefaut = 64'000'000;
  // Ce qu'une entrée coûte en plus de ses octets et de ses textes : sa place
  // dans la file, et chaque bloc du tas qui les porte (mesuré : environ 280
  // octets par entrée de 16 octets).
  static constexpr qint64 SurcoutEntree = 144;
  static constexpr qint64 BlocTas = 32;

  // L'entrée prend sa propre copie des octets : une tranche d'un tampon plus
  // grand (QTcpSocket::read) garderait le tampon entier. Son numéro.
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
  static qint64 PoidsDe(const EntreeTrace &e);
  qint64 Budget() const { return budget; }
  // Ce qui reste après une chute : un seizième de marge sous le budget.
  qint64 Cible() const { return budget - budget / 16; }
  void FixeBudget(qint64 octets);
  qsizetype MaxLignes() const { return maxLignes; }
  void FixeMaxLignes(qsizetype n);
  // Entrées tombées depuis le début (ou le dernier effacement compris).
  std::int64_t Tombees() const { return tombees; }

  // Une copie qui partage textes et octets : un fil peut la lire pendant que
  // la trace continue.
  QList<LigneTrace> Instantane() const;

private:
  void Borne();
  void Retire();
  void Compte(const LigneTrace &l, int signe);
  void Pose(LigneTrace &l, const EntreeTrace &e);
  std::deque<LigneTrace> lignes;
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
