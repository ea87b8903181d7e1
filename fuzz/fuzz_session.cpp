// Cible libFuzzer : relecture d'un fichier de session ou de trames venu
// d'ailleurs. Ce qui est accepté doit se réécrire et se relire à l'identique.
#include "Session.h"
#include "TramesEnregistrees.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
  if (taille < 1)
    return 0;
  // Premier octet : quel lecteur.
  const QByteArray octets(reinterpret_cast<const char *>(donnees + 1), qsizetype(taille - 1));
  QString erreur;
  if (donnees[0] & 1) {
    QList<TrameEnregistree> trames;
    if (!DecodeFichierTrames(octets, trames, erreur)) {
      if (erreur.isEmpty() || !trames.isEmpty())
        std::abort();
      return 0;
    }
    QList<TrameEnregistree> relues;
    if (!DecodeFichierTrames(EncodeFichierTrames(trames), relues, erreur) || relues != trames)
      std::abort();
    return 0;
  }
  Session s;
  if (!DecodeSession(octets, s, erreur)) {
    // Refusé : rien d'ouvert à moitié, et une raison.
    if (erreur.isEmpty() || !s.fenetres.isEmpty())
      std::abort();
    return 0;
  }
  const QByteArray ecrit = EncodeSession(s);
  Session relue;
  if (!DecodeSession(ecrit, relue, erreur) || EncodeSession(relue) != ecrit)
    std::abort();
  return 0;
}
