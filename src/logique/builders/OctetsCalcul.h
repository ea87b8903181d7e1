#pragma once
// Rendu des octets dans les textes des constructeurs de trames.
#include <QByteArray>
#include <QString>

// "#41" : un octet en notation de trame, chiffres majuscules.
QString OctetDiese(unsigned valeur);
// "$41" : un octet tel que l'affichent les étiquettes d'en-tête.
QString OctetDollar(unsigned valeur);
// Chaque octet en notation de trame.
QString OctetsDiese(const QByteArray &octets);
