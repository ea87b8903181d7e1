#pragma once
// Les réglages communs des trois fenêtres terminal, tels que le cœur les lit.
// Chaque champ a sa ligne dans la table des réglages (ReglagesFenetres.cpp) :
// sa clé, ses bornes, sa valeur par défaut, sa case du dialogue. Les valeurs
// d'une fenêtre neuve viennent de cette table, pas d'ici : {} n'est qu'une
// garde.
#include "Trame.h"

#include <QString>
#include <cstdint>

struct ReglagesTerminal {
  // Les valeurs par défaut de la table.
  ReglagesTerminal();

  // Rendu des octets dans la trace.
  bool AvecHexa{};
  bool AvecChaine{};
  // Trailers de chaque émission.
  Trailers Ecriture;
  // Capture : la voie série s'en sert ; les fenêtres TCP ne font que les
  // porter du dialogue à elles et retour.
  bool SurCar{};
  bool SiNonVide{};
  std::int32_t LongAttend{};
  // Options de la trace, éteintes par défaut : la trace est alors celle que
  // les utilisateurs connaissent, caractère pour caractère.
  bool Horodatage{};       // l'heure de l'entrée en tête de ligne
  bool TempsReponse{};     // après la réception qui clôt un échange
  bool VerifierReponses{}; // les trailers de la réception contrôlés
  bool Decoder{};          // une ligne grise : le sens de la trame
  bool UneLigneParTrame{}; // capture sur caractère de stop : une ligne par trame
  bool Journal{};          // chaque entrée ajoutée à un fichier
  QString FichierJournal;  // vide : le chemin par défaut
};
