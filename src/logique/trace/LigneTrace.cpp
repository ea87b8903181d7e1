#include "LigneTrace.h"

#include "Decodage.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {
constexpr char Chiffres[] = "0123456789ABCDEF";

// Une ligne comme une suite de segments de colonnes ; chaque sorte sait
// rendre n'importe quelle plage des siennes.
enum class Segment { Texte, Hexa, Caracteres };

QChar CaractereTrace(char c) {
  const auto o = std::uint8_t(c);
  return o < 0x20 ? QChar(u'.') : CaractereAnsi(o);
}

// Ajoute à t les colonnes [a, b) du segment, a et b relatifs au segment.
void AjouteTranche(QString &t, Segment s, const QString &texte, const QByteArray &octets, int a,
                   int b) {
  switch (s) {
  case Segment::Texte:
    t.append(QStringView(texte).mid(a, b - a));
    return;
  case Segment::Hexa: {
    const qsizetype debut = t.size();
    t.resize(debut + (b - a));
    QChar *o = t.data() + debut;
    for (int c = a; c < b; ++c) {
      const auto v = std::uint8_t(octets[c / 3]);
      const int p = c % 3;
      *o++ = p == 0 ? QChar(u' ') : QLatin1Char(Chiffres[p == 1 ? v >> 4 : v & 0xF]);
    }
    return;
  }
  case Segment::Caracteres: {
    const qsizetype debut = t.size();
    t.resize(debut + (b - a));
    QChar *o = t.data() + debut;
    for (int c = a; c < b; ++c)
      *o++ = CaractereTrace(octets[c]);
    return;
  }
  }
}

// Parcourt les segments de la ligne : f(sorte, texte, couleur, largeur).
// L'heure et le temps de réponse ne sont mis en texte qu'ici, à la demande.
template <class F> void Segments(const EntreeTrace &e, F f) {
  static const QString crochetO = QStringLiteral("["), crochetF = QStringLiteral("]");
  const int n = int(e.octets.size());
  if (e.heure >= 0) {
    const QString h = TexteHeure(e.heure) + QLatin1Char(' ');
    if (!f(Segment::Texte, h, e.couleurEntete, int(h.size())))
      return;
  }
  if (!f(Segment::Texte, e.entete, e.couleurEntete, int(e.entete.size())))
    return;
  if (e.hexa && !f(Segment::Hexa, QString(), Couleur::Noir, 3 * n))
    return;
  if (e.chaine) {
    if (!f(Segment::Texte, crochetO, Couleur::Bleu, 1) ||
        !f(Segment::Caracteres, QString(), Couleur::Violet, n) ||
        !f(Segment::Texte, crochetF, Couleur::Bleu, 1))
      return;
  }
  for (const MorceauTrace &m : e.suite)
    if (!f(Segment::Texte, m.texte, m.couleur, int(m.texte.size())))
      return;
  if (e.delaiNs >= 0) {
    const QString d = TexteDelaiTrace(e.delaiNs);
    if (!f(Segment::Texte, d, Couleur::Vert, int(d.size())))
      return;
  }
  for (const MorceauTrace &m : e.fin)
    if (!f(Segment::Texte, m.texte, m.couleur, int(m.texte.size())))
      return;
}
} // namespace

QString TexteHeure(std::int64_t ms) {
  // L'heure locale ne se calcule qu'une fois par minute : la conversion coûte
  // plus que le reste de l'entrée. Les décalages horaires sont des minutes
  // entières, une minute locale commence donc avec une minute de l'époque.
  thread_local std::int64_t minute = std::numeric_limits<std::int64_t>::min();
  thread_local QString hhmm;
  const std::int64_t debut = ms - ((ms % 60000) + 60000) % 60000;
  if (debut != minute) {
    minute = debut;
    hhmm = QDateTime::fromMSecsSinceEpoch(debut).time().toString(QStringLiteral("hh:mm:"));
  }
  const int reste = int(ms - debut); // 0 à 59999
  const int s = reste / 1000, z = reste % 1000;
  const QChar fin[] = {QChar(u'0' + s / 10),  QChar(u'0' + s % 10),      QChar(u'.'),
                       QChar(u'0' + z / 100), QChar(u'0' + z / 10 % 10), QChar(u'0' + z % 10)};
  QString t;
  t.reserve(hhmm.size() + 6);
  t.append(hhmm);
  t.append(fin, 6);
  return t;
}

