/*
 * Turns bytes and typed text into the notation the builders concatenate, with bytes written as "#"
 * and two uppercase hexadecimal digits. Typed text goes through NotationConstructeur before
 * DecodeTrame, so a stray or incomplete "#" reaches the decoder already escaped.
 */
#include "OctetsCalcul.h"

#include "Trame.h"

#include <cstdint>

namespace {
QString DeuxChiffres(unsigned valeur) {
  return QStringLiteral("%1").arg(valeur & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}
} // namespace

bool ChiffreHexa(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

QString OctetDiese(unsigned valeur) { return QLatin1Char('#') + DeuxChiffres(valeur); }

QString OctetDollar(unsigned valeur) { return QLatin1Char('$') + DeuxChiffres(valeur); }

QString OctetsDiese(const QByteArray &octets) {
  QString r;
  r.reserve(octets.size() * 3);
  for (char c : octets)
    r += OctetDiese(std::uint8_t(c));
  return r;
}

QString NotationConstructeur(const QString &texte) {
  QString r;
  r.reserve(texte.size());
  const qsizetype n = texte.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = texte[i];
    if (c == u'#') {
      if (i + 2 < n && ChiffreHexa(texte[i + 1].unicode()) && ChiffreHexa(texte[i + 2].unicode())) {
        r += texte.mid(i, 3);
        i += 3;
        continue;
      }
      // Un échappement coupé ne doit pas avaler ce qui le suit dans la trame.
      r += QStringLiteral("#23");
      // A doubled "#" is consumed whole and gives one "#23": "##41" becomes "#2341", which stands
      // for the three characters #41. Otherwise only the "#" itself is consumed, so "#G" becomes
      // "#23G" and the G is handled on the next pass.
      i += i + 1 < n && texte[i + 1] == u'#' ? 2 : 1;
    } else if (c == u'\r' || c == u'\n') {
      // La fenêtre série retire CR et LF du texte qu'elle envoie.
      r += OctetDiese(c.unicode());
      ++i;
    } else {
      r += c;
      ++i;
    }
  }
  return r;
}

QByteArray OctetsConstructeur(const QString &texte) {
  return DecodeTrame(VersAnsi(NotationConstructeur(texte)));
}
