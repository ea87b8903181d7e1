/*
 * Turns frame text with # escapes into bytes, adds the chosen trailers to a frame and prepares
 * bytes for the coloured trace. DecodeTrame gives raw bytes that EncadreTrame can extend, calling
 * CRC16 and OctetSomme on what it has built so far. Text and bytes meet in the Windows-1252
 * conversions, one character for each byte, which the trace and the error text also use. Nothing
 * is kept between calls except constant tables; the CRC one is built on first use.
 */
#include "Trame.h"

#include <array>

namespace {
// 0x80..0x9F de Windows-1252 ; les trous gardent leur code comme Windows.
constexpr std::array<char16_t, 32> Table80 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

const char *ChiffresHexa = "0123456789ABCDEF";
} // namespace

int ValeurHexa(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

QChar CaractereAnsi(std::uint8_t octet) {
  if (octet >= 0x80 && octet <= 0x9F)
    return QChar(Table80[octet - 0x80]);
  return QChar(char16_t(octet));
}

QString DepuisAnsi(const QByteArray &octets) {
  QString s;
  s.reserve(octets.size());
  for (char c : octets)
    s.append(CaractereAnsi(std::uint8_t(c)));
  return s;
}

// Works on one UTF-16 unit at a time, so a character outside the basic plane gives two '?'. The
// holes of Table80 hold their own code, which lets U+0081 come back as 0x81, while U+0080 matches
// no entry and gives '?'.
QByteArray VersAnsi(const QString &texte) {
  QByteArray r;
  r.reserve(texte.size());
  for (QChar ch : texte) {
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      r.append(char(u));
      continue;
    }
    char octet = '?';
    for (std::size_t i = 0; i < Table80.size(); ++i)
      if (Table80[i] == u) {
        octet = char(0x80 + i);
        break;
      }
    r.append(octet);
  }
  return r;
}

// Reads "#02AB##" as the bytes 02 41 42 23. An escape with a bad digit, such as "#G1", still uses
// up its three characters and gives one zero byte. A '#' with too few characters after it, as in a
// final "#4", stays a literal '#'.
QByteArray DecodeTrame(const QByteArray &texte, RegleCRLF regle) {
  QByteArray r;
  r.reserve(texte.size());
  const qsizetype n = texte.size();
  qsizetype i = 0;
  while (i < n) {
    const char c = texte[i];
    if (c == '#') {
      if (i + 1 < n && texte[i + 1] == '#') {
        r.append('#');
        i += 2;
      } else if (i + 2 < n) {
        const int h = ValeurHexa(texte[i + 1]);
        const int l = ValeurHexa(texte[i + 2]);
        r.append(char(h < 0 || l < 0 ? 0 : h * 16 + l));
        i += 3;
      } else {
        r.append('#');
        i += 1;
      }
    } else if ((c == '\r' || c == '\n') && regle == RegleCRLF::Supprimer) {
      i += 1;
    } else {
      r.append(c);
      i += 1;
    }
  }
  return r;
}

// Folds one byte into a running CRC, low bit first; 0xA001 is polynomial 0x8005 with its bits
// reversed. Started from 0, it also yields the entries of TableCRC16.
std::uint16_t CalculCRC16(std::uint8_t octet, std::uint16_t crc) {
  crc ^= octet;
  for (int k = 0; k < 8; ++k)
    crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
  return crc;
}

namespace {
// Un octet à la fois par une table : la vérification refait le CRC de
// chaque réception.
struct TableCRC16 {
  std::uint16_t v[256];
  TableCRC16() {
    for (int i = 0; i < 256; ++i)
      v[i] = CalculCRC16(std::uint8_t(i), 0);
  }
};
} // namespace

// Each step equals the eight rounds of CalculCRC16: the low byte of crc, xored with the data byte,
// picks the entry. The text "123456789" gives 0x4B37, an empty input 0xFFFF.
std::uint16_t CRC16(QByteArrayView octets) {
  static const TableCRC16 table;
  std::uint16_t crc = 0xFFFF;
  for (char c : octets)
    crc = std::uint16_t((crc >> 8) ^ table.v[(crc ^ std::uint8_t(c)) & 0xFF]);
  return crc;
}

