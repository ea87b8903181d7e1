#pragma once
// Relecture de trames par le dissecteur de Wireshark : le texte hexadécimal
// passe par text2pcap, la capture par tshark en champs.
#include <QByteArray>
#include <QString>
#include <QStringList>

struct LectureTshark {
  QString erreur; // vide si tout s'est bien passé
  QStringList lignes;
};

// Faux si tshark ou text2pcap manque : le test passe alors son tour.
bool TsharkPresent();
// vidage : le texte que lit text2pcap ; les options de text2pcap viennent
// avant ses fichiers, celles de tshark après "-r capture".
LectureTshark LitParTshark(const QByteArray &vidage, const QStringList &optionsText2pcap,
                           const QStringList &optionsTshark);
