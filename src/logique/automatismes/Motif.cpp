#include "Motif.h"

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
      if (!m.segments.last().isEmpty() || m.segments.size() == 1)
        m.segments.append(Segment());
      ++i;
      continue;
    }
    std::uint16_t p;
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
    m.segments.last().append(p);
    ++m.minimum;
  }
  if (vide)
    return refuse(QStringLiteral("motif vide"));
  return m;
}

bool Motif::Egal(const Segment &s, const QByteArray &o, qsizetype debut) {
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
  if (n < minimum)
    return false;
  const Segment &tete = segments.first();
  if (segments.size() == 1)
    return n == tete.size() && Egal(tete, recu, 0);
  const Segment &queue = segments.last();
  if (!Egal(tete, recu, 0) || !Egal(queue, recu, n - queue.size()))
    return false;
  qsizetype pos = tete.size();
  const qsizetype fin = n - queue.size();
  for (qsizetype s = 1; s + 1 < segments.size(); ++s) {
    const Segment &seg = segments[s];
    qsizetype ici = pos;
    while (ici + seg.size() <= fin && !Egal(seg, recu, ici))
      ++ici;
    if (ici + seg.size() > fin)
      return false;
    pos = ici + seg.size();
  }
  return true;
}
