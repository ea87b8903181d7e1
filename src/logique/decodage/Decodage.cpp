/*
 * Works out whether a frame should be a request or a reply, then tries the readers of its
 * transport until one yields a text.
 */
#include "Decodage.h"

Nature NatureAttendue(Sens sens, Transport transport) {
  const bool serveur = transport == Transport::ServeurTcp;
  // The inequality is an exclusive or: a server receiving gives false != true, hence a request.
  return (sens == Sens::Emission) != serveur ? Nature::Demande : Nature::Reponse;
}

QString Decode(const QByteArray &octets, Sens sens, Transport transport) {
  const Nature nature = NatureAttendue(sens, transport);
  if (transport == Transport::Serie)
    return DecodeModbusRtu(octets, nature);
  const QString modbus = DecodeModbusTcp(octets, nature);
  if (!modbus.isEmpty())
    return modbus;
  return DecodeEthernetIP(octets, nature);
}
