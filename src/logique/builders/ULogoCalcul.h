#pragma once
// Trame de téléchargement de logo : huit motifs de points de 16 rangées sur
// au plus 255 colonnes, dans une table de 4096 octets envoyée en hexadécimal.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

// Une image vue par ses pixels ARGB (0xAARRGGBB) ; largeur 0 : image vide.
struct ImageLogo {
  int largeur = 0;
  int hauteur = 0;
  std::function<std::uint32_t(int x, int y)> pixel;
};

constexpr int NombreLogos = 8;
constexpr int TailleRecordLogo = 512;
constexpr int TailleTableLogo = NombreLogos * TailleRecordLogo;
using TableLogo = std::array<std::uint8_t, TailleTableLogo>;

// Un point n'est posé que pour un noir exact ; le transparent est clair.
bool PointNoir(std::uint32_t argb);
// Écrit le record du logo numero (1 à 8) dans la table.
void CodeLogo(int numero, std::uint8_t premier, const ImageLogo &image, TableLogo &table);
// "#1BX1L", la table en hexadécimal, "0000", "#04" : 8205 caractères.
QString TexteTrameLogo(const TableLogo &table);
// Table remise à zéro, les huit logos codés dans l'ordre, puis le texte.
QString GenereTrameLogo(const std::array<ImageLogo, NombreLogos> &images);
