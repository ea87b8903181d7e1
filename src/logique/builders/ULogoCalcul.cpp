/*
 * Converts images into fixed-size records of a logo table, then writes that table as hexadecimal
 * text between a fixed prefix and suffix. Each column takes two bytes, one per group of eight
 * rows.
 */
#include "ULogoCalcul.h"

bool PointNoir(std::uint32_t argb) { return (argb >> 24) != 0 && (argb & 0xFFFFFF) == 0; }

void CodeLogo(int numero, std::uint8_t premier, const ImageLogo &image, TableLogo &table) {
  if (numero < 1 || numero > NombreLogos)
    return;
  // The width must fit in the single byte of record[1], and two bytes per column leave room for 16
  // rows; anything beyond is cut off.
  const int w = qBound(0, image.largeur, 255);
  const int h = qBound(0, image.hauteur, 16);
  std::uint8_t *record = table.data() + (numero - 1) * TailleRecordLogo;
  record[0] = premier;
  record[1] = std::uint8_t(w);
  for (int i = 0; i < w; ++i) {
    // Rangée 0 (le haut) dans le bit 7 de l'octet haut, rangée 8 dans celui du bas.
    std::uint8_t haut = 0;
    std::uint8_t bas = 0;
    for (int r = 0; r < h; ++r)
      if (PointNoir(image.pixel(i, r))) {
        // Black pixels in rows 0 and 9 give 0x80 in the high byte and 0x40 in the low one.
        if (r < 8)
          haut |= std::uint8_t(0x80 >> r);
        else
          bas |= std::uint8_t(0x80 >> (r - 8));
      }
    record[2 + 2 * i] = haut;
    record[3 + 2 * i] = bas;
  }
}

QString TexteTrameLogo(const TableLogo &table) {
  static const char chiffres[] = "0123456789ABCDEF";
  QString t;
  t.reserve(6 + 2 * TailleTableLogo + 7);
  t += QStringLiteral("#1BX1L");
  for (std::uint8_t o : table) {
    t += QLatin1Char(chiffres[o >> 4]);
    t += QLatin1Char(chiffres[o & 0xF]);
  }
  t += QStringLiteral("0000#04");
  return t;
}

QString GenereTrameLogo(const std::array<ImageLogo, NombreLogos> &images) {
  // Zeroed first, because CodeLogo writes only the columns an image has.
  TableLogo table{};
  for (int k = 0; k < NombreLogos; ++k)
    CodeLogo(k + 1, 1, images[std::size_t(k)], table);
  return TexteTrameLogo(table);
}
