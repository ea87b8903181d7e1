#include "Decodage.h"
#include "Lecteur.h"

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

// Une ligne se compose par ajouts dans une seule chaîne, le brouillon du fil
// (plus bas), passée de fonction en fonction : une interrogation en décode
// des milliers, et chaque morceau fait à part (%, arg(), QString::number)
// coûtait une allocation.

// "006B (107)" : l'hexadécimal de la trace, le décimal des outils Modbus.
void AjouteAdresse(QString &t, std::uint16_t a) {
  AjouteHexa(t, a, 4);
  AjouteTexte(t, u" (");
  AjouteDecimal(t, a);
  AjouteTexte(t, u")");
}

// Les registres tels que la trame les porte, poids fort devant : "0A0F 0A12".
void AjouteRegistres(QString &t, Lecteur &l, int n) { AjouteHexaEspaces(t, l.vue(2 * n), 2); }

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

void AjouteNombre(QString &t, unsigned n, const Objets &o) {
  AjouteDecimal(t, n);
  AjouteTexte(t, u" ");
  AjouteTexte(t, n > 1 ? o.plusieurs : o.un);
}

// "lecture de 3 registres à partir de 0000 (0)"
void AjoutePlage(QString &t, QStringView action, unsigned nombre, std::uint8_t f,
                 std::uint16_t depart) {
  AjouteTexte(t, action);
  AjouteNombre(t, nombre, *ObjetsLus(f));
  AjouteTexte(t, u" à partir de ");
  AjouteAdresse(t, depart);
}

bool EstLecture(std::uint8_t f) { return f >= 0x01 && f <= 0x04; }

// Demande et Reponse n'ajoutent rien à t avant d'avoir reconnu la trame
// entière ; Pdu coupe quand même ce qu'un échec aurait laissé.
bool Demande(QString &t, Lecteur &l, std::uint8_t f) {
  if (EstLecture(f)) {
    const std::uint16_t depart = l.u16be();
    const std::uint16_t nombre = l.u16be();
    const unsigned plafond = f <= 0x02 ? 2000 : 125;
    if (!l.fini() || nombre == 0 || nombre > plafond)
      return false;
    AjoutePlage(t, u"lecture de ", nombre, f, depart);
    return true;
  }
  switch (f) {
  case 0x05:
  case 0x06: {
    const std::uint16_t a = l.u16be();
    const std::uint16_t v = l.u16be();
    if (!l.fini())
      return false;
    AjouteTexte(t, f == 0x06 ? u"écriture du registre " : u"écriture de la bobine ");
    AjouteAdresse(t, a);
    AjouteTexte(t, u" : ");
    if (f == 0x05 && v == 0xFF00) {
      AjouteTexte(t, u"ON");
    } else if (f == 0x05 && v == 0x0000) {
      AjouteTexte(t, u"OFF");
    } else {
      if (f == 0x05)
        AjouteTexte(t, u"valeur ");
      AjouteHexa(t, v, 4);
    }
    return true;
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
      return false;
    AjoutePlage(t, u"écriture de ", nombre, f, depart);
    AjouteTexte(t, u" : ");
    if (bobines)
      AjouteHexaEspaces(t, l.vue(taille));
    else
      AjouteRegistres(t, l, nombre);
    return true;
  }
  }
  return false;
}