int DebutHexa(const EntreeTrace &e) {
  return int(e.entete.size()) + (e.heure >= 0 ? LargeurHeure : 0);
}

QString TexteDelaiTrace(std::int64_t ns) { return QLatin1Char(' ') + TexteDelai(ns); }

int LargeurEntree(const EntreeTrace &e) {
  qint64 l = e.entete.size();
  if (e.heure >= 0)
    l += LargeurHeure;
  if (e.delaiNs >= 0)
    l += 1 + LongueurDelai(e.delaiNs);
  for (const MorceauTrace &m : e.fin)
    l += m.texte.size();
  const qint64 n = e.octets.size();
  if (e.hexa)
    l += 3 * n;
  if (e.chaine)
    l += n + 2;
  for (const MorceauTrace &m : e.suite)
    l += m.texte.size();
  return int(std::min<qint64>(l, std::numeric_limits<int>::max()));
}

namespace {
// Les colonnes [debut, fin) de la ligne, segment par segment : f(couleur)
// donne le texte où poser chaque tranche.
template <class F> void Colonnes(const EntreeTrace &e, int debut, int fin, F ou) {
  if (fin < 0)
    fin = std::numeric_limits<int>::max();
  debut = std::max(debut, 0);
  if (debut >= fin)
    return;
  qint64 place = 0;
  Segments(e, [&](Segment s, const QString &texte, std::uint32_t c, int largeur) {
    const qint64 a = std::max<qint64>(debut, place), b = std::min<qint64>(fin, place + largeur);
    if (a < b)
      AjouteTranche(ou(c), s, texte, e.octets, int(a - place), int(b - place));
    place += largeur;
    return place < fin;
  });
}
} // namespace

QList<MorceauTrace> MorceauxColonnes(const EntreeTrace &e, int debut, int fin) {
  QList<MorceauTrace> r;
  // Une tranche de la couleur du morceau précédent le prolonge.
  Colonnes(e, debut, fin, [&r](std::uint32_t c) -> QString & {
    if (r.isEmpty() || r.last().couleur != c)
      r.append({QString(), c});
    return r.last().texte;
  });
  return r;
}

void AjouteTexteEntree(QString &t, const EntreeTrace &e, int debut, int fin) {
  Colonnes(e, debut, fin, [&t](std::uint32_t) -> QString & { return t; });
}

QString TexteEntree(const EntreeTrace &e, int debut, int fin) {
  QString t;
  AjouteTexteEntree(t, e, debut, fin);
  return t;
}

void AjouteHtml(QString &html, const EntreeTrace &e) {
  for (const MorceauTrace &m : MorceauxColonnes(e)) {
    char balise[32];
    std::snprintf(balise, sizeof balise, "<span style=\"color:#%06x\">", unsigned(m.couleur));
    html += QLatin1String(balise);
    html += m.texte.toHtmlEscaped();
    html += QLatin1String("</span>");
  }
  html += QLatin1Char('\n');
}

QList<QByteArray> CoupeTrames(const QByteArray &octets, char fin) {
  QList<QByteArray> r;
  qsizetype debut = 0;
  for (qsizetype i = 0; i < octets.size(); ++i)
    if (octets[i] == fin) {
      r.append(octets.mid(debut, i + 1 - debut));
      debut = i + 1;
    }
  if (debut < octets.size())
    r.append(octets.mid(debut));
  return r;
}
