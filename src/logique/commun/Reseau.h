#pragma once
// Textes et règles des fenêtres TCP qui ne dépendent d'aucune fenêtre.
#include <QString>

// Adresse d'un client à montrer : celle que le système a donnée, sinon le
// dire (un client remis à zéro avant d'être accepté n'a plus d'adresse).
QString AdresseOuInconnue(const QString &adresse);
