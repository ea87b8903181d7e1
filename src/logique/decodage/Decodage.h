#pragma once
// Lecture de ce qui passe sur la liaison : vérification des trailers d'une
// réception, sens des trames Modbus et EtherNet/IP, délai de réponse.
// Fonctions pures sur des octets : les octets reçus viennent du dehors, aucun
// champ de longueur n'est cru au-delà des octets présents.
#include "Trame.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// --- Vérification des trailers -------------------------------------------

// Un marqueur par trailer vérifiable choisi (LRC8, CRC16, somme), dans l'ordre
// de la trame : " <CRC OK>" en vert, " <CRC faux : attendu 41 42>" en rouge ;
// vide si la fenêtre n'en met aucun. Les morceaux suivent le marqueur de la
// réception. Une réception qui ne peut pas contenir les trailers donne le seul
// " <trop court>". Le caractère de début, s'il est choisi, ouvre la trame : ce
// qui le précède est laissé de côté.
QList<MorceauTrace> VerifieTrailers(const QByteArray &recue, const Trailers &t, SorteSomme somme);

// --- Décodage ------------------------------------------------------------
enum class Sens { Emission, Reception };
enum class Transport { Serie, ClientTcp, ServeurTcp };
// Ce qu'une trame devrait être : le serveur TCP reçoit des demandes, les
// autres fenêtres en envoient.
enum class Nature { Demande, Reponse };
Nature NatureAttendue(Sens sens, Transport transport);

// Le sens d'une trame en une ligne, ou une chaîne vide si elle ne se lit pas
// comme une trame entière d'un protocole connu : jamais de sens douteux.
// Série : Modbus RTU ; TCP : Modbus TCP puis EtherNet/IP.
QString Decode(const QByteArray &octets, Sens sens, Transport transport);

// Chaque lecteur essaie d'abord la nature donnée, puis l'autre (un écho de
// la demande sur un bus deux fils, un pair qui joue l'autre rôle).
QString DecodeModbusRtu(const QByteArray &octets, Nature nature);
QString DecodeModbusTcp(const QByteArray &octets, Nature nature);
QString DecodeEthernetIP(const QByteArray &octets, Nature nature);

// --- Délai de réponse ----------------------------------------------------
// "+1.4 ms" sous 10 ms, "+12 ms" au-delà ; un délai négatif compte pour 0.
QString TexteDelai(qint64 nanosecondes);
