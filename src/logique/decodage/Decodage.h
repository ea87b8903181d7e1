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
#include <optional>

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

// --- Découverte EtherNet/IP --------------------------------------------
// L'identité qu'un équipement donne en réponse à ListIdentity.
struct IdentiteEthernetIP {
  std::uint16_t versionProtocole = 0;
  std::uint16_t fabricant = 0;
  std::uint16_t typeAppareil = 0;
  std::uint16_t codeProduit = 0;
  std::uint8_t revisionMajeure = 0;
  std::uint8_t revisionMineure = 0;
  std::uint16_t statut = 0;
  std::uint32_t numeroSerie = 0;
  QString nomProduit; // caractères imprimables seulement
  std::uint8_t etat = 0;
  std::uint32_t adresse = 0; // IPv4, 192.168.0.1 = 0xC0A80001
  std::uint16_t port = 0;
};
// Les identités d'une réponse ListIdentity entière, dans l'ordre ; rien si la
// trame n'en est pas une ou si une longueur ne tombe pas juste.
std::optional<QList<IdentiteEthernetIP>> LitListIdentity(const QByteArray &trame);
// Noms des fabricants courants et des types d'appareil CIP ; vide sinon.
QString NomFabricantCip(std::uint16_t numero);
QString NomTypeAppareilCip(std::uint16_t type);

// --- Délai de réponse ----------------------------------------------------
// "+1.4 ms" sous 10 ms, "+12 ms" au-delà ; un délai négatif compte pour 0.
QString TexteDelai(qint64 nanosecondes);
// Ses caractères, sans le mettre en texte.
int LongueurDelai(qint64 nanosecondes);
// Le même posé dans t (32 octets au moins) ; sa longueur.
int EcritDelai(char *t, qint64 nanosecondes);
