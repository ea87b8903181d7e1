#include "OctetsCalcul.h"

#include <cstdint>

namespace {
QString DeuxChiffres(unsigned valeur) {
  return QStringLiteral("%1").arg(valeur & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}
} // namespace

QString OctetDiese(unsigned valeur) { return QLatin1Char('#') + DeuxChiffres(valeur); }

QString OctetDollar(unsigned valeur) { return QLatin1Char('$') + DeuxChiffres(valeur); }

QString OctetsDiese(const QByteArray &octets) {
  QString r;
  r.reserve(octets.size() * 3);
  for (char c : octets)
    r += OctetDiese(std::uint8_t(c));
  return r;
}
