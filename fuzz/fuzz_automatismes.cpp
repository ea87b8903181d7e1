// Cible libFuzzer : motifs des réponses automatiques et des séquences, et
// leurs fichiers. Le premier octet choisit : un motif fait de jetons (« * »,
// « #?? », un octet) lu contre une réception et contre une lecture de
// référence, un motif en texte brut, un fichier de règles, une séquence
// relue puis déroulée sur une horloge fictive.
#include "ControleTexte.h"
#include "ReponsesAutomatiques.h"
#include "Sequence.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
// Programmation dynamique : -1 pour « * », -2 pour « #?? ».
bool Reference(const std::vector<int> &motif, const QByteArray &o) {
  // A cell ligne[i] is 1 when the tokens read so far match exactly the first i bytes of o. Before
  // the first token only i = 0 holds, since an empty pattern matches nothing but an empty
  // reception.
  const std::size_t n = std::size_t(o.size());
  std::vector<char> ligne(n + 1, 0), suivante(n + 1);
  ligne[0] = 1;
  for (int p : motif) {
    for (std::size_t i = 0; i <= n; ++i) {
      // A star matches nothing, keeping ligne[i], or takes one more byte, extending suivante[i -
      // 1]. That cell belongs to the same row, so i must go upwards.
      if (p == -1)
        suivante[i] = ligne[i] || (i > 0 && suivante[i - 1]);
      else
        suivante[i] = i > 0 && (p == -2 || p == std::uint8_t(o[qsizetype(i - 1)])) && ligne[i - 1];
    }
    std::swap(ligne, suivante);
  }
  return ligne[n];
}

void Motifs(const std::uint8_t *d, std::size_t taille) {
  if (taille < 1)
    return;
  // The first byte gives the number of pattern tokens, capped by what remains; the rest is the
  // reception. With taille 6 and d[0] = 2, tokens come from d[1] and d[2], and d[3] to d[5] are
  // received.
  const std::size_t longueur = std::min<std::size_t>(d[0], taille - 1);
  QString texte;
  std::vector<int> ref;
  for (std::size_t i = 1; i <= longueur; ++i) {
    if (d[i] == 0xF0) {
      texte += QLatin1Char('*');
      ref.push_back(-1);
    } else if (d[i] == 0xF1) {
      texte += QStringLiteral("#?") + QLatin1Char('?');
      ref.push_back(-2);
    } else {
      // Literal bytes are written in hexadecimal, so a literal star becomes "#2a" and can't be
      // read as a wildcard.
      texte += QStringLiteral("#%1").arg(d[i], 2, 16, QLatin1Char('0'));
      ref.push_back(d[i]);
    }
  }
  const QByteArray recu(reinterpret_cast<const char *>(d + 1 + longueur),
                        qsizetype(taille - 1 - longueur));
  const std::optional<Motif> m = Motif::Compile(texte);
  // Compile must refuse the empty pattern and accept every other one built here.
  if (ref.empty() != !m)
    std::abort();
  if (m && m->Correspond(recu) != Reference(ref, recu))
    std::abort();
}

void Regles(const QByteArray &o) {
  QList<RegleReponse> lues;
  QString erreur;
  if (!DecodeFichierRegles(o, lues, erreur)) {
    ControleTexte(erreur.left(4096));
    return;
  }
  ReponsesAutomatiques r;
  // ce que le fichier a laissé passer, les règles le prennent
  if (!r.Remplace(lues))
    std::abort();
  QList<RegleReponse> relues;
  if (!DecodeFichierRegles(EncodeFichierRegles(lues), relues, erreur) || relues != lues)
    std::abort();
  r.MetEnMarche(true);
  // Windows of 16 bytes advance by 7 and so overlap; past the end of o, mid gives an empty
  // reception, which the rules must also withstand.
  for (std::int64_t t = 0; t < 64; ++t) {
    r.Recoit(o.mid(t * 7, 16), t);
    r.Echues(t * 1000);
  }
}

void Deroule(const QByteArray &o) {
  Sequence s;
  QString erreur;
  if (!DecodeFichierSequence(o, s, erreur))
    return;
  DeroulementSequence d;
  if (!d.Charge(s))
    std::abort();
  Sequence relue;
  if (!DecodeFichierSequence(EncodeFichierSequence(s), relue, erreur) || !(relue == s))
    std::abort();
  std::int64_t us = 0;
  QList<ActionSequence> a = d.Demarre(us);
  // The limit of 512 turns ends the run even if the sequence never leaves EnCours.
  for (int tic = 0; tic < 512 && d.Etat() == EtatSequence::EnCours; ++tic) {
    for (const ActionSequence &x : a)
      if (x.sorte != ActionSequence::Sorte::Envoi)
        ControleTexte(x.texte);
    us += 250'000;
    // Every third turn, starting with the first, delivers bytes instead of a tick.
    a = tic % 3 ? d.Tic(us) : d.Recoit(o.mid(tic, 8), us);
  }
  ControleTexte(d.Rapport().Resume());
  d.Rapport().Csv();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
  if (taille < 1)
    return 0;
  const QByteArray reste(reinterpret_cast<const char *>(donnees + 1), qsizetype(taille - 1));
  switch (donnees[0] % 4) {
  case 0:
    Motifs(donnees + 1, taille - 1);
    break;
  case 1: {
    // The first byte is the pattern's length. If it exceeds what is left, mid shortens the pattern
    // and the reception is empty. There is no reference reading here.
    const int coupe = reste.isEmpty() ? 0 : std::uint8_t(reste[0]);
    const std::optional<Motif> m = Motif::Compile(QString::fromLatin1(reste.mid(1, coupe)));
    if (m)
      m->Correspond(reste.mid(1 + coupe));
    break;
  }
  case 2:
    Regles(reste);
    break;
  case 3:
    Deroule(reste);
    break;
  }
  return 0;
}
