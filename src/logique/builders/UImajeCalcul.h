#pragma once
// Trame de message Imaje : identifiant, longueur, tête, mot de structure,
// blocs optionnels, texte, puis le OU exclusif de tout ce qui précède.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// Valeurs des champs du dialogue ; les valeurs par défaut sont celles de sa création.
struct ChampsImaje {
  int seIdentifiant = 87;
  int seTete = 1;
  int cPostD = 0; // nombre de post-dates : 0, 1 ou 2
  bool cGeneraux = false;
  bool cCompteur1 = false;
  bool cHor = false;
  // Paramètres généraux ; genB[k] est le bit k de l'octet O1.
  std::array<bool, 8> genB{};
  int seGenO2 = 0;
  int seGenO3 = 0;
  int seGenO4 = 0;
  int seGenO5 = 1;
  int seGenO7 = 1;
  int seGenO9 = 1;
  int seGenO11 = 1;
  int seGenO13 = 0;
  // Compteur 1
  int seCO1 = 4;
  bool cCO1_4 = false;
  bool cCO1_5 = false;
  bool cCO1_6 = false;
  bool cCO1_7 = true;
  bool cCO2 = false;
  int seCO3 = 1;
  int seCO4 = 9999;
  int seCO5 = 1;
  int seCO6 = 1;
  // Code horaire ; gH5 : 0 numérique, 1 alphabétique, 2 alphanumérique.
  int seH1 = 0;
  int seH2 = 0;
  int seH3 = 0;
  int seH4 = 0;
  int gH5 = 0;
  QString eTexte;
};

// Textes des étiquettes ; lMessage est la trame complète.
struct AffichageImaje {
  QString lIdentifiant, lLongueur, lTete, lStr;
  QString lO1, lO2, lO3, lO4, lO5, lO7, lO9, lO11, lO13;
  QString lCO1, lCO2, lCO3, lCO4, lCO5, lCO6;
  QString lH1, lH3, lH5;
  QString lMessage;
};

// Texte décimal complété de "0" à gauche et réduit à ses nombre derniers caractères.
QString DecimalFixe(long long valeur, int nombre);
// Octets que représente un texte : un "#" compte pour un et saute trois caractères.
int NombreOctets(const QString &texte);
// OU exclusif d'un texte de trame ; sans valeur (et erreur) si un "#" est
// suivi d'autre chose que des chiffres hexadécimaux.
std::optional<std::uint8_t> OuExclusif(const QString &texte, QString *erreur = nullptr);

AffichageImaje CalculeMessage(const ChampsImaje &c);
