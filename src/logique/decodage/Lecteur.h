#pragma once
// Lecture bornée d'octets reçus : au-delà de la fin, tout lit 0 et la
// lecture est marquée en échec, sans jamais sortir du tampon.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <cstdint>

class Lecteur {
public:
  explicit Lecteur(const QByteArray &octets, qsizetype debut = 0, qsizetype fin = -1)
      : o(octets), pos(debut), borne(fin < 0 ? octets.size() : fin) {}

  bool ok() const { return bon; }
  qsizetype position() const { return pos; }
  qsizetype reste() const { return bon ? borne - pos : 0; }
  bool fini() const { return bon && pos == borne; }

  std::uint8_t u8() {
    if (!prend(1))
      return 0;
    return std::uint8_t(o[pos - 1]);
  }
  std::uint16_t u16le() {
    if (!prend(2))
      return 0;
    return std::uint16_t(std::uint8_t(o[pos - 2]) | std::uint8_t(o[pos - 1]) << 8);
  }
  std::uint16_t u16be() {
    if (!prend(2))
      return 0;
    return std::uint16_t(std::uint8_t(o[pos - 2]) << 8 | std::uint8_t(o[pos - 1]));
  }
  std::uint32_t u32le() {
    const std::uint32_t bas = u16le();
    return bas | std::uint32_t(u16le()) << 16;
  }
  std::uint64_t u64le() {
    const std::uint64_t bas = u32le();
    return bas | std::uint64_t(u32le()) << 32;
  }
  QByteArray octets(qsizetype n) {
    if (!prend(n))
      return {};
    return o.mid(pos - n, n);
  }
  // Les mêmes octets sans copie : valable tant que le tampon lu vit.
  QByteArrayView vue(qsizetype n) {
    if (!prend(n))
      return {};
    return QByteArrayView(o).sliced(pos - n, n);
  }
  void saute(qsizetype n) { prend(n); }

private:
  bool prend(qsizetype n) {
    if (!bon || n < 0 || n > borne - pos) {
      bon = false;
      return false;
    }
    pos += n;
    return true;
  }
  const QByteArray &o;
  qsizetype pos;
  qsizetype borne;
  bool bon = true;
};

// Un texte au bout de t : la place d'un coup, puis une copie ; moins de
// vérifications que l'ajout d'un QString, pour un brouillon déjà réservé.
inline void AjouteTexte(QString &t, QStringView s) {
  const qsizetype debut = t.size();
  t.resize(debut + s.size());
  std::copy_n(s.data(), s.size(), t.data() + debut);
}
// Des chiffres faits dans un tampon d'octets, de même.
inline void AjouteLatin1(QString &t, const char *p, qsizetype n) {
  const qsizetype debut = t.size();
  t.resize(debut + n);
  QChar *o = t.data() + debut;
  for (qsizetype i = 0; i < n; ++i)
    o[i] = QLatin1Char(p[i]);
}

// "0A 0F" : octets en hexadécimal comme la trace les montre, écrits en
// place dans t (une lecture en montre des centaines par trame). Par groupes
// de plusieurs octets, "0A0F 0A12" : des registres de 16 bits, poids fort
// devant comme sur la ligne.
inline void AjouteHexaEspaces(QString &t, QByteArrayView octets, qsizetype groupe = 1) {
  static constexpr char Chiffres[] = "0123456789ABCDEF";
  const qsizetype n = octets.size();
  if (n == 0 || groupe < 1)
    return;
  const qsizetype debut = t.size();
  t.resize(debut + 2 * n + (n + groupe - 1) / groupe - 1);
  QChar *p = t.data() + debut;
  for (qsizetype i = 0; i < n; ++i) {
    const auto v = std::uint8_t(octets[i]);
    if (i > 0 && i % groupe == 0)
      *p++ = QLatin1Char(' ');
    *p++ = QLatin1Char(Chiffres[v >> 4]);
    *p++ = QLatin1Char(Chiffres[v & 0xF]);
  }
}
inline QString HexaEspaces(QByteArrayView octets) {
  QString t;
  if (!octets.isEmpty())
    t.reserve(3 * octets.size() - 1);
  AjouteHexaEspaces(t, octets);
  return t;
}
// En majuscules, au moins chiffres chiffres (des zéros devant). À la main :
// le décodage en fait un par registre, et arg() relit son motif à chaque fois.
// Sur 64 bits : les valeurs LWORD d'un tag CIP passent par ici.
inline void AjouteHexa(QString &t, std::uint64_t valeur, int chiffres) {
  static constexpr char Chiffres[] = "0123456789ABCDEF";
  // de droite à gauche dans un tampon, puis un seul ajout
  char c[2 * sizeof(valeur)];
  char *const fin = c + sizeof c;
  char *p = fin;
  do {
    *--p = Chiffres[valeur & 0xF];
    valeur >>= 4;
  } while (valeur != 0);
  while (fin - p < chiffres && p > c)
    *--p = '0';
  for (qsizetype i = fin - p; i < chiffres; ++i)
    t.append(QLatin1Char('0'));
  AjouteLatin1(t, p, fin - p);
}
// En décimal, comme QString::number, sans passer par la locale.
inline void AjouteDecimal(QString &t, std::uint64_t valeur) {
  char c[20];
  char *const fin = c + sizeof c;
  char *p = fin;
  do {
    *--p = char('0' + valeur % 10);
    valeur /= 10;
  } while (valeur != 0);
  AjouteLatin1(t, p, fin - p);
}
inline void AjouteDecimalSigne(QString &t, std::int64_t valeur) {
  if (valeur < 0)
    t.append(QLatin1Char('-'));
  // 0 - valeur en non signé : juste aussi pour le plus petit des 64 bits
  AjouteDecimal(t, valeur < 0 ? 0 - std::uint64_t(valeur) : std::uint64_t(valeur));
}
inline QString Hexa(std::uint64_t valeur, int chiffres) {
  QString t;
  AjouteHexa(t, valeur, chiffres);
  return t;
}