bool Reponse(QString &t, Lecteur &l, std::uint8_t f) {
  if (f & 0x80) {
    const std::uint8_t code = l.u8();
    const QString nom = NomException(code);
    if (!l.fini() || nom.isEmpty() || f == 0x80)
      return false;
    AjouteTexte(t, u"exception de la fonction ");
    AjouteHexa(t, f & 0x7F, 2);
    AjouteTexte(t, u" : ");
    AjouteHexa(t, code, 2);
    AjouteTexte(t, u" ");
    AjouteTexte(t, nom);
    return true;
  }
  if (EstLecture(f)) {
    const std::uint8_t taille = l.u8();
    if (!l.ok() || taille == 0 || l.reste() != taille)
      return false;
    // les bits lus ne disent pas leur nombre : on montre les octets
    if (f <= 0x02) {
      AjouteTexte(t, u"lecture ");
      AjouteTexte(t, ObjetsLus(f)->sansNombre);
      AjouteTexte(t, u" : ");
      AjouteHexaEspaces(t, l.vue(taille));
      return true;
    }
    if (taille % 2)
      return false;
    AjouteTexte(t, u"lecture de ");
    AjouteNombre(t, taille / 2, *ObjetsLus(f));
    AjouteTexte(t, u" : ");
    AjouteRegistres(t, l, taille / 2);
    return true;
  }
  switch (f) {
  case 0x05:
  case 0x06:
    // la réponse est l'écho de la demande
    return Demande(t, l, f);
  case 0x0F:
  case 0x10: {
    const std::uint16_t depart = l.u16be();
    const std::uint16_t nombre = l.u16be();
    if (!l.fini() || nombre == 0)
      return false;
    AjoutePlage(t, u"écriture de ", nombre, f, depart);
    return true;
  }
  }
  return false;
}

// L'unité de données : code de fonction et ce qui suit, dans [debut, fin),
// ajoutée à t ; faux, et t rendu tel qu'il était, si elle ne se lit pas.
// Sans repli, seule la nature donnée est essayée (diffusion : jamais de réponse).
bool Pdu(QString &t, const QByteArray &o, qsizetype debut, qsizetype fin, Nature nature,
         bool repli = true) {
  const qsizetype avant = t.size();
  const Nature autre = nature == Nature::Demande ? Nature::Reponse : Nature::Demande;
  for (Nature n : {nature, autre}) {
    Lecteur l(o, debut, fin);
    const std::uint8_t f = l.u8();
    if (!l.ok())
      return false;
    if (n == Nature::Demande ? Demande(t, l, f) : Reponse(t, l, f))
      return true;
    t.truncate(avant);
    if (!repli)
      return false;
  }
  return false;
}

// La ligne se compose dans un brouillon du fil, réservé une fois pour la plus
// longue (une trame de 256 octets, trois caractères par octet), puis part en
// une copie à sa taille : la trace la garde, et un échec n'alloue rien.
QString &Brouillon() {
  thread_local QString t = [] {
    QString s;
    s.reserve(1024);
    return s;
  }();
  t.truncate(0);
  return t;
}

QString Copie(const QString &t) { return QString(t.constData(), t.size()); }

} // namespace

QString DecodeModbusRtu(const QByteArray &octets, Nature nature) {
  // adresse, fonction, au moins un octet de données, CRC
  if (octets.size() < 5 || octets.size() > 256)
    return {};
  const auto adresse = std::uint8_t(octets[0]);
  if (adresse > 247)
    return {};
  const qsizetype fin = octets.size() - 2;
  const std::uint16_t crc = CRC16(QByteArrayView(octets).first(fin));
  // l'octet de poids faible du CRC vient en premier
  const bool crcBon =
      std::uint8_t(octets[fin]) == (crc & 0xFF) && std::uint8_t(octets[fin + 1]) == crc >> 8;
  QString &t = Brouillon();
  AjouteTexte(t, u"Modbus ");
  AjouteHexa(t, adresse, 2);
  AjouteTexte(t, u" ");
  // Un CRC faux n'est montré que pour la nature attendue : lue dans l'autre
  // sens, une trame abîmée prendrait un sens qu'elle n'a pas.
  if (!Pdu(t, octets, 1, fin, adresse == 0 ? Nature::Demande : nature, crcBon && adresse != 0))
    return {};
  if (crcBon) {
    AjouteTexte(t, u", CRC OK");
  } else {
    AjouteTexte(t, u", CRC faux : attendu ");
    AjouteHexa(t, crc & 0xFF, 2);
    AjouteTexte(t, u" ");
    AjouteHexa(t, crc >> 8, 2);
  }
  return Copie(t);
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
  QString &t = Brouillon();
  AjouteTexte(t, u"Modbus TCP transaction ");
  AjouteHexa(t, transaction, 4);
  AjouteTexte(t, u" unité ");
  AjouteHexa(t, unite, 2);
  AjouteTexte(t, u" ");
  if (!Pdu(t, octets, 7, octets.size(), nature))
    return {};
  return Copie(t);
}
