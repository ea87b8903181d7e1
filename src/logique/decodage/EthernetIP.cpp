/*
 * Turns an EtherNet/IP frame into one line of text, and a ListIdentity reply into structures.
 * DecodeEthernetIP reads the 24-byte header, then gives the rest to Cpf for SendRRData or to
 * Decouverte for the two discovery commands; Cpf locates the CIP message and sends it to
 * DemandeCip or ReponseCip. The readers walk a bounded range with a Lecteur and judge it after
 * reading, so a value means nothing until ok() or fini() has been tested. An empty string or
 * nullopt says the bytes were not understood, and the caller decides whether to drop a detail or
 * the whole text.
 */
#include "Decodage.h"
#include "Lecteur.h"

#include <QStringBuilder>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

namespace {

// An empty name is more than a missing label: DecodeEthernetIP then rejects the frame. Adding a
// code here therefore also widens what is recognised as EtherNet/IP.
QString NomCommande(std::uint16_t c) {
  switch (c) {
  case 0x0000:
    return QStringLiteral("NOP");
  case 0x0004:
    return QStringLiteral("ListServices");
  case 0x0063:
    return QStringLiteral("ListIdentity");
  case 0x0064:
    return QStringLiteral("ListInterfaces");
  case 0x0065:
    return QStringLiteral("RegisterSession");
  case 0x0066:
    return QStringLiteral("UnRegisterSession");
  case 0x006F:
    return QStringLiteral("SendRRData");
  case 0x0070:
    return QStringLiteral("SendUnitData");
  case 0x0072:
    return QStringLiteral("IndicateStatus");
  case 0x0073:
    return QStringLiteral("Cancel");
  }
  return {};
}

// An unknown status only loses its wording, since DecodeEthernetIP prints the number in any case.
QString NomStatutEncapsulation(std::uint32_t s) {
  switch (s) {
  case 0x0000:
    return QStringLiteral("succès");
  case 0x0001:
    return QStringLiteral("commande non prise en charge");
  case 0x0002:
    return QStringLiteral("mémoire insuffisante");
  case 0x0003:
    return QStringLiteral("données mal formées");
  case 0x0064:
    return QStringLiteral("session invalide");
  case 0x0065:
    return QStringLiteral("longueur invalide");
  case 0x0069:
    return QStringLiteral("version de protocole non prise en charge");
  }
  return {};
}

QString NomStatutCip(std::uint8_t s) {
  // The status is the index, so an entry inserted or removed shifts the names after it. Status
  // 0x14 takes the 21st entry; 0x2A and above fall outside the table and get no name.
  static const char *const noms[] = {
      "succès",                                 // 00
      "échec de connexion",                     // 01
      "ressource indisponible",                 // 02
      "valeur de paramètre invalide",           // 03
      "erreur de segment de chemin",            // 04
      "destination du chemin inconnue",         // 05
      "transfert partiel",                      // 06
      "connexion perdue",                       // 07
      "service non pris en charge",             // 08
      "valeur d'attribut invalide",             // 09
      "erreur de liste d'attributs",            // 0A
      "déjà dans le mode demandé",              // 0B
      "conflit d'état de l'objet",              // 0C
      "l'objet existe déjà",                    // 0D
      "attribut non modifiable",                // 0E
      "privilège insuffisant",                  // 0F
      "conflit d'état de l'appareil",           // 10
      "réponse trop grande",                    // 11
      "fragmentation d'une valeur primitive",   // 12
      "données insuffisantes",                  // 13
      "attribut non pris en charge",            // 14
      "trop de données",                        // 15
      "l'objet n'existe pas",                   // 16
      "séquence de fragmentation non en cours", // 17
      "aucune donnée d'attribut enregistrée",   // 18
      "échec de l'enregistrement",              // 19
      "routage : demande trop grande",          // 1A
      "routage : réponse trop grande",          // 1B
      "attribut manquant dans la liste",        // 1C
      "liste de valeurs d'attributs invalide",  // 1D
      "erreur du service embarqué",             // 1E
      "erreur propre au fabricant",             // 1F
      "paramètre invalide",                     // 20
      "valeur déjà écrite",                     // 21
      "réponse reçue invalide",                 // 22
      "tampon saturé",                          // 23
      "format de message non pris en charge",   // 24
      "erreur de clé dans le chemin",           // 25
      "taille de chemin invalide",              // 26
      "attribut inattendu dans la liste",       // 27
      "identifiant de membre invalide",         // 28
      "membre non modifiable",                  // 29
  };
  if (s < std::size(noms))
    return QString::fromUtf8(noms[s]);
  return {};
}

// These codes stop at 0x19 and the object-specific ones start at 0x4B, so the order in which
// callers consult the tables does not change the name found.
QString NomServiceGenerique(std::uint8_t s) {
  switch (s) {
  case 0x01:
    return QStringLiteral("Get Attributes All");
  case 0x02:
    return QStringLiteral("Set Attributes All");
  case 0x03:
    return QStringLiteral("Get Attribute List");
  case 0x04:
    return QStringLiteral("Set Attribute List");
  case 0x05:
    return QStringLiteral("Reset");
  case 0x06:
    return QStringLiteral("Start");
  case 0x07:
    return QStringLiteral("Stop");
  case 0x08:
    return QStringLiteral("Create");
  case 0x09:
    return QStringLiteral("Delete");
  case 0x0A:
    return QStringLiteral("Multiple Service Packet");
  case 0x0D:
    return QStringLiteral("Apply Attributes");
  case 0x0E:
    return QStringLiteral("Get Attribute Single");
  case 0x10:
    return QStringLiteral("Set Attribute Single");
  case 0x11:
    return QStringLiteral("Find Next Object Instance");
  case 0x15:
    return QStringLiteral("Restore");
  case 0x16:
    return QStringLiteral("Save");
  case 0x17:
    return QStringLiteral("No Operation");
  case 0x18:
    return QStringLiteral("Get Member");
  case 0x19:
    return QStringLiteral("Set Member");
  }
  return {};
}

// Les services propres à un objet n'ont de nom qu'avec leur classe.
constexpr int ClasseSymbole = -2; // chemin symbolique : un tag du contrôleur
// The class settles codes that have two meanings: 0x52 is Unconnected Send on class 0x06 but Read
// Tag Fragmented on a tag, and 0x4E is Forward Close or Read Modify Write Tag.
QString NomServiceObjet(std::uint8_t s, int classe) {
  if (classe == 0x06) {
    switch (s) {
    case 0x4E:
      return QStringLiteral("Forward Close");
    case 0x52:
      return QStringLiteral("Unconnected Send");
    case 0x54:
      return QStringLiteral("Forward Open");
    case 0x5B:
      return QStringLiteral("Large Forward Open");
    }
  } else if (classe == 0x67 && s == 0x4B) {
    return QStringLiteral("Execute PCCC");
  } else if (classe == ClasseSymbole) {
    switch (s) {
    case 0x4C:
      return QStringLiteral("Read Tag");
    case 0x4D:
      return QStringLiteral("Write Tag");
    case 0x4E:
      return QStringLiteral("Read Modify Write Tag");
    case 0x52:
      return QStringLiteral("Read Tag Fragmented");
    case 0x53:
      return QStringLiteral("Write Tag Fragmented");
    }
  }
  return {};
}

// Sans la demande, une réponse ne dit pas sa classe : seuls les codes qui
// n'ont qu'un sens chez les objets de ce dialogue reçoivent un nom.
QString NomServiceReponse(std::uint8_t s) {
  // 0x4E and 0x52 are absent because they mean different things by class; such replies come out as
  // "service 0x4E" or "service 0x52".
  switch (s) {
  case 0x4B:
    return QStringLiteral("Execute PCCC");
  case 0x4C:
    return QStringLiteral("Read Tag");
  case 0x4D:
    return QStringLiteral("Write Tag");
  case 0x53:
    return QStringLiteral("Write Tag Fragmented");
  case 0x54:
    return QStringLiteral("Forward Open");
  case 0x5B:
    return QStringLiteral("Large Forward Open");
  }
  return NomServiceGenerique(s);
}

// Les lignes se composent par ajouts dans une chaîne réservée, sans arg() :
// il relit son motif à chaque trame, et y relirait les noms venus du dehors
// comme des %1. Des ajouts un à un, jamais t += a % b : passé la moitié de
// la place, ce dernier en réserve le double (Qt 6.4), et la ligne gardée
// dans la trace tiendrait deux fois sa taille.
void AjouteNomOuCode(QString &t, const QString &nom, std::uint8_t s) {
  // Callers pass the code without its reply bit, so an unnamed service reads the same in the
  // request and in its reply.
  if (nom.isEmpty()) {
    t += QStringLiteral("service 0x");
    AjouteHexa(t, s, 2);
  } else {
    t += nom;
  }
}

// "[5]" : un indice de tableau du chemin.
void AjouteIndice(QString &tag, std::uint32_t i) {
  tag += QLatin1Char('[');
  AjouteDecimal(tag, i);
  tag += QLatin1Char(']');
}

struct Chemin {
  // -1 as long as no class or name has been met, ClasseSymbole once a name is read, otherwise the
  // numeric class. A path holding only an instance stays at -1.
  int classe = -1;
  QString tag; // "TEST[5]", "Prog.Val"
};

// Segments de chemin ; un segment inconnu laisse le chemin sans sens.
std::optional<Chemin> LitChemin(const QByteArray &o, qsizetype debut, qsizetype fin) {
  Lecteur l(o, debut, fin);
  Chemin c;
  // A truncated segment ends the loop through ok(), and the test after the loop then refuses the
  // path.
  while (l.ok() && !l.fini()) {
    const std::uint8_t seg = l.u8();
    switch (seg) {
    case 0x20:
      c.classe = l.u8();
      break;
    case 0x21:
      // The 16-bit form has a padding byte between the segment type and its value: 21 00 67 00
      // gives class 0x67.
      l.saute(1);
      c.classe = l.u16le();
      break;
    // Instance and attribute numbers are stepped over without being shown; they only have to be
    // present for the next segment to be read at the right place. The 16-bit forms below take
    // three bytes, padding included.
    case 0x24:
    case 0x30:
      l.saute(1);
      break;
    case 0x25:
    case 0x31:
      l.saute(3);
      break;
    // The index sticks to whatever tag text is already there, so 28 01 28 02 after TAB gives
    // TAB[1][2].
    case 0x28:
      AjouteIndice(c.tag, l.u8());
      break;
    case 0x29:
      l.saute(1);
      AjouteIndice(c.tag, l.u16le());
      break;
    case 0x2A:
      l.saute(1);
      AjouteIndice(c.tag, l.u32le());
      break;
    case 0x91: {
      const std::uint8_t n = l.u8();
      const QByteArray nom = l.octets(n);
      // ok() comes first because a length byte may announce more characters than the path holds.
      if (!l.ok() || n == 0)
        return std::nullopt;
      // le nom vient du dehors : des caractères imprimables, sinon rien
      for (char ch : nom)
        if (ch < 0x20 || ch > 0x7E)
          return std::nullopt;
      // Paths are measured in 16-bit words, so an odd name is followed by a padding byte outside
      // its length: ABC is coded 91 03 41 42 43 00. Without this skip the padding would be taken
      // for a segment type.
      if (n % 2)
        l.saute(1);
      // A second name is a member of the first, also after an index: TAB, [2] and Val give
      // TAB[2].Val.
      if (!c.tag.isEmpty())
        c.tag += QLatin1Char('.');
      c.tag += QString::fromLatin1(nom);
      c.classe = ClasseSymbole;
      break;
    }
    default:
      return std::nullopt;
    }
  }
  if (!l.ok())
    return std::nullopt;
  return c;
}

// Describes an elementary value: its size in bytes, and flags that choose how Valeurs prints it.
// Valeurs tests reel first, then hexa, then signe, so the signe of REAL and LREAL has no effect.
struct Type {
  const char *nom;
  int taille;
  bool signe;
  bool hexa;
  bool reel;
};

// A type absent from this list has no known size, so Valeurs cannot split its bytes and gives no
// text.
std::optional<Type> TypeCip(std::uint16_t code) {
  switch (code) {
  case 0xC1:
    return Type{"BOOL", 1, false, false, false};
  case 0xC2:
    return Type{"SINT", 1, true, false, false};
  case 0xC3:
    return Type{"INT", 2, true, false, false};
  case 0xC4:
    return Type{"DINT", 4, true, false, false};
  case 0xC5:
    return Type{"LINT", 8, true, false, false};
  case 0xC6:
    return Type{"USINT", 1, false, false, false};
  case 0xC7:
    return Type{"UINT", 2, false, false, false};
  case 0xC8:
    return Type{"UDINT", 4, false, false, false};
  case 0xC9:
    return Type{"ULINT", 8, false, false, false};
  case 0xCA:
    return Type{"REAL", 4, true, false, true};
  case 0xCB:
    return Type{"LREAL", 8, true, false, true};
  case 0xD1:
    return Type{"BYTE", 1, false, true, false};
  case 0xD2:
    return Type{"WORD", 2, false, true, false};
  case 0xD3:
    return Type{"DWORD", 4, false, true, false};
  case 0xD4:
    return Type{"LWORD", 8, false, true, false};
  }
  return std::nullopt;
}

// The members are not decoded, only the handle and the byte count are given: handle 0x1234 with 20
// bytes reads "structure 0x1234, 20 octets".
QString Structure(std::uint16_t poignee, qsizetype taille) {
  QString t = QStringLiteral("structure 0x");
  AjouteHexa(t, poignee, 4);
  t += QStringLiteral(", ");
  AjouteDecimal(t, taille);
  t += QStringLiteral(" octets");
  return t;
}

// Une longue réponse reste une ligne lisible.
constexpr int ValeursMontrees = 16;

// "INT 12 -5" : un type puis ses valeurs ; rien si les octets ne font pas
// un nombre entier de valeurs de ce type.
QString Valeurs(Lecteur &l, std::uint16_t code, int attendues = -1) {
  // A structure carries a two-byte handle before its data, so the size is taken after reading it.
  // The expected count is not used in this branch.
  if (code == 0x02A0) {
    const std::uint16_t poignee = l.u16le();
    if (!l.ok() || l.reste() == 0)
      return {};
    return Structure(poignee, l.reste());
  }
  const std::optional<Type> t = TypeCip(code);
  // t is tested before its size serves as divisor. Five bytes announced as INT leave a remainder
  // of 1 and are refused rather than half shown.
  if (!t || !l.ok() || l.reste() == 0 || l.reste() % t->taille)
    return {};
  const qsizetype n = l.reste() / t->taille;
  // A write states its count, which has to match the bytes present; a reply states none and leaves
  // the default -1, which skips the test.
  if (attendues >= 0 && n != attendues)
    return {};
  QString s;
  s.reserve(8 + 12 * std::min<qsizetype>(n, ValeursMontrees));
  s += QLatin1String(t->nom);
  for (qsizetype i = 0; i < n; ++i) {
    // The low byte comes first: FB FF becomes 0xFFFB. Values past the sixteenth are read too, so
    // the reader still reaches the end of the data, but they are not printed.
    std::uint64_t brut = 0;
    for (int k = 0; k < t->taille; ++k)
      brut |= std::uint64_t(l.u8()) << (8 * k);
    if (i >= ValeursMontrees)
      continue;
    s += QLatin1Char(' ');
    if (t->reel && t->taille == 4) {
      // The copy reinterprets the bits, where a cast would convert the number. Nine significant
      // digits are enough to find the same float again, as seventeen are for a double below.
      float f;
      const auto b32 = std::uint32_t(brut);
      std::memcpy(&f, &b32, 4);
      s += QString::number(double(f), 'g', 9);
    } else if (t->reel) {
      double d;
      std::memcpy(&d, &brut, 8);
      s += QString::number(d, 'g', 17);
    } else if (t->hexa) {
      s += QLatin1String("0x");
      // Two digits per byte keep the leading zeros: a WORD of 5 reads 0x0005.
      AjouteHexa(s, brut, 2 * t->taille);
    } else if (t->signe) {
      // Pushes the sign bit up to bit 63, then shifts back so that it spreads: for an INT the
      // shift is 48 and 0xFFFB becomes -5. For a LINT it is 0.
      const int decale = 64 - 8 * t->taille;
      AjouteDecimalSigne(s, qint64(brut << decale) >> decale);
    } else if (code == 0xC1) {
      // A BOOL occupies a whole byte; whatever is not zero, 0xFF included, counts as 1.
      s += QLatin1Char(brut ? '1' : '0');
    } else {
      AjouteDecimal(s, brut);
    }
  }
  // The total makes up for the hidden values: 20 of them show the first sixteen, then " … (20
  // valeurs)".
  if (n > ValeursMontrees) {
    s += QStringLiteral(" … (");
    AjouteDecimal(s, n);
    s += QStringLiteral(" valeurs)");
  }
  return s;
}

// Declared ahead because EnvoiNonConnecte and DemandeCip call each other.
QString DemandeCip(const QByteArray &o, qsizetype debut, qsizetype fin, int profondeur);

// ", 1 élément", ", 3 éléments" : le nombre d'une lecture ou d'une écriture de tag.
void AjouteNombreElements(QString &t, std::uint16_t n) {
  t += QStringLiteral(", ");
  AjouteDecimal(t, n);
  // Zero takes the singular, as French has it.
  t += n > 1 ? QStringLiteral(" éléments") : QStringLiteral(" élément");
}

// Unconnected Send : le message embarqué et sa route.
QString EnvoiNonConnecte(Lecteur &l, const QByteArray &o, int profondeur) {
  l.saute(2); // priorité et ticks, délai
  const std::uint16_t taille = l.u16le();
  // The embedded message is only stepped over here; its start is kept so that DemandeCip can read
  // it again within its own bounds.
  const qsizetype debutMessage = l.position();
  l.saute(taille);
  // An odd message is followed by a padding byte that its length leaves out: 7 bytes occupy 8, and
  // only the 7 are handed to DemandeCip.
  if (taille % 2)
    l.saute(1);
  const std::uint8_t mots = l.u8();
  l.saute(1);
  // The route size is in 16-bit words, after one reserved byte. The route itself is not shown, but
  // it must end exactly where the request does.
  l.saute(2 * qsizetype(mots));
  if (!l.fini())
    return {};
  const QString embarque = DemandeCip(o, debutMessage, debutMessage + taille, profondeur + 1);
  if (embarque.isEmpty())
    return {};
  return QStringLiteral(" > ") % embarque;
}

QString DemandeCip(const QByteArray &o, qsizetype debut, qsizetype fin, int profondeur) {
  // Cpf starts at 0 and each Unconnected Send adds 1, so two nested levels are read and a third is
  // refused. This bounds the recursion, whose depth would otherwise be set by the received bytes.
  if (profondeur > 2)
    return {};
  Lecteur l(o, debut, fin);
  const std::uint8_t service = l.u8();
  const std::uint8_t mots = l.u8();
  const qsizetype debutChemin = l.position();
  // The path length counts words: 3 means 6 bytes. After the skip, the position marks the end of
  // the path, which LitChemin needs, hence the ok() test first.
  l.saute(2 * qsizetype(mots));
  if (!l.ok() || (service & 0x80))
    return {};
  const std::optional<Chemin> chemin = LitChemin(o, debutChemin, l.position());
  if (!chemin)
    return {};
  QString nom = NomServiceGenerique(service);
  if (nom.isEmpty())
    nom = NomServiceObjet(service, chemin->classe);
  QString s;
  s.reserve(64);
  AjouteNomOuCode(s, nom, service);
  if (!chemin->tag.isEmpty()) {
    s += QLatin1Char(' ');
    s += chemin->tag;
  }
  // The class is needed as well as the code, since 0x52 on a tag is a fragmented read with no
  // embedded message. If the embedded message cannot be read, the outer request is given up too.
  if (chemin->classe == 0x06 && service == 0x52) {
    const QString suite = EnvoiNonConnecte(l, o, profondeur);
    if (suite.isEmpty())
      return {};
    return s + suite;
  }
  if (chemin->classe == ClasseSymbole && service == 0x4C) {
    const std::uint16_t n = l.u16le();
    // A tag read holds nothing after its count; leftover bytes mean the request was misread.
    if (!l.fini())
      return {};
    AjouteNombreElements(s, n);
    return s;
  }
  // Type, handle for a structure, count, then data. C4 00 02 00 followed by 01 00 00 00 02 00 00
  // 00 gives ", 2 éléments : DINT 1 2".
  if (chemin->classe == ClasseSymbole && service == 0x4D) {
    const std::uint16_t type = l.u16le();
    const std::uint16_t poignee = type == 0x02A0 ? l.u16le() : 0; // précède le nombre
    const std::uint16_t n = l.u16le();
    if (!l.ok())
      return {};
    // For an elementary type the count is checked against the bytes. For a structure it is only
    // displayed, as the size of one element is not in the request.
    Lecteur donnees(o, l.position(), fin);
    const QString valeurs =
        type == 0x02A0 ? Structure(poignee, donnees.reste()) : Valeurs(donnees, type, n);
    if (valeurs.isEmpty())
      return {};
    AjouteNombreElements(s, n);
    s += QStringLiteral(" : ");
    s += valeurs;
    return s;
  }
  // Other services show their name and tag only; what follows the path is neither read nor
  // checked.
  return s;
}

// Reads service, reserved byte, status and extended status words, then the values of a tag read.
// CC 00 00 00 C3 00 0C 00 FB FF gives "réponse Read Tag, statut 00 succès : INT 12 -5".
QString ReponseCip(const QByteArray &o, qsizetype debut, qsizetype fin) {
  Lecteur l(o, debut, fin);
  const std::uint8_t service = l.u8();
  const std::uint8_t reserve = l.u8();
  const std::uint8_t statut = l.u8();
  const std::uint8_t mots = l.u8();
  QString supplement; // mots d'état étendu, octet faible en tête
  for (int i = 0; i < mots; ++i) {
    supplement += i > 0 ? QLatin1String(" 0x") : QLatin1String("0x");
    AjouteHexa(supplement, l.u16le(), 4);
  }
  // Tested after the loop because mots may announce up to 255 words that are not there; the text
  // built from them is then dropped. A missing reply bit or a nonzero reserved byte also rules out
  // a reply.
  if (!l.ok() || !(service & 0x80) || reserve != 0)
    return {};
  const std::uint8_t s = service & 0x7F;
  QString t;
  t.reserve(96);
  t += QStringLiteral("réponse ");
  AjouteNomOuCode(t, NomServiceReponse(s), s);
  t += QStringLiteral(", statut ");
  AjouteHexa(t, statut, 2);
  const QString nom = NomStatutCip(statut);
  if (!nom.isEmpty()) {
    t += QLatin1Char(' ');
    t += nom;
  }
  if (!supplement.isEmpty()) {
    t += QStringLiteral(" (");
    t += supplement;
    t += QLatin1Char(')');
  }
  // les données d'une lecture de tag : leur type puis leurs valeurs
  if (s == 0x4C && (statut == 0x00 || statut == 0x06) && l.reste() > 0) {
    // A partial transfer (0x06) carries values just as a success does. If they cannot be read,
    // only this detail is lost and the status stays visible, whereas an unreadable write request
    // is refused whole.
    const std::uint16_t type = l.u16le();
    const QString v = Valeurs(l, type);
    if (!v.isEmpty()) {
      t += QStringLiteral(" : ");
      t += v;
    }
  }
  return t;
}

// Common Packet Format de SendRRData : le sens CIP de l'élément de données
// non connecté.
QString Cpf(Lecteur &l, const QByteArray &o) {
  l.saute(6); // poignée d'interface et délai
  const std::uint16_t nombre = l.u16le();
  // The count comes from the frame, so it is bounded before it drives the loop.
  if (!l.ok() || nombre > 16)
    return {};
  qsizetype debutCip = -1, finCip = -1;
  for (int i = 0; i < nombre; ++i) {
    const std::uint16_t type = l.u16le();
    const std::uint16_t taille = l.u16le();
    const qsizetype debut = l.position();
    l.saute(taille);
    if (!l.ok())
      return {};
    // Other items, such as the address, are stepped over. Should this type appear twice, the last
    // one is kept.
    if (type == 0x00B2) {
      debutCip = debut;
      finCip = debut + taille;
    }
  }
  // An empty item has to be refused here: it has no service byte, and the next line reads one at
  // debutCip.
  if (!l.fini() || debutCip < 0 || finCip == debutCip)
    return {};
  // The first byte settles the direction: 0x4C is a request, 0xCC its reply.
  const bool reponse = std::uint8_t(o[debutCip]) & 0x80;
  return reponse ? ReponseCip(o, debutCip, finCip) : DemandeCip(o, debutCip, finCip, 0);
}

// --- Découverte : ListIdentity et ListServices ---------------------------

// Un élément de la liste d'une réponse de découverte : son type et ses octets.
struct Element {
  std::uint16_t type;
  // Offsets into the whole frame, with fin excluded. No bytes are kept, so an Element only makes
  // sense with the QByteArray it was read from.
  qsizetype debut;
  qsizetype fin;
};

// Un équipement répond d'un élément ; au-delà de quatre, ce n'est plus une
// réponse, et la ligne de la trace resterait longue de noms de 255 octets.
constexpr int ElementsMax = 4;

// Le nombre d'éléments puis chacun ; chaque longueur doit tomber juste et la
// liste finir avec les octets.
std::optional<QList<Element>> Elements(const QByteArray &o, qsizetype debut) {
  Lecteur l(o, debut);
  const std::uint16_t nombre = l.u16le();
  if (!l.ok() || nombre > ElementsMax)
    return std::nullopt;
  QList<Element> elements;
  for (int i = 0; i < nombre; ++i) {
    const std::uint16_t type = l.u16le();
    const std::uint16_t taille = l.u16le();
    const qsizetype d = l.position();
    l.saute(taille);
    if (!l.ok())
      return std::nullopt;
    // Added only once the skip has succeeded, so the recorded range lies within the frame.
    elements.append({type, d, d + taille});
  }
  if (!l.fini())
    return std::nullopt;
  return elements;
}

bool Imprimable(const QByteArray &texte) {
  // Holds whether char is signed or not: 0xE9 is either -23, below 0x20, or 233, above 0x7E.
  for (char ch : texte)
    if (ch < 0x20 || ch > 0x7E)
      return false;
  return true;
}

std::optional<IdentiteEthernetIP> LitIdentite(const QByteArray &o, const Element &e) {
  Lecteur l(o, e.debut, e.fin);
  IdentiteEthernetIP id;
  id.versionProtocole = l.u16le();
  // l'adresse de socket est en ordre réseau, le reste en petit-boutiste
  l.saute(2); // famille
  id.port = l.u16be();
  // Two statements, because the operands of a single | could be evaluated in either order and swap
  // the halves. C0 A8 then 00 01 gives 0xC0A80001.
  id.adresse = std::uint32_t(l.u16be()) << 16;
  id.adresse |= l.u16be();
  // Filler that ends the socket address.
  l.saute(8);
  id.fabricant = l.u16le();
  id.typeAppareil = l.u16le();
  id.codeProduit = l.u16le();
  id.revisionMajeure = l.u8();
  id.revisionMineure = l.u8();
  id.statut = l.u16le();
  id.numeroSerie = l.u32le();
  // The inner call reads the length byte first, then that many characters. A wrong length shows up
  // at fini(), since exactly one byte, the state, must remain after the name.
  const QByteArray nom = l.octets(l.u8());
  id.etat = l.u8();
  if (!l.fini() || !Imprimable(nom))
    return std::nullopt;
  id.nomProduit = QString::fromLatin1(nom);
  return id;
}

void AjouteNomEntreParentheses(QString &t, unsigned numero, const QString &nom) {
  AjouteDecimal(t, numero);
  // A number without a known name stands alone: 1 is followed by its vendor in parentheses, 999 is
  // not.
  if (!nom.isEmpty()) {
    t += QStringLiteral(" (");
    t += nom;
    t += QLatin1Char(')');
  }
}

// Le nom du produit vient du dehors : il est recopié tel quel, un "%1" qu'il
// porte reste du texte.
QString TexteIdentite(const IdentiteEthernetIP &id) {
  QString t;
  t.reserve(224 + id.nomProduit.size());
  t += QStringLiteral("identité fabricant ");
  AjouteNomEntreParentheses(t, id.fabricant, NomFabricantCip(id.fabricant));
  t += QStringLiteral(", type ");
  AjouteNomEntreParentheses(t, id.typeAppareil, NomTypeAppareilCip(id.typeAppareil));
  t += QStringLiteral(", produit ");
  AjouteDecimal(t, id.codeProduit);
  t += QStringLiteral(", révision ");
  AjouteDecimal(t, id.revisionMajeure);
  t += QLatin1Char('.');
  AjouteDecimal(t, id.revisionMineure);
  t += QStringLiteral(", statut 0x");
  AjouteHexa(t, id.statut, 4);
  t += QStringLiteral(", série 0x");
  AjouteHexa(t, id.numeroSerie, 8);
  t += QStringLiteral(", nom \"");
  t += id.nomProduit;
  t += QStringLiteral("\", état 0x");
  AjouteHexa(t, id.etat, 2);
  t += QStringLiteral(", adresse ");
  for (int decale = 24; decale >= 0; decale -= 8) {
    AjouteDecimal(t, (id.adresse >> decale) & 0xFF);
    t += decale > 0 ? QLatin1Char('.') : QLatin1Char(':');
  }
  AjouteDecimal(t, id.port);
  return t;
}

// Élément de ListServices : version, capacités, nom sur 16 octets complété de zéros.
QString TexteService(const QByteArray &o, const Element &e) {
  Lecteur l(o, e.debut, e.fin);
  const std::uint16_t version = l.u16le();
  const std::uint16_t capacites = l.u16le();
  QByteArray nom = l.octets(16);
  if (!l.fini())
    return {};
  // Cuts at the first zero, or keeps the 16 characters if there is none. This has to come before
  // Imprimable, which would refuse the padding zeros.
  nom.truncate(nom.indexOf('\0') < 0 ? nom.size() : nom.indexOf('\0'));
  if (!Imprimable(nom))
    return {};
  // le nom, venu du dehors, reste du texte
  QString t = QStringLiteral("service \"") % QLatin1String(nom) % QStringLiteral("\" version ");
  AjouteDecimal(t, version);
  t += QStringLiteral(", capacités 0x");
  AjouteHexa(t, capacites, 4);
  // Two capability bits name the transports: 0x0120 holds both and gives "(TCP, UDP)". Other bits
  // appear only in the hexadecimal value.
  const bool tcp = capacites & 0x0020;
  const bool udp = capacites & 0x0100;
  if (tcp && udp)
    t += QLatin1String(" (TCP, UDP)");
  else if (tcp)
    t += QLatin1String(" (TCP)");
  else if (udp)
    t += QLatin1String(" (UDP)");
  return t;
}

// ", identité ..." ou ", service ..." : un texte par élément, ou rien du tout
// si l'un d'eux ne se lit pas.
QString Decouverte(const QByteArray &o, std::uint16_t commande) {
  // The list starts right after the 24-byte encapsulation header.
  const std::optional<QList<Element>> elements = Elements(o, 24);
  if (!elements)
    return {};
  if (elements->isEmpty())
    return QStringLiteral(", aucun élément");
  QString textes;
  for (const Element &e : *elements) {
    QString t;
    // The element type must go with the command. A mismatched or unknown type is not an error: it
    // is described by its type and size in the last branch.
    if (commande == 0x0063 && e.type == 0x000C) {
      const std::optional<IdentiteEthernetIP> id = LitIdentite(o, e);
      if (id)
        t = TexteIdentite(*id);
    } else if (commande == 0x0004 && e.type == 0x0100) {
      t = TexteService(o, e);
    } else {
      t = QStringLiteral("élément 0x");
      AjouteHexa(t, e.type, 4);
      t += QStringLiteral(" de ");
      AjouteDecimal(t, e.fin - e.debut);
      t += QStringLiteral(" octets");
    }
    // Reached with an empty text when an identity or a service was announced but could not be
    // read; the texts already gathered are then dropped too.
    if (t.isEmpty())
      return {};
    // The first separator continues the header line of DecodeEthernetIP, the next ones part the
    // elements.
    textes += textes.isEmpty() ? QLatin1String(", ") : QLatin1String(" ; ");
    textes += t;
  }
  return textes;
}

} // namespace

