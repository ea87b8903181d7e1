// Cible libFuzzer : décodage puis trailers sur un texte quelconque.
#include "../tests/commun/logique/ChoixTrailers.h"
#include "Trame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
  if (taille < 1)
    return 0;
  // Premier octet : le choix des trailers et de la sorte de somme.
  const std::uint8_t choix = donnees[0];
  const Trailers t = TrailersDeBits(choix);
  const auto sorte = static_cast<SorteSomme>((choix >> 6) % 3);
  const QByteArray texte(reinterpret_cast<const char *>(donnees + 1), qsizetype(taille - 1));
  const RegleCRLF regle = (choix & 128) ? RegleCRLF::Garder : RegleCRLF::Supprimer;
  const QByteArray trame = DecodeTrame(texte, regle);
  // Le décodage ne rallonge jamais le texte.
  if (trame.size() > texte.size())
    std::abort();
  const int limite = (choix & 64) ? 255 : 0;
  const TrameEncadree r = EncadreTrame(trame, t, sorte, limite);
  if (r.ok && limite > 0 && r.trame.size() > limite)
    std::abort();
  if (!r.ok && (r.erreur.isEmpty() || !r.trame.isEmpty()))
    std::abort();
  // Aller-retour Windows-1252 sans perte.
  if (VersAnsi(DepuisAnsi(trame)) != trame)
    std::abort();
  return 0;
}
