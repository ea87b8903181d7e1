#include "Decodage.h"
#include "Lecteur.h"

#include <QStringBuilder>
#include <algorithm>

namespace {

QString NomException(std::uint8_t code) {
  switch (code) {
  case 0x01:
    return QStringLiteral("fonction illégale");
  case 0x02:
    return QStringLiteral("adresse de données illégale");
  case 0x03:
    return QStringLiteral("valeur de données illégale");
  case 0x04:
    return QStringLiteral("défaillance de l'esclave");
  case 0x05:
    return QStringLiteral("acquittement");
  case 0x06:
    return QStringLiteral("esclave occupé");
  case 0x08:
    return QStringLiteral("erreur de parité mémoire");
  case 0x0A:
    return QStringLiteral("passerelle : chemin indisponible");
  case 0x0B:
    return QStringLiteral("passerelle : pas de réponse de la cible");
  }
  return {};
}

// "006B (107)" : l'hexadécimal de la trace, le décimal des outils Modbus.
// Les lignes se composent par % (une seule allocation) : arg() relit son
// motif à chaque trame, et une interrogation en décode des milliers.
QString Adresse(std::uint16_t a) {
  return Hexa(a, 4) % QStringLiteral(" (") % QString::number(a) % QLatin1Char(')');
}

QString Registres(Lecteur &l, int n) {
  QString v;
  v.reserve(5 * qsizetype(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    if (i > 0)
      v.append(QLatin1Char(' '));
    AjouteHexa(v, l.u16be(), 4);
  }
  return v;
}

struct Objets {
  QString un, plusieurs, sansNombre; // "1 bobine", "2 bobines", "lecture de bobines"
};

const Objets *ObjetsLus(std::uint8_t fonction) {
  static const Objets bobines{QStringLiteral("bobine"), QStringLiteral("bobines"),
                              QStringLiteral("de bobines")};
  static const Objets entrees{QStringLiteral("entrée"), QStringLiteral("entrées"),
                              QStringLiteral("d'entrées")};
  static const Objets registres{QStringLiteral("registre"), QStringLiteral("registres"),
                                QStringLiteral("de registres")};
  static const Objets registresEntree{QStringLiteral("registre d'entrée"),
                                      QStringLiteral("registres d'entrée"),
                                      QStringLiteral("de registres d'entrée")};
  switch (fonction) {
  case 0x01:
  case 0x0F:
    return &bobines;
  case 0x02:
    return &entrees;
  case 0x03:
  case 0x10:
    return &registres;
  case 0x04:
    return &registresEntree;
  }
  return nullptr;
}

QString Nombre(unsigned n, const Objets &o) {
  return QString::number(n) % QLatin1Char(' ') % (n > 1 ? o.plusieurs : o.un);
}

bool EstLecture(std::uint8_t f) { return f >= 0x01 && f <= 0x04; }

QString Demande(Lecteur &l, std::uint8_t f) {
  if (EstLecture(f)) {
    const std::uint16_t depart = l.u16be();
    const std::uint16_t nombre = l.u16be();
    const unsigned plafond = f <= 0x02 ? 2000 : 125;
    if (!l.fini() || nombre == 0 || nombre > plafond)
      return {};
    return QStringLiteral("lecture de ") % Nombre(nombre, *ObjetsLus(f)) %
           QStringLiteral(" à partir de ") % Adresse(depart);
  }
  switch (f) {
  case 0x05:
  case 0x06: {
    const std::uint16_t a = l.u16be();
    const std::uint16_t v = l.u16be();
    if (!l.fini())
      return {};
    if (f == 0x06)
      return QStringLiteral("écriture du registre %1 : %2").arg(Adresse(a), Hexa(v, 4));
    const QString etat = v == 0xFF00   ? QStringLiteral("ON")
                         : v == 0x0000 ? QStringLiteral("OFF")
                                       : QStringLiteral("valeur %1").arg(Hexa(v, 4));
    return QStringLiteral("écriture de la bobine %1 : %2").arg(Adresse(a), etat);
  }
  case 0x0F:
  case 0x10: {
    const std::uint16_t depart = l.u16be();
    const std::uint16_t nombre = l.u16be();
    const std::uint8_t taille = l.u8();
    const bool bobines = f == 0x0F;
    const unsigned attendue = bobines ? (nombre + 7u) / 8u : 2u * nombre;
    if (!l.ok() || nombre == 0 || nombre > (bobines ? 1968 : 123) || taille != attendue ||
        l.reste() != taille)
      return {};
    const QString valeurs = bobines ? HexaEspaces(l.octets(taille)) : Registres(l, nombre);
    return QStringLiteral("écriture de %1 à partir de %2 : %3")
        .arg(Nombre(nombre, *ObjetsLus(f)), Adresse(depart), valeurs);
  }
  }
  return {};
}

QString Reponse(Lecteur &l, std::uint8_t f) {
  if (f & 0x80) {
    const std::uint8_t code = l.u8();
    const QString nom = NomException(code);
    if (!l.fini() || nom.isEmpty() || f == 0x80)
      return {};
    return QStringLiteral("exception de la fonction %1 : %2 %3")
        .arg(Hexa(f & 0x7F, 2), Hexa(code, 2), nom);
  }
  if (EstLecture(f)) {
    const std::uint8_t taille = l.u8();
    if (!l.ok() || taille == 0 || l.reste() != taille)
      return {};
    // les bits lus ne disent pas leur nombre : on montre les octets
    if (f <= 0x02)
      return QStringLiteral("lecture ") % ObjetsLus(f)->sansNombre % QStringLiteral(" : ") %
             HexaEspaces(l.octets(taille));
    if (taille % 2)
      return {};
    return QStringLiteral("lecture de ") % Nombre(taille / 2, *ObjetsLus(f)) %
           QStringLiteral(" : ") % Registres(l, taille / 2);
  }
  switch (f) {
  case 0x05:
  case 0x06:
    // la réponse est l'écho de la demande
    return Demande(l, f);
  case 0x0F:
  case 0x10: {
    const std::uint16_t depart = l.u16be();
    const std::uint16_t nombre = l.u16be();
    if (!l.fini() || nombre == 0)
      return {};
    return QStringLiteral("écriture de %1 à partir de %2")
        .arg(Nombre(nombre, *ObjetsLus(f)), Adresse(depart));
  }
  }
  return {};
}

// L'unité de données : code de fonction et ce qui suit, dans [debut, fin).
// Sans repli, seule la nature donnée est essayée (diffusion : jamais de réponse).
QString Pdu(const QByteArray &o, qsizetype debut, qsizetype fin, Nature nature, bool repli = true) {
  const Nature autre = nature == Nature::Demande ? Nature::Reponse : Nature::Demande;
  for (Nature n : {nature, repli ? autre : nature}) {
    Lecteur l(o, debut, fin);
    const std::uint8_t f = l.u8();
    if (!l.ok())
      return {};
    const QString s = n == Nature::Demande ? Demande(l, f) : Reponse(l, f);
    if (!s.isEmpty())
      return s;
  }
  return {};
}

} // namespace

QString DecodeModbusRtu(const QByteArray &octets, Nature nature) {
  // adresse, fonction, au moins un octet de données, CRC
  if (octets.size() < 5 || octets.size() > 256)
    return {};
  const auto adresse = std::uint8_t(octets[0]);
  if (adresse > 247)
    return {};
  const qsizetype fin = octets.size() - 2;
  const std::uint16_t crc = CRC16(octets.left(fin));
  const QByteArray attendu = QByteArray() + char(crc & 0xFF) + char(crc >> 8);
  const bool crcBon = attendu == octets.mid(fin);
  // Un CRC faux n'est montré que pour la nature attendue : lue dans l'autre
  // sens, une trame abîmée prendrait un sens qu'elle n'a pas.
  const QString s =
      Pdu(octets, 1, fin, adresse == 0 ? Nature::Demande : nature, crcBon && adresse != 0);
  if (s.isEmpty())
    return {};
  const QString verdict = crcBon
                              ? QStringLiteral("CRC OK")
                              : QStringLiteral("CRC faux : attendu %1").arg(HexaEspaces(attendu));
  return QStringLiteral("Modbus ") % Hexa(adresse, 2) % QLatin1Char(' ') % s %
         QStringLiteral(", ") % verdict;
}

QString DecodeModbusTcp(const QByteArray &octets, Nature nature) {
  Lecteur l(octets);
  const std::uint16_t transaction = l.u16be();
  const std::uint16_t protocole = l.u16be();
  const std::uint16_t longueur = l.u16be();
  const std::uint8_t unite = l.u8();
  // la longueur compte l'unité et l'unité de données : la trame entière, rien de plus
  if (!l.ok() || protocole != 0 || longueur < 2 || longueur > 254 || longueur != octets.size() - 6)
    return {};
  const QString s = Pdu(octets, 7, octets.size(), nature);
  if (s.isEmpty())
    return {};
  return QStringLiteral("Modbus TCP transaction ") % Hexa(transaction, 4) %
         QStringLiteral(" unité ") % Hexa(unite, 2) % QLatin1Char(' ') % s;
}
