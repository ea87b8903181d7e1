#pragma once
// Rendu des octets dans les textes des constructeurs de trames.
#include <QByteArray>
#include <QString>

// 0 à 9, A à F, a à f.
bool ChiffreHexa(char16_t c);
// "#41" : un octet en notation de trame, chiffres majuscules.
QString OctetDiese(unsigned valeur);
// "$41" : un octet tel que l'affichent les étiquettes d'en-tête.
QString OctetDollar(unsigned valeur);
// Chaque octet en notation de trame.
QString OctetsDiese(const QByteArray &octets);

// Règle des textes tapés dans un constructeur : "#" et deux chiffres
// hexadécimaux font un octet, "##" un "#" comme dans l'édition d'envoi, tout
// autre "#" est lui-même.
// Rendu en notation sûre : chaque "#" seul devient "#23" et CR, LF "#0D",
// "#0A", pour que le décodage du terminal redonne exactement ces octets.
QString NotationConstructeur(const QString &texte);
// Les octets de ce texte selon la même règle.
QByteArray OctetsConstructeur(const QString &texte);
