/*
 * Composes a Markem request in two independent steps. CalculeTrame builds the data zone for the
 * chosen code, appends its CRC and returns display texts, including the two length bytes.
 * CalculeEntete takes start, number, code and length as plain bytes and closes them with a
 * checksum. The length it receives must be that of the zone without its CRC, as CalculeTrame
 * reports it.
 */
#include "UMarkemImajeCalcul.h"

#include "OctetsCalcul.h"
#include "Trame.h"

namespace {
// Chaque texte de données suivi de son 0x00, pour autant de textes que demandé.
QByteArray TextesDonnees(const ChampsMarkem &c) {
  QByteArray r;
  // The cap keeps k inside the four-entry array; a zero or negative count gives no text.
  const int n = qMin(4, c.eDataNombre);
  for (int k = 0; k < n; ++k) {
    r += VersAnsi(c.eDataTexte[std::size_t(k)]);
    r += '\0';
  }
  return r;
}

// 21 octets de nom (coupé ou complété de 0x00), puis un 0x00.
QByteArray NomMessage(const ChampsMarkem &c) {
  QByteArray nom = VersAnsi(c.eSelNom).left(21);
  // Since the name is cut at 21 bytes, at least one zero is added: 5 bytes receive 17 zeros, for
  // 22 in total.
  nom += QByteArray(22 - nom.size(), '\0');
  return nom;
}
} // namespace

TrameMarkem CalculeTrame(const ChampsMarkem &c) {
  TrameMarkem t;
  t.eEntNumero = OctetDollar(0x80u + unsigned(c.eEntNum));
  t.eEntCode = OctetDollar(c.code);
  QByteArray zone;
  switch (c.code) {
  case CodeMarkem::SelectionRapide:
    zone = NomMessage(c);
    break;
  case CodeMarkem::SelectionNormale: {
    unsigned cmd = 0;
    // Flags 0 and 3 alone give 1 + 8 = 9.
    for (int k = 0; k < 8; ++k)
      if (c.eDataCmd[std::size_t(k)])
        cmd += 1u << k;
    t.eDataCmd = OctetDollar(cmd);
    zone += char(cmd);
    const auto alloc = std::uint32_t(c.eDataAlloc);
    // Octet de poids faible en tête.
    for (int k = 0; k < 4; ++k)
      zone += char((alloc >> (8 * k)) & 0xFF);
    // The text shows the high digits first, unlike the bytes sent: 255 reads $000000FF but travels
    // as FF 00 00 00.
    t.eDataAll = QStringLiteral("$%1").arg(alloc, 8, 16, QLatin1Char('0')).toUpper();
    zone += NomMessage(c);
    zone += char(c.eDataNombre);
    t.eDataNum = OctetDollar(unsigned(c.eDataNombre));
    zone += TextesDonnees(c);
    break;
  }
  case CodeMarkem::MajDonnees:
    zone += char(c.eDataNombre);
    t.eDataNum = OctetDollar(unsigned(c.eDataNombre));
    zone += TextesDonnees(c);
    break;
  default: // lecture des compteurs : pas de données
    break;
  }
  // Checked before the CRC is added, because the limit covers the data alone. A fresh result is
  // returned so that no field already filled goes out with the error.
  if (zone.size() > MaxDonneesMarkem) {
    TrameMarkem refus;
    refus.erreur = QStringLiteral("Zone des données trop longue : %1 octets pour %2 au plus.")
                       .arg(zone.size())
                       .arg(MaxDonneesMarkem);
    return refus;
  }
  // Taken before the CRC lengthens the zone: 300 data bytes announce 0x2C then 0x01, although 302
  // follow. An empty zone gets no CRC.
  const auto l = unsigned(zone.size());
  if (l > 0) {
    const std::uint16_t crc = CRC16(zone);
    zone += char(crc & 0xFF);
    zone += char(crc >> 8);
  }
  t.eTrame2 = OctetsDiese(zone);
  t.eEntLongL = OctetDollar(l & 0xFF);
  t.eEntLongH = OctetDollar(l >> 8);
  return t;
}

EnteteMarkem CalculeEntete(std::uint8_t debut, std::uint8_t numero, std::uint8_t code,
                           std::uint8_t longL, std::uint8_t longH) {
  // The narrowing cast does the modulo 256, so the six bytes add up to 0xFF: 01 81 AB 00 00 gives
  // D2.
  const auto somme = std::uint8_t(0xFF - debut - numero - code - longL - longH);
  QByteArray entete;
  for (std::uint8_t o : {debut, numero, code, longL, longH, somme})
    entete += char(o);
  return {OctetsDiese(entete), OctetDollar(somme)};
}

QString Majuscules(const QString &texte) {
  QString r = texte;
  for (QChar &ch : r) {
    const QChar m = ch.toUpper();
    // Une majuscule absente de Windows-1252 ne partirait pas : la lettre reste.
    if (m != ch && VersAnsi(QString(m)) != "?")
      ch = m;
  }
  return r;
}
