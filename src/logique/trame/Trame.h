#pragma once
// Notation des trames ("#hh", "##"), trailers d'émission, CRC-16 et morceaux
// de trace. Fonctions pures : aucune fenêtre, aucune boîte.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>

// --- Texte 8 bits (Windows-1252) ---------------------------------------
// Les positions 0x81, 0x8D, 0x8F, 0x90 et 0x9D donnent U+0081... comme Windows.
QChar CaractereAnsi(std::uint8_t octet);
QString DepuisAnsi(const QByteArray &octets);
// Un caractère absent de Windows-1252 devient '?'.
QByteArray VersAnsi(const QString &texte);

// --- Décodage ----------------------------------------------------------
enum class RegleCRLF {
  Supprimer, // fenêtre série : les lignes de l'édition sont jointes
  Garder     // fenêtres TCP : CR et LF partent tels quels
};
QByteArray DecodeTrame(const QByteArray &texte, RegleCRLF regle = RegleCRLF::Supprimer);
// Valeur d'un chiffre hexadécimal, -1 si ce n'en est pas un.
int ValeurHexa(char c);

// --- Trailers ------------------------------------------------------------
std::uint16_t CalculCRC16(std::uint8_t octet, std::uint16_t crc);
std::uint16_t CRC16(QByteArrayView octets); // départ 0xFFFF, CRC-16/MODBUS

// Chaque sorte de fenêtre calcule l'octet "$FF - Somme()" à sa façon.
enum class SorteSomme {
  Simple,         // fenêtre série : somme modulo 256
  ComplementDeux, // client TCP : 256 - somme, octets ESC exclus
  ComplementUn    // serveur TCP : 255 - somme, ESC compris
};
std::uint8_t OctetSomme(QByteArrayView trame, SorteSomme sorte);

struct Trailers {
  bool AvecDebut = false;
  int ValDebut = 2;
  bool AvecFin = false;
  int ValFin = 3;
  bool AvecLRC8 = false;
  bool AvecCRLF = false;
  bool AvecCRC16 = false;
  bool AvecFFSomme = false;
};

struct TrameEncadree {
  bool ok = true;
  QByteArray trame;
  QString erreur; // texte de la boîte d'erreur quand ok est faux
};

// limite > 0 : la trame est recoupée à limite octets après chaque trailer.
TrameEncadree EncadreTrame(const QByteArray &trame, const Trailers &t, SorteSomme somme,
                           int limite = 0);

// --- Trace ---------------------------------------------------------------
namespace Couleur {
constexpr std::uint32_t Bleu = 0x0000FF;
constexpr std::uint32_t Noir = 0x000000;
constexpr std::uint32_t Violet = 0x800080;
constexpr std::uint32_t Lime = 0x00FF00;
constexpr std::uint32_t Rouge = 0xFF0000;
constexpr std::uint32_t Gris = 0x808080;
constexpr std::uint32_t Vert = 0x008000;
} // namespace Couleur

struct MorceauTrace {
  QString texte;
  std::uint32_t couleur = Couleur::Noir;
  bool operator==(const MorceauTrace &) const = default;
};

// Rendu des octets : partie hexadécimale puis partie caractères.
QList<MorceauTrace> MorceauxOctets(const QByteArray &octets, bool avecHexa, bool avecChaine);

// Une entrée de trace, une ligne : l'en-tête, les octets rendus selon hexa et
// chaine (MorceauxOctets), puis les morceaux de la suite (marqueur, temps de
// réponse, contrôles). Les octets ne sont mis en texte qu'à l'affichage :
// LigneTrace.h rend une entrée, en entier ou sur quelques colonnes.
struct EntreeTrace {
  QString entete;
  std::uint32_t couleurEntete = Couleur::Bleu;
  QList<MorceauTrace> suite;
  // Les octets de l'entrée (vide pour une ligne d'événement) : la copie en
  // hexadécimal en a besoin même quand la trace ne les montre pas en hexa.
  QByteArray octets;
  bool hexa = false;
  bool chaine = false;
  // Des faits gardés comme valeurs, mis en texte seulement au rendu :
  // l'heure (millisecondes depuis l'époque) devant l'en-tête, le temps de
  // réponse en vert après la suite, puis la fin (les contrôles). -1 : aucun.
  std::int64_t heure = -1;
  std::int64_t delaiNs = -1;
  QList<MorceauTrace> fin;
};

EntreeTrace EntreeOctets(const QString &entete, const QByteArray &octets, bool avecHexa,
                         bool avecChaine, const QString &marqueur, std::uint32_t couleurMarqueur);
