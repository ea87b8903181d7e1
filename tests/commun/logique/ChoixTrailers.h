#pragma once
// Choix de trailers des tables de cas et des cibles de fuzzing.
#include "Trame.h"

#include <QByteArray>

// "debut fin lrc crlf crc16 somme" : chaque mot présent est choisi.
inline Trailers TrailersNommes(const char *liste) {
  Trailers t;
  const QByteArray l(liste);
  t.AvecDebut = l.contains("debut");
  t.AvecFin = l.contains("fin");
  t.AvecLRC8 = l.contains("lrc");
  t.AvecCRLF = l.contains("crlf");
  t.AvecCRC16 = l.contains("crc16");
  t.AvecFFSomme = l.contains("somme");
  return t;
}

// Bits 0 à 5 : début, fin, LRC8, CR LF, CRC16, somme.
inline Trailers TrailersDeBits(unsigned bits) {
  Trailers t;
  t.AvecDebut = bits & 1;
  t.AvecFin = bits & 2;
  t.AvecLRC8 = bits & 4;
  t.AvecCRLF = bits & 8;
  t.AvecCRC16 = bits & 16;
  t.AvecFFSomme = bits & 32;
  return t;
}
