// Cible libFuzzer : lecture Modbus RTU et TCP, vérification des trailers.
// Le premier octet choisit l'emballage : sans lui, libFuzzer ne trouverait
// presque jamais un CRC ou une longueur MBAP justes.
#include "../tests/commun/logique/ChoixTrailers.h"
#include "ControleTexte.h"
#include "Decodage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
  if (taille < 1)
    return 0;
  const std::uint8_t choix = donnees[0];
  QByteArray o(reinterpret_cast<const char *>(donnees + 1), qsizetype(taille - 1));
  const Nature nature = (choix & 1) ? Nature::Reponse : Nature::Demande;
  switch ((choix >> 1) % 3) {
  case 0:
    break;
  case 1: { // CRC juste
    const std::uint16_t crc = CRC16(o);
    o.append(char(crc & 0xFF));
    o.append(char(crc >> 8));
    break;
  }
  case 2: { // en-tête MBAP de la bonne longueur
    const qsizetype n = o.size() + 1;
    o.prepend(QByteArray() + char(0) + char(1) + char(0) + char(0) + char((n >> 8) & 0xFF) +
              char(n & 0xFF) + char(1));
    break;
  }
  }
  ControleTexte(DecodeModbusRtu(o, nature));
  ControleTexte(DecodeModbusTcp(o, nature));
  for (Transport t : {Transport::Serie, Transport::ClientTcp, Transport::ServeurTcp})
    ControleTexte(Decode(o, (choix & 8) ? Sens::Emission : Sens::Reception, t));

  const Trailers t = TrailersDeBits(choix >> 2);
  const auto sorte = static_cast<SorteSomme>(choix % 3);
  const QList<MorceauTrace> v = VerifieTrailers(o, t, sorte);
  if (v.size() > 3)
    std::abort();
  for (const MorceauTrace &d : v)
    ControleTexte(d.texte);
  // ce que la fenêtre enverrait se vérifie sans faute
  const TrameEncadree e = EncadreTrame(o, t, sorte);
  if (e.ok)
    for (const MorceauTrace &d : VerifieTrailers(e.trame, t, sorte))
      if (d.couleur != Couleur::Vert)
        std::abort();
  return 0;
}
