#pragma once
// Le rendu d'une entrée de trace en texte et en couleurs, une fonction pure :
// la vue, l'enregistrement, le journal et la recherche rendent par elle. Une
// police à chasse fixe fait d'une colonne un caractère : une plage de
// colonnes se rend sans rendre le reste de la ligne (une réception de 16 Kio
// en hexa en fait 49 152).
#include "Trame.h"

#include <QByteArray>
#include <QList>
#include <QString>

// "hh:mm:ss.zzz", l'heure locale d'une entrée.
QString TexteHeure(std::int64_t msDepuisEpoque);
// Ses colonnes devant l'en-tête, espace comprise.
inline constexpr int LargeurHeure = 13;

// Colonnes de la ligne entière.
int LargeurEntree(const EntreeTrace &e);
// La première colonne des octets en hexadécimal (après l'en-tête).
int DebutHexa(const EntreeTrace &e);

// Les morceaux des colonnes [debut, fin) ; fin < 0 : jusqu'au bout. Deux
// morceaux voisins ne sont jamais de la même couleur.
QList<MorceauTrace> MorceauxColonnes(const EntreeTrace &e, int debut = 0, int fin = -1);
QString TexteEntree(const EntreeTrace &e, int debut = 0, int fin = -1);
// Le même texte, ajouté au bout de t.
void AjouteTexteEntree(QString &t, const EntreeTrace &e, int debut = 0, int fin = -1);
// La ligne en HTML, fin de ligne comprise : le texte est échappé, jamais balisé.
void AjouteHtml(QString &html, const EntreeTrace &e);

// Une réception coupée après chaque caractère de fin : une trame par
// morceau, le dernier sans fin s'il en manque une.
QList<QByteArray> CoupeTrames(const QByteArray &octets, char fin);