// For the bytes 01 02 the three kinds give 3, 253 and 252. With ComplementDeux a zero sum gives
// 256, which the cast brings back to 0.
std::uint8_t OctetSomme(QByteArrayView trame, SorteSomme sorte) {
  unsigned somme = 0;
  for (char c : trame) {
    if (sorte == SorteSomme::ComplementDeux && std::uint8_t(c) == 27)
      continue;
    somme += std::uint8_t(c);
  }
  switch (sorte) {
  case SorteSomme::Simple:
    return std::uint8_t(somme);
  case SorteSomme::ComplementDeux:
    return std::uint8_t(256 - (somme & 0xFF));
  case SorteSomme::ComplementUn:
    return std::uint8_t(255 - (somme & 0xFF));
  }
  return 0;
}

// The order of the trailers matters: the CRC16 covers the LRC digits and the CR LF, and the final
// sum runs over the CRC bytes too. As the cut follows each step, a checksum is computed on the
// frame already shortened, and may then be cut itself.
TrameEncadree EncadreTrame(const QByteArray &trame, const Trailers &t, SorteSomme somme,
                           int limite) {
  TrameEncadree r;
  QByteArray &f = r.trame;
  f = trame;
  auto coupe = [&] {
    if (limite > 0 && f.size() > limite)
      f.truncate(limite);
  };
  coupe();
  if (t.AvecDebut) {
    f.prepend(char(t.ValDebut & 0xFF));
    coupe();
  }
  if (t.AvecFin) {
    f.append(char(t.ValFin & 0xFF));
    coupe();
  }
  if (t.AvecLRC8) {
    // Skips the first byte, then takes hex digits in pairs; the halving leaves out an unpaired
    // last byte, such as the end byte. With 02 "0103" 03 the size is 6, n is 2, the sum is 4 and
    // the LRC 252, appended as "FC".
    const qsizetype n = (f.size() - 1) / 2;
    unsigned sommeLrc = 0;
    for (qsizetype k = 0; k < n; ++k) {
      const char a = f[1 + 2 * k];
      const char b = f[2 + 2 * k];
      const int h = ValeurHexa(a);
      const int l = ValeurHexa(b);
      if (h < 0 || l < 0) {
        r.ok = false;
        r.erreur = QStringLiteral("'%1' n'est pas une valeur entière correcte")
                       .arg(QStringLiteral("$") + DepuisAnsi(QByteArray() + a + b));
        r.trame.clear();
        return r;
      }
      sommeLrc += unsigned(h * 16 + l);
    }
    // The outer modulo brings 256 back to 0 when the sum is a multiple of 256; otherwise lrc >> 4
    // would be 16, past the last digit.
    const unsigned lrc = (256 - (sommeLrc % 256)) % 256;
    f.append(ChiffresHexa[lrc >> 4]);
    f.append(ChiffresHexa[lrc & 0xF]);
    coupe();
  }
  if (t.AvecCRLF) {
    f.append('\r');
    f.append('\n');
    coupe();
  }
  if (t.AvecCRC16) {
    const std::uint16_t crc = CRC16(f);
    // l'octet de poids faible du CRC part en premier
    f.append(char(crc & 0xFF));
    f.append(char(crc >> 8));
    coupe();
  }
  if (t.AvecFFSomme) {
    f.append(char(OctetSomme(f, somme)));
    coupe();
  }
  return r;
}

QList<MorceauTrace> MorceauxOctets(const QByteArray &octets, bool avecHexa, bool avecChaine) {
  QList<MorceauTrace> r;
  if (avecHexa) {
    QString hexa;
    hexa.reserve(octets.size() * 3);
    for (char c : octets) {
      const auto o = std::uint8_t(c);
      hexa.append(QLatin1Char(' '));
      hexa.append(QLatin1Char(ChiffresHexa[o >> 4]));
      hexa.append(QLatin1Char(ChiffresHexa[o & 0xF]));
    }
    r.append({hexa, Couleur::Noir});
  }
  if (avecChaine) {
    QString car;
    car.reserve(octets.size());
    for (char c : octets) {
      const auto o = std::uint8_t(c);
      car.append(o < 0x20 ? QChar(u'.') : CaractereAnsi(o));
    }
    r.append({QStringLiteral("["), Couleur::Bleu});
    r.append({car, Couleur::Violet});
    r.append({QStringLiteral("]"), Couleur::Bleu});
  }
  return r;
}

EntreeTrace EntreeOctets(const QString &entete, const QByteArray &octets, bool avecHexa,
                         bool avecChaine, const QString &marqueur, std::uint32_t couleurMarqueur) {
  EntreeTrace e;
  e.entete = entete;
  e.couleurEntete = Couleur::Bleu;
  e.octets = octets;
  e.hexa = avecHexa;
  e.chaine = avecChaine;
  if (!marqueur.isEmpty())
    e.suite.append({marqueur, couleurMarqueur});
  return e;
}
