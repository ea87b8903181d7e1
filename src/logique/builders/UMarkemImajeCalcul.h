#pragma once
// Requête Markem : en-tête de six octets avec sa somme, puis la zone des
// données fermée par son CRC-16 (octet faible en tête).
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace CodeMarkem {
constexpr std::uint8_t LectureCompteurs = 0xAB;
constexpr std::uint8_t SelectionRapide = 0xC5;
constexpr std::uint8_t SelectionNormale = 0xAA;
constexpr std::uint8_t MajDonnees = 0xC4;
} // namespace CodeMarkem

// Valeurs des champs du dialogue ; les valeurs par défaut sont celles de sa création.
struct ChampsMarkem {
  int eEntNum = 1; // numéro d'imprimante, 1..63
  std::uint8_t code = CodeMarkem::LectureCompteurs;
  std::array<bool, 8> eDataCmd{}; // eDataCmd[k] : bit k de la sous-commande
  std::int32_t eDataAlloc = 0;
  QString eSelNom;
  int eDataNombre = 0;
  std::array<QString, 4> eDataTexte;
};

// Ce que montre le calcul ; les étiquettes absentes gardent leur texte.
// Avec une erreur, rien n'est composé et rien ne change.
struct TrameMarkem {
  QString erreur;
  QString eEntNumero, eEntCode, eEntLongL, eEntLongH;
  std::optional<QString> eDataCmd, eDataAll, eDataNum;
  QString eTrame2;
};

struct EnteteMarkem {
  QString eTrame;  // les six octets d'en-tête
  QString eEntCHK; // la somme d'en-tête
};

// Zone des données au plus : ses deux octets de longueur.
constexpr int MaxDonneesMarkem = 65535;

TrameMarkem CalculeTrame(const ChampsMarkem &c);
// Somme = 0xFF - (les cinq octets) modulo 256.
EnteteMarkem CalculeEntete(std::uint8_t debut, std::uint8_t numero, std::uint8_t code,
                           std::uint8_t longL, std::uint8_t longH);
// Les lettres tapées dans le nom passent en majuscules (Windows-1252).
QString Majuscules(const QString &texte);
