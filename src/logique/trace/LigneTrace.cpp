#include "LigneTrace.h"

#include "Decodage.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

namespace {
constexpr char Chiffres[] = "0123456789ABCDEF";

// Une ligne comme une suite de segments de colonnes ; chaque sorte sait
// rendre n'importe quelle plage des siennes.
enum class Segment { Texte, Hexa, Caracteres };

// Ce qu'un octet montre, pour les 256 : une table faite une fois coûte
// moins qu'un appel par octet.
const std::array<QChar, 256> &CaracteresTrace() {
  static const std::array<QChar, 256> t = [] {
    std::array<QChar, 256> r;
    for (int o = 0; o < 256; ++o)
      r[std::size_t(o)] = o < 0x20 ? QChar(u'.') : CaractereAnsi(std::uint8_t(o));
    return r;
  }();
  return t;
}

// Pose en o les colonnes [a, b) du segment, a et b relatifs au segment ;
// rend la suite.
QChar *PoseTranche(QChar *o, Segment s, QStringView texte, const QByteArray &octets, int a, int b) {
  switch (s) {
  case Segment::Texte:
    return std::copy_n(texte.data() + a, b - a, o);
  case Segment::Hexa: {
    const auto colonne = [&octets](int c) {
      const auto v = std::uint8_t(octets[c / 3]);
      const int p = c % 3;
      return p == 0 ? QChar(u' ') : QLatin1Char(Chiffres[p == 1 ? v >> 4 : v & 0xF]);
    };
    // Les octets entiers d'un coup, les bouts de la plage colonne par colonne.
    int c = a;
    for (; c < b && c % 3; ++c)
      *o++ = colonne(c);
    for (const char *v = octets.constData() + c / 3; c + 3 <= b; c += 3, ++v) {
      *o++ = QChar(u' ');
      *o++ = QLatin1Char(Chiffres[std::uint8_t(*v) >> 4]);
      *o++ = QLatin1Char(Chiffres[*v & 0xF]);
    }
    for (; c < b; ++c)
      *o++ = colonne(c);
    return o;
  }
  case Segment::Caracteres: {
    const std::array<QChar, 256> &table = CaracteresTrace();
    for (int c = a; c < b; ++c)
      *o++ = table[std::uint8_t(octets[c])];
    return o;
  }
  }
  return o;
}

void AjouteTranche(QString &t, Segment s, QStringView texte, const QByteArray &octets, int a,
                   int b) {
  const qsizetype debut = t.size();
  t.resize(debut + (b - a));
  PoseTranche(t.data() + debut, s, texte, octets, a, b);
}

// "hh:mm:ss.zzz" posé dans o (12 caractères).
void EcritHeure(QChar *o, std::int64_t ms) {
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
  std::copy_n(hhmm.constData(), 6, o);
  const QChar fin[] = {QChar(u'0' + s / 10),  QChar(u'0' + s % 10),      QChar(u'.'),
                       QChar(u'0' + z / 100), QChar(u'0' + z / 10 % 10), QChar(u'0' + z % 10)};
  std::copy_n(fin, 6, o + 6);
}

// Parcourt les segments de la ligne : f(sorte, texte, couleur, largeur).
// L'heure et le temps de réponse ne sont mis en texte qu'ici, à la demande,
// sur la pile : une ligne dessinée n'alloue rien pour eux.
template <class F> void Segments(const EntreeTrace &e, F f) {
  const int n = int(e.octets.size());
  if (e.heure >= 0) {
    QChar h[LargeurHeure];
    EcritHeure(h, e.heure);
    h[LargeurHeure - 1] = QLatin1Char(' ');
    if (!f(Segment::Texte, QStringView(h, LargeurHeure), e.couleurEntete, LargeurHeure))
      return;
  }
  if (!f(Segment::Texte, QStringView(e.entete), e.couleurEntete, int(e.entete.size())))
    return;
  if (e.hexa && !f(Segment::Hexa, QStringView(), Couleur::Noir, 3 * n))
    return;
  if (e.chaine) {
    if (!f(Segment::Texte, QStringView(u"["), Couleur::Bleu, 1) ||
        !f(Segment::Caracteres, QStringView(), Couleur::Violet, n) ||
        !f(Segment::Texte, QStringView(u"]"), Couleur::Bleu, 1))
      return;
  }
  for (const MorceauTrace &m : e.suite)
    if (!f(Segment::Texte, QStringView(m.texte), m.couleur, int(m.texte.size())))
      return;
  if (e.delaiNs >= 0) {
    char l[33];
    l[0] = ' ';
    const int k = 1 + EcritDelai(l + 1, e.delaiNs);
    QChar d[33];
    std::copy_n(l, k, d);
    if (!f(Segment::Texte, QStringView(d, k), Couleur::Vert, k))
      return;
  }
  for (const MorceauTrace &m : e.fin)
    if (!f(Segment::Texte, QStringView(m.texte), m.couleur, int(m.texte.size())))
      return;
}
} // namespace

QString TexteHeure(std::int64_t ms) {
  QString t(LargeurHeure - 1, Qt::Uninitialized);
  EcritHeure(t.data(), ms);
  return t;
}

int DebutHexa(const EntreeTrace &e) {
  return int(e.entete.size()) + (e.heure >= 0 ? LargeurHeure : 0);
}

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
// Les colonnes [debut, fin) de la ligne, segment par segment : chaque
// tranche passe à pose(couleur, sorte, texte, a, b).
template <class F> void Colonnes(const EntreeTrace &e, int debut, int fin, F pose) {
  if (fin < 0)
    fin = std::numeric_limits<int>::max();
  debut = std::max(debut, 0);
  if (debut >= fin)
    return;
  qint64 place = 0;
  Segments(e, [&](Segment s, QStringView texte, std::uint32_t c, int largeur) {
    const qint64 a = std::max<qint64>(debut, place), b = std::min<qint64>(fin, place + largeur);
    if (a < b)
      pose(c, s, texte, int(a - place), int(b - place));
    place += largeur;
    return place < fin;
  });
}
} // namespace

QList<MorceauTrace> MorceauxColonnes(const EntreeTrace &e, int debut, int fin) {
  QList<MorceauTrace> r;
  // Une tranche de la couleur du morceau précédent le prolonge.
  Colonnes(e, debut, fin, [&](std::uint32_t c, Segment s, QStringView texte, int a, int b) {
    if (r.isEmpty() || r.last().couleur != c)
      r.append({QString(), c});
    AjouteTranche(r.last().texte, s, texte, e.octets, a, b);
  });
  return r;
}

void AjouteTexteEntree(QString &t, const EntreeTrace &e, int debut, int fin) {
  // La place de toute la plage d'un coup, les tranches posées dedans.
  const qint64 largeur = LargeurEntree(e);
  const qint64 a = std::max(debut, 0), b = fin < 0 ? largeur : std::min<qint64>(fin, largeur);
  if (a >= b)
    return;
  const qsizetype avant = t.size();
  t.resize(avant + qsizetype(b - a));
  QChar *o = t.data() + avant;
  Colonnes(e, debut, fin, [&](std::uint32_t, Segment s, QStringView texte, int x, int y) {
    o = PoseTranche(o, s, texte, e.octets, x, y);
  });
  t.truncate(o - t.constData());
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