// A number missing from this list returns an empty name, and TexteIdentite then shows the number
// alone.
QString NomFabricantCip(std::uint16_t numero) {
  // les plus vus sur un réseau d'usine ; la liste entière est celle de l'ODVA
  switch (numero) {
  case 1:
    return QStringLiteral("Rockwell Automation/Allen-Bradley");
  case 7:
    return QStringLiteral("SMC");
  case 8:
    return QStringLiteral("Molex");
  case 12:
    return QStringLiteral("Banner Engineering");
  case 26:
    return QStringLiteral("Festo");
  case 40:
    return QStringLiteral("WAGO");
  case 43:
    return QStringLiteral("Balluff");
  case 44:
    return QStringLiteral("Yaskawa");
  case 46:
    return QStringLiteral("ABB");
  case 47:
    return QStringLiteral("Omron");
  case 48:
    return QStringLiteral("Turck");
  case 57:
    return QStringLiteral("Pepperl+Fuchs");
  case 90:
    return QStringLiteral("HMS Industrial Networks");
  case 108:
    return QStringLiteral("Beckhoff Automation");
  case 161:
    return QStringLiteral("Mitsubishi Electric");
  case 243:
    return QStringLiteral("Schneider Electric");
  case 283:
    return QStringLiteral("Hilscher");
  case 315:
    return QStringLiteral("SEW-Eurodrive");
  case 322:
    return QStringLiteral("ifm electronic");
  case 367:
    return QStringLiteral("Keyence");
  case 562:
    return QStringLiteral("Phoenix Contact");
  case 640:
    return QStringLiteral("Murrelektronik");
  case 678:
    return QStringLiteral("Cognex");
  case 808:
    return QStringLiteral("SICK");
  }
  return {};
}

