// Cible libFuzzer : rendu d'une entrée de trace sur des octets et des
// drapeaux quelconques, par plages de colonnes, et recherche dessus.
#include "LigneTrace.h"
#include "ModeleTrace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
  if (taille < 5)
    return 0;
  // Quatre octets de choix : drapeaux, plage, longueur du motif, faits rendus
  // à la demande (heure, temps de réponse, fin).
  const std::uint8_t choix = donnees[0], a = donnees[1], lm = donnees[2] % 8, faits = donnees[3];
  const QByteArray reste(reinterpret_cast<const char *>(donnees + 4), qsizetype(taille - 4));
  const QByteArray motif = reste.left(lm);
  EntreeTrace e =
      EntreeOctets(QString::number(reste.size()) + QLatin1Char(':'), reste, choix & 1, choix & 2,
                   (choix & 4) ? QStringLiteral("<OK>") : QString(), Couleur::Lime);
  if (choix & 8)
    e.suite.append({DepuisAnsi(motif), Couleur::Vert});
  if (faits & 1)
    e.heure = std::int64_t(faits) * 86'399'977;
  if (faits & 2)
    e.delaiNs = std::int64_t(faits) * std::int64_t(faits) * 7'777'777;
  if (faits & 4)
    e.fin.append({DepuisAnsi(motif), faits & 8 ? Couleur::Vert : Couleur::Rouge});
  const QString ligne = TexteEntree(e);
  const int l = LargeurEntree(e);
  if (ligne.size() != l)
    std::abort();
  // Une plage rend les mêmes colonnes que la ligne entière.
  const int debut = a % (l + 2), fin = debut + int(choix >> 4) * 37;
  if (TexteEntree(e, debut, fin) != ligne.mid(debut, fin - debut))
    std::abort();
  // L'entrée gardée à plat se rend comme celle qui est venue.
  ModeleTrace t;
  t.Ajoute(SorteLigne::Octets, e, e.heure);
  if (TexteEntree(t.Derniere().Rendu()) != ligne || t.Derniere().Largeur != l)
    std::abort();
  // Le texte de la ligne, en ligne du décodage (gardé à plat dans les blocs,
  // après des octets de longueur quelconque) : rendu pareil, sans octets.
  EntreeTrace sens;
  sens.entete = ligne;
  sens.couleurEntete = Couleur::Gris;
  t.Ajoute(SorteLigne::Sens, sens);
  if (TexteEntree(t.Derniere().Rendu()) != ligne || t.Derniere().Largeur != l ||
      !t.Derniere().OctetsVus().isEmpty())
    std::abort();
  t.Ajoute(SorteLigne::Octets, e, e.heure);
  const bool hexa = choix & 16;
  const MotifTrace m = MotifRecherche(hexa ? QString::fromLatin1(motif.toHex()) : DepuisAnsi(motif),
                                      hexa, choix & 32);
  for (const Trouvaille &x : ChercheLigne(t.Derniere(), m)) {
    if (x.colonne < 0 || x.longueur <= 0 || x.colonne + x.longueur > l)
      std::abort();
    const QString vu = ligne.mid(x.colonne, x.longueur);
    if (hexa ? vu != QString::fromLatin1(motif.toHex(' ').toUpper()).prepend(QLatin1Char(' '))
             : vu.compare(m.texte, m.casse ? Qt::CaseSensitive : Qt::CaseInsensitive) != 0)
      std::abort();
  }
  return 0;
}
