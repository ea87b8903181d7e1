/*
 * Compiles a pattern text into segments of byte positions cut at the stars, then tests a whole
 * frame against them. Compile refuses a malformed text and prepares only the middle segments,
 * because the first and last are compared at fixed places. Correspond checks those two ends with
 * Egal, then has Cherche place each middle segment in order.
 */
#include "Motif.h"

// Control characters below 0x20 come out as #hh, so a line feed reads #0A; the cut at 64 counts
// characters before this expansion.
QString TexteLisible(const QString &t) {
  QString r;
  for (QChar c : t.left(64))
    r += c.unicode() < 0x20
             ? QStringLiteral("#%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper()
             : QString(c);
  if (t.size() > 64)
    r += QStringLiteral("…");
  return r;
}

std::optional<Motif> Motif::Compile(const QString &texte, QString *erreur) {
  auto refuse = [&](const QString &pourquoi) -> std::optional<Motif> {
    if (erreur)
      *erreur = pourquoi;
    return std::nullopt;
  };
  if (texte.size() > LongMotif)
    return refuse(QStringLiteral("motif de plus de %1 caractères").arg(LongMotif));
  // mêmes octets que l'émission du même texte : Windows-1252, « # » final seul gardé
  const QByteArray t = VersAnsi(texte);
  Motif m;
  m.segments.append(Segment());
  bool vide = true;
  const qsizetype n = t.size();
  for (qsizetype i = 0; i < n;) {
    const char c = t[i];
    if (c == '*') {
      vide = false;
      // Repeated stars add no segment, so a**b compiles like a*b. The first star always adds one,
      // so *a keeps an empty first segment, which fits any beginning.
      if (!m.segments.last().positions.isEmpty() || m.segments.size() == 1)
        m.segments.append(Segment());
      ++i;
      continue;
    }
    std::uint16_t p;
    // ## stands for one literal #, tested before the hex form; #41 gives 4 * 16 + 1 = 65. With
    // fewer than two characters after it, # is taken literally.
    if (c == '#' && i + 1 < n && t[i + 1] == '#') {
      p = '#';
      i += 2;
    } else if (c == '#' && i + 2 < n) {
      if (t[i + 1] == '?' && t[i + 2] == '?') {
        p = Joker;
      } else {
        const int h = ValeurHexa(t[i + 1]), l = ValeurHexa(t[i + 2]);
        if (h < 0 || l < 0)
          return refuse(QStringLiteral("« %1 » n'est ni un octet (#hh) ni un octet quelconque "
                                       "(#?"
                                       "?)")
                            .arg(TexteLisible(QString::fromLatin1(t.mid(i, 3)))));
        p = std::uint16_t(h * 16 + l);
      }
      i += 3;
    } else {
      p = std::uint8_t(c);
      ++i;
    }
    vide = false;
    m.segments.last().positions.append(p);
    ++m.minimum;
  }
  if (vide)
    return refuse(QStringLiteral("motif vide"));
  for (qsizetype s = 1; s + 1 < m.segments.size(); ++s)
    m.segments[s].Prepare();
  return m;
}

namespace {
// En deçà, la comparaison directe à chaque place coûte moins que les masques.
constexpr qsizetype SegmentCourt = 8;
} // namespace

// Builds one row of mots words per distinct byte, where bit j says position j accepts that byte.
// Rank 0 is left to bytes absent from the segment, whose row holds only the jokers. A short
// segment returns before mots is set, and Cherche then compares directly.
void Motif::Segment::Prepare() {
  const qsizetype n = positions.size();
  if (n < SegmentCourt)
    return;
  mots = int((n + 63) / 64);
  int distincts = 1;
  rang.fill(0);
  for (std::uint16_t p : positions)
    if (p != Joker && rang[p] == 0)
      rang[p] = std::uint16_t(distincts++);
  masques.assign(std::size_t(distincts) * std::size_t(mots), 0);
  for (qsizetype j = 0; j < n; ++j) {
    const std::uint64_t bit = std::uint64_t(1) << (j % 64);
    const std::size_t w = std::size_t(j / 64);
    if (positions[j] == Joker)
      for (int r = 0; r < distincts; ++r)
        masques[std::size_t(r) * std::size_t(mots) + w] |= bit;
    else
      masques[std::size_t(rang[positions[j]]) * std::size_t(mots) + w] |= bit;
  }
}

// La première place p >= debut où le segment tient avant fin ; -1 sinon.
qsizetype Motif::Segment::Cherche(const QByteArray &o, qsizetype debut, qsizetype fin) const {
  const qsizetype n = positions.size();
  if (mots == 0) {
    for (qsizetype ici = debut; ici + n <= fin; ++ici)
      if (Egal(positions, o, ici))
        return ici;
    return -1;
  }
  // bit j de d : les j + 1 derniers octets lus sont les j + 1 premières positions
  std::vector<std::uint64_t> d(std::size_t(mots), 0);
  const std::size_t dernierMot = std::size_t(mots - 1);
  const std::uint64_t dernierBit = std::uint64_t(1) << ((n - 1) % 64);
  for (qsizetype i = debut; i < fin; ++i) {
    const std::uint64_t *m = &masques[std::size_t(rang[std::uint8_t(o[i])]) * std::size_t(mots)];
    // The incoming 1 lets a match start at any byte; after that, the carry takes bit 63 of one
    // word into bit 0 of the next.
    std::uint64_t retenue = 1;
    for (std::size_t w = 0; w <= dernierMot; ++w) {
      const std::uint64_t haut = d[w] >> 63;
      d[w] = ((d[w] << 1) | retenue) & m[w];
      retenue = haut;
    }
    // The match ends at i: with 8 positions and i = 11, it starts at 4.
    if (d[dernierMot] & dernierBit)
      return i - n + 1;
  }
  return -1;
}

// Checks no bounds: the caller must ensure that debut + s.size() stays within o.
bool Motif::Egal(const QList<std::uint16_t> &s, const QByteArray &o, qsizetype debut) {
  for (qsizetype k = 0; k < s.size(); ++k)
    if (s[k] != Joker && s[k] != std::uint8_t(o[debut + k]))
      return false;
  return true;
}

// Sans retour arrière : le premier segment en tête, le dernier en queue, et
// chacun de ceux du milieu à sa première place possible, qui laisse le plus
// de place aux suivants.
bool Motif::Correspond(const QByteArray &recu) const {
  const qsizetype n = recu.size();
  // Also keeps the two ends from overlapping: a*a needs 2 bytes, so a lone a stops here.
  if (n < minimum)
    return false;
  const QList<std::uint16_t> &tete = segments.first().positions;
  if (segments.size() == 1)
    return n == tete.size() && Egal(tete, recu, 0);
  const QList<std::uint16_t> &queue = segments.last().positions;
  if (!Egal(tete, recu, 0) || !Egal(queue, recu, n - queue.size()))
    return false;
  qsizetype pos = tete.size();
  const qsizetype fin = n - queue.size();
  for (qsizetype s = 1; s + 1 < segments.size(); ++s) {
    const qsizetype ici = segments[s].Cherche(recu, pos, fin);
    if (ici < 0)
      return false;
    pos = ici + segments[s].positions.size();
  }
  return true;
}
