// Cible libFuzzer : lecture EtherNet/IP et CIP. Le premier octet choisit
// l'emballage : trame brute, message CIP dans un SendRRData aux longueurs
// justes, demande embarquée dans un Unconnected Send, ou réponse de
// découverte (liste d'éléments, ou un seul élément d'identité ou de service)
// derrière un en-tête juste.
#include "ControleTexte.h"
#include "Decodage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QByteArray Le16(qsizetype v) { return QByteArray() + char(v & 0xFF) + char((v >> 8) & 0xFF); }

QByteArray SendRRData(const QByteArray &cip) {
  QByteArray data =
      QByteArray(6, '\0') + Le16(2) + Le16(0) + Le16(0) + Le16(0xB2) + Le16(cip.size()) + cip;
  return Le16(0x6F) + Le16(data.size()) + QByteArray(20, '\0') + data;
}

QByteArray EnTete(std::uint16_t commande, const QByteArray &donnees) {
  return Le16(commande) + Le16(donnees.size()) + QByteArray(20, '\0') + donnees;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
  if (taille < 1)
    return 0;
  const std::uint8_t choix = donnees[0];
  QByteArray o(reinterpret_cast<const char *>(donnees + 1), qsizetype(taille - 1));
  switch (choix % 7) {
  case 0:
    break;
  case 1:
    o = SendRRData(o);
    break;
  case 2: {
    QByteArray envoi = QByteArray::fromHex("520220062401079E") + Le16(o.size()) + o;
    if (o.size() % 2)
      envoi.append('\0');
    envoi += QByteArray::fromHex("01000101");
    o = SendRRData(envoi);
    break;
  }
  case 3:
    o = EnTete(0x63, o);
    break;
  case 4:
    o = EnTete(0x04, o);
    break;
  case 5:
    o = EnTete(0x63, Le16(1) + Le16(0x0C) + Le16(o.size()) + o);
    break;
  case 6:
    o = EnTete(0x04, Le16(1) + Le16(0x100) + Le16(o.size()) + o);
    break;
  }
  if (const auto identites = LitListIdentity(o))
    for (const IdentiteEthernetIP &id : *identites)
      ControleTexte(id.nomProduit);
  for (Nature n : {Nature::Demande, Nature::Reponse})
    ControleTexte(DecodeEthernetIP(o, n));
  ControleTexte(Decode(o, Sens::Reception, Transport::ClientTcp));
  return 0;
}
