// Cible libFuzzer : lecture EtherNet/IP et CIP. Le premier octet choisit
// l'emballage : trame brute, message CIP dans un SendRRData aux longueurs
// justes, ou demande embarquée dans un Unconnected Send.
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
  if (taille < 1)
    return 0;
  const std::uint8_t choix = donnees[0];
  QByteArray o(reinterpret_cast<const char *>(donnees + 1), qsizetype(taille - 1));
  switch (choix % 3) {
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
  }
  for (Nature n : {Nature::Demande, Nature::Reponse})
    ControleTexte(DecodeEthernetIP(o, n));
  ControleTexte(Decode(o, Sens::Reception, Transport::ClientTcp));
  return 0;
}
