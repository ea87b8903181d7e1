#pragma once
// Réglages d'une fenêtre terminal vers la table clé / valeur des sessions et
// de la mémoire des réglages, et retour. Une clé absente de la table laisse
// la valeur en place : une mémoire partielle ne touche que ce qu'elle tient.
#include "CoeurTerminal.h"
#include "ReglagesFenetres.h"

#include <QVariantMap>

struct TVoie;

// Capture, affichage et trailers ; SiNonVide pour la série seulement.
QVariantMap CarteCommuns(SorteFenetre sorte, const ReglagesTerminal &r);
void PoseCommuns(const QVariantMap &carte, ReglagesTerminal &r);

// Ligne série (vitesse, format, time-outs, caractère de fin) et communs ;
// le port sous "Port" quand la voie en nomme un.
QVariantMap CarteVoie(const TVoie &v, const ReglagesTerminal &r);
// Le port n'est pas posé ici : il se nomme par FixeNomPort.
void PoseCarteVoie(const QVariantMap &carte, TVoie &v, ReglagesTerminal &r);

// Fenêtres TCP : port, adresse du client (ip nul pour un serveur), communs.
QVariantMap CarteTcp(SorteFenetre sorte, int port, const int *ip, const ReglagesTerminal &r);
void PoseCarteTcp(const QVariantMap &carte, int &port, int *ip, ReglagesTerminal &r);

// La socket UDP : son extrémité locale et la réponse au dernier expéditeur.
struct ExtremiteUdp {
  int PortLocal = 0;     // 0 : celui que donne le système
  QString AdresseLocale; // vide : toutes
  bool Repondre = false; // envoyer au dernier expéditeur
};

// Fenêtre UDP : destination (port, adresse), extrémité locale, communs.
QVariantMap CarteUdp(int port, const int *ip, const ExtremiteUdp &local, const ReglagesTerminal &r);
void PoseCarteUdp(const QVariantMap &carte, int &port, int *ip, ExtremiteUdp &local,
                  ReglagesTerminal &r);
