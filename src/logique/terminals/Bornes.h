#pragma once
// Longueurs que les éditions d'envoi acceptent, et ce qu'on dit quand un
// texte les dépasse : coller un texte énorme figeait toutes les fenêtres.
#include "COMDRV2.h"

#include <QString>

// Une trame série tient au plus TailleBuffer octets, et un octet s'écrit en
// trois caractères au plus ("#hh") : l'édition n'a jamais besoin de plus.
constexpr qsizetype LongueurEditionSerie = 3 * qsizetype(TailleBuffer);
// L'édition d'une ligne des fenêtres TCP garde sa longueur de toujours (celle
// d'une ligne de Qt), mais la coupure se dit.
constexpr qsizetype LongueurEditionIp = 32767;

// Caractères d'un texte inséré qui tiennent encore dans une édition de
// longueur actuel, dont remplace caractères sélectionnés sont remplacés.
qsizetype PlaceRestante(qsizetype actuel, qsizetype remplace, qsizetype limite);
// Le début de texte qui tient en place caractères, sans couper une paire
// de substitution en deux.
QString DebutQuiTient(const QString &texte, qsizetype place);
// Le message d'une coupure.
QString TexteCoupe(qsizetype limite);