// Like the vendors, an unlisted type keeps its number and loses only its name.
QString NomTypeAppareilCip(std::uint16_t type) {
  switch (type) {
  case 0x00:
    return QStringLiteral("Generic Device");
  case 0x02:
    return QStringLiteral("AC Drive");
  case 0x03:
    return QStringLiteral("Motor Overload");
  case 0x06:
    return QStringLiteral("Photoelectric Sensor");
  case 0x07:
    return QStringLiteral("General Purpose Discrete I/O");
  case 0x0C:
    return QStringLiteral("Communications Adapter");
  case 0x0E:
    return QStringLiteral("Programmable Logic Controller");
  case 0x10:
    return QStringLiteral("Position Controller");
  case 0x13:
    return QStringLiteral("DC Drive");
  case 0x16:
    return QStringLiteral("Motor Starter");
  case 0x18:
    return QStringLiteral("Human-Machine Interface");
  case 0x1B:
    return QStringLiteral("Pneumatic Valve");
  case 0x22:
    return QStringLiteral("Encoder");
  case 0x23:
    return QStringLiteral("Safety Discrete I/O Device");
  case 0x25:
    return QStringLiteral("CIP Motion Drive");
  case 0x2B:
    return QStringLiteral("Generic Device (keyable)");
  case 0x2C:
    return QStringLiteral("Managed Ethernet Switch");
  case 0xC8:
    return QStringLiteral("Embedded Component");
  }
  return {};
}

