/*
 * Computes the labels of an Imaje message and the complete frame from the dialog values.
 * CalculeMessage encodes the fields, derives the structure word from the chosen options, then
 * assembles the body in a fixed block order. The length needs the finished body, and the exclusive
 * OR needs the identifier and length in place, so these steps cannot be swapped.
 */
#include "UImajeCalcul.h"

#include "OctetsCalcul.h"
#include "Trame.h"

namespace {
// High byte first, unlike DeuxOctetsLE: 300 gives "#01#2C". OctetDiese masks to eight bits, so the
// shifted values need no mask.
QString DeuxOctets(unsigned v) { return OctetDiese(v >> 8) + OctetDiese(v); }

QString QuatreOctets(unsigned v) {
  return OctetDiese(v >> 24) + OctetDiese(v >> 16) + OctetDiese(v >> 8) + OctetDiese(v);
}
} // namespace

QString DecimalFixe(long long valeur, int nombre) {
  QString t = QString::number(valeur);
  if (t.size() < nombre)
    t = QString(nombre - t.size(), QLatin1Char('0')) + t;
  // Keeps the width constant even for a number that is too long: 12345 on 2 characters gives "45",
  // and 7 on 3 gives "007".
  return t.right(nombre);
}

int NombreOctets(const QString &texte) {
  int n = 0;
  for (qsizetype i = 0; i < texte.size(); ++n)
    i += texte[i] == QLatin1Char('#') ? 3 : 1;
  return n;
}

std::optional<std::uint8_t> OuExclusif(const QString &texte, QString *erreur) {
  const QByteArray t = VersAnsi(texte);
  std::uint8_t x = 0;
  qsizetype i = 0;
  while (i < t.size()) {
    if (t[i] != '#') {
      x ^= std::uint8_t(t[i]);
      ++i;
      continue;
    }
    const QByteArray paire = t.mid(i + 1, 2); // un seul caractère en fin de texte
    if (!paire.isEmpty()) {
      // The digits are checked before conversion because toUInt returns 0 on unreadable text,
      // which would leave the result unchanged without an error. A single digit at the end of the
      // text is accepted: "#4" counts as 0x04.
      for (char c : paire)
        if (!ChiffreHexa(char16_t(std::uint8_t(c)))) {
          // Comme la conversion d'entier de la plate-forme d'origine.
          if (erreur)
            *erreur = QStringLiteral("'$%1' n'est pas une valeur entière correcte")
                          .arg(DepuisAnsi(paire));
          return std::nullopt;
        }
      x ^= std::uint8_t(paire.toUInt(nullptr, 16));
    }
    i += 3;
  }
  return x;
}

AffichageImaje CalculeMessage(const ChampsImaje &c) {
  AffichageImaje a;
  // 1. les champs
  a.lIdentifiant = OctetDiese(unsigned(c.seIdentifiant));
  a.lTete = OctetDiese(unsigned(c.seTete));
  unsigned o1 = 0;
  for (int k = 0; k < 8; ++k)
    if (c.genB[std::size_t(k)])
      o1 += 1u << k;
  a.lO1 = OctetDiese(o1);
  a.lO2 = OctetDiese(unsigned(c.seGenO2));
  a.lO3 = OctetDiese(unsigned(c.seGenO3));
  a.lO4 = OctetDiese(unsigned(c.seGenO4));
  a.lO5 = DeuxOctets(unsigned(c.seGenO5));
  a.lO7 = DeuxOctets(unsigned(c.seGenO7));
  a.lO9 = DeuxOctets(unsigned(c.seGenO9));
  a.lO11 = DeuxOctets(unsigned(c.seGenO11));
  a.lO13 = DeuxOctets(unsigned(c.seGenO13));
  // The value is confined to the low four bits so that it cannot spill into the four flags added
  // above it. The defaults, 4 and the last flag, give "#84".
  unsigned co1 = unsigned(c.seCO1) & 0x0F;
  co1 += c.cCO1_4 ? 0x10 : 0;
  co1 += c.cCO1_5 ? 0x20 : 0;
  co1 += c.cCO1_6 ? 0x40 : 0;
  co1 += c.cCO1_7 ? 0x80 : 0;
  a.lCO1 = OctetDiese(co1);
  a.lCO2 = OctetDiese(c.cCO2 ? 0x80 : 0x60);
  a.lCO3 = DecimalFixe(c.seCO3, 9);
  a.lCO4 = DecimalFixe(c.seCO4, 9);
  a.lCO5 = DecimalFixe(c.seCO5, 2);
  a.lCO6 = QuatreOctets(unsigned(c.seCO6));
  a.lH1 = OctetDiese(unsigned(c.seH1)) + OctetDiese(unsigned(c.seH2));
  a.lH3 = OctetDiese(unsigned(c.seH3)) + OctetDiese(unsigned(c.seH4));
  static const unsigned Sortes[] = {0x00, 0xFF, 0x7F};
  // A choice outside 0 to 2 falls back to the first entry instead of reading past the table.
  a.lH5 = OctetDiese(Sortes[c.gH5 >= 0 && c.gH5 <= 2 ? c.gH5 : 0]);

  // 2. le mot de structure
  unsigned str = 0;
  if (c.cHor)
    str += 0x0010;
  if (c.cPostD == 1)
    str += 0x0100;
  else if (c.cPostD == 2)
    str += 0x0200;
  if (c.cCompteur1)
    str += 0x0400;
  // This bit is set whatever the options, so a message without options has "#40#00".
  str += 0x4000;
  if (c.cGeneraux)
    str += 0x8000;
  a.lStr = DeuxOctets(str);

  // 3. le corps, précédé de la tête
  QString corps = a.lStr;
  if (c.cGeneraux)
    corps += a.lO1 + a.lO2 + a.lO3 + a.lO4 + a.lO5 + a.lO7 + a.lO9 + a.lO11 + a.lO13;
  if (c.cCompteur1)
    corps += a.lCO1 + a.lCO2 + a.lCO3 + a.lCO4 + a.lCO5 + a.lCO6;
  if (c.cHor)
    corps += a.lH1 + a.lH3 + a.lH5;
  // Typed text is normalised here so that NombreOctets and OuExclusif see well-formed "#"
  // sequences.
  corps = a.lTete + corps + NotationConstructeur(c.eTexte);

  // 4. et 5. la longueur, puis l'identifiant
  a.lLongueur = DeuxOctets(unsigned(NombreOctets(corps)));
  // The length covers the head, structure word, blocks and text, but not the identifier, itself or
  // the final byte. With the defaults and no text it is 3, the frame starts "#57#00#03#01#40#00"
  // and the exclusive OR adds "#15".
  a.lMessage = a.lIdentifiant + a.lLongueur + corps;

  // 6. et 7. le OU exclusif de tout le texte ; en notation sûre, chaque "#"
  // est suivi de deux chiffres hexadécimaux, il ne peut pas échouer.
  a.lMessage += OctetDiese(OuExclusif(a.lMessage).value_or(0));
  return a;
}
