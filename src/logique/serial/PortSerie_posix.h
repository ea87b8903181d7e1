#pragma once
// Traduction des réglages de ligne vers termios (Linux, termios2 pour les
// vitesses hors de la liste classique). À part pour être vérifiée seule.
#include "PortSerie.h"

struct termios2;

// Faux quand un code n'a pas d'équivalent (vitesse 0, 1,5 bit d'arrêt...).
bool TraduitConfig(const ConfigLigne &c, termios2 &t);
void LitTermios(const termios2 &t, ConfigLigne &c);

// Après un refus d'accès : le groupe de la voie, quand lui seul y a droit,
// et si l'utilisateur et sa session en sont.
void DiagnosticDroits(const QString &chemin, DiagnosticOuverture &d);