std::optional<QList<IdentiteEthernetIP>> LitListIdentity(const QByteArray &trame) {
  Lecteur l(trame);
  const std::uint16_t commande = l.u16le();
  const std::uint16_t longueur = l.u16le();
  // A zero length is the request itself, not a reply. A frame shorter than 24 bytes makes the
  // difference negative, which no length can equal, so it stops here as well.
  if (!l.ok() || commande != 0x0063 || longueur == 0 || longueur != trame.size() - 24)
    return std::nullopt;
  const std::optional<QList<Element>> elements = Elements(trame, 24);
  if (!elements)
    return std::nullopt;
  QList<IdentiteEthernetIP> identites;
  for (const Element &e : *elements) {
    // An element of another type is skipped, but an identity that cannot be read cancels the
    // result. The list returned may thus be empty, which is distinct from nullopt.
    if (e.type != 0x000C)
      continue;
    const std::optional<IdentiteEthernetIP> id = LitIdentite(trame, e);
    if (!id)
      return std::nullopt;
    identites.append(*id);
  }
  return identites;
}

QString DecodeEthernetIP(const QByteArray &octets, Nature) {
  // l'en-tête dit tout seul ce qu'il est, et le service CIP porte son bit de réponse
  Lecteur l(octets);
  const std::uint16_t commande = l.u16le();
  const std::uint16_t longueur = l.u16le();
  const std::uint32_t session = l.u32le();
  const std::uint32_t statut = l.u32le();
  l.saute(8 + 4); // contexte, options
  const QString nom = NomCommande(commande);
  // The length must account for the bytes exactly, so a cut frame or two frames stuck together
  // give no text. The header fields read above are used only past this test.
  if (!l.ok() || nom.isEmpty() || longueur != octets.size() - 24)
    return {};
  QString t;
  t.reserve(192);
  t += QStringLiteral("EtherNet/IP ");
  t += nom;
  t += QStringLiteral(", longueur ");
  AjouteDecimal(t, longueur);
  t += QStringLiteral(", session 0x");
  AjouteHexa(t, session, 8);
  t += QStringLiteral(" (");
  // la poignée aussi en notation de trame, telle qu'on la retape dans le constructeur
  for (int i = 0; i < 4; ++i) {
    // Low byte first, as the session travels in the frame: 0x00000012 gives #12#00#00#00.
    t += QLatin1Char('#');
    AjouteHexa(t, (session >> (8 * i)) & 0xFF, 2);
  }
  t += QStringLiteral("), statut 0x");
  AjouteHexa(t, statut, 8);
  const QString nomStatut = NomStatutEncapsulation(statut);
  if (!nomStatut.isEmpty()) {
    t += QLatin1Char(' ');
    t += nomStatut;
  }
  // Only SendRRData has its CIP content detailed; SendUnitData stops at the header. Content that
  // cannot be read adds nothing, and the header line, already checked, is still returned.
  if (commande == 0x006F && longueur > 0) {
    const QString cip = Cpf(l, octets);
    if (!cip.isEmpty()) {
      t += QStringLiteral(", CIP ");
      t += cip;
    }
  }
  // une demande de découverte n'a pas de données, sa réponse une liste
  if ((commande == 0x0063 || commande == 0x0004) && longueur > 0)
    t += Decouverte(octets, commande);
  return t;
}
