// Cible libFuzzer : la trame que rend un constructeur se décode en exactement
// les octets que comptent ses longueurs et que couvrent ses sommes.
#include "OctetsCalcul.h"
#include "Trame.h"
#include "UEthernetIPCalcul.h"
#include "UImajeCalcul.h"
#include "ULogoCalcul.h"
#include "UMarkemImajeCalcul.h"

#include <QList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
// The abort is what makes libFuzzer keep the input as a finding, and unlike assert it stays active
// when NDEBUG is defined.
void Exige(bool condition) {
  if (!condition)
    std::abort();
}

// Going through uint8_t keeps a signed char from being sign-extended: 0xFF gives 255.
unsigned Octet(const QByteArray &o, qsizetype i) { return std::uint8_t(o.at(i)); }

// Low byte first: 34 12 gives 0x1234. The caller must make sure that i + 1 is inside o.
unsigned DeuxLE(const QByteArray &o, qsizetype i) { return Octet(o, i) + 256 * Octet(o, i + 1); }

// Les octets d'un texte de constructeur, tels que la fenêtre série les enverrait.
QByteArray Ligne(const QString &texte, RegleCRLF regle = RegleCRLF::Supprimer) {
  return DecodeTrame(VersAnsi(texte), regle);
}

// Les champs texte : des morceaux de l'entrée, en Windows-1252 ou en UTF-8.
struct Morceaux {
  QList<QByteArray> liste;
  bool utf8 = false;
  // Texts and numbers share this index, so the order of the calls decides which piece each field
  // receives. It wraps: with two pieces, the third call gives the first one again.
  qsizetype suivant = 0;
  QString operator()() {
    if (liste.isEmpty())
      return QString();
    const QByteArray &m = liste[suivant++ % liste.size()];
    return utf8 ? QString::fromUtf8(m) : DepuisAnsi(m);
  }
  int Nombre() {
    // Reads the piece with its most significant byte first, so 01 02 gives 258; an empty piece
    // gives 0.
    const QByteArray m = liste.isEmpty() ? QByteArray() : liste[suivant++ % liste.size()];
    int v = 0;
    for (char c : m.left(4))
      v = v * 256 + std::uint8_t(c);
    return v;
  }
};

void Notation(Morceaux &m) {
  const QString texte = m();
  const QString sure = NotationConstructeur(texte);
  // Chaque "#" annonce deux chiffres ; ni CR ni LF : les deux décodages s'accordent.
  for (qsizetype i = 0; i < sure.size(); ++i) {
    Exige(sure[i] != u'\r' && sure[i] != u'\n');
    if (sure[i] == u'#') {
      Exige(i + 2 < sure.size());
      for (QChar c : {sure[i + 1], sure[i + 2]})
        Exige(QStringLiteral("0123456789ABCDEFabcdef").contains(c));
      i += 2;
    }
  }
  Exige(Ligne(sure) == Ligne(sure, RegleCRLF::Garder));
  Exige(OctetsConstructeur(texte) == Ligne(sure));
  // Converting a text that is already in the notation must change nothing more, so applying the
  // conversion twice is harmless.
  Exige(OctetsConstructeur(sure) == Ligne(sure));
}

void Imaje(Morceaux &m, std::uint8_t drapeaux) {
  ChampsImaje c;
  c.cGeneraux = drapeaux & 1;
  c.cCompteur1 = drapeaux & 2;
  c.cHor = drapeaux & 4;
  // The upper five bits are reduced to 0, 1 or 2: 0x2D shifted by 3 is 5, which gives 2.
  c.cPostD = (drapeaux >> 3) % 3;
  c.seIdentifiant = m.Nombre() & 0xFF;
  c.seTete = m.Nombre() & 0xFF;
  c.seGenO13 = m.Nombre();
  c.seCO6 = m.Nombre();
  c.eTexte = m();
  const AffichageImaje a = CalculeMessage(c);
  const QByteArray o = Ligne(a.lMessage);
  Exige(o.size() >= 4);
  // The length is stored high byte first here, so DeuxLE would misread it.
  const unsigned declaree = Octet(o, 1) * 256 + Octet(o, 2);
  // Three leading bytes and the final checksum are outside the declared length: 5 declared means 9
  // in total.
  Exige(o.size() == 3 + qsizetype(declaree) + 1);
  std::uint8_t x = 0;
  for (char b : o)
    x ^= std::uint8_t(b);
  // The last byte is the XOR of all those before it, so including it in the loop must bring the
  // result to zero.
  Exige(x == 0);
  // Le texte finit la trame, juste avant la somme.
  const QByteArray texte = OctetsConstructeur(c.eTexte);
  Exige(o.mid(o.size() - 1 - texte.size(), texte.size()) == texte);
}

// Skips the one-character prefix and reads the rest in base 16: "$1F" gives 31. A text that
// doesn't parse gives 0.
unsigned Dollar(const QString &t) { return t.mid(1).toUInt(nullptr, 16); }

void Markem(Morceaux &m, std::uint8_t drapeaux) {
  static const std::uint8_t Codes[] = {CodeMarkem::LectureCompteurs, CodeMarkem::SelectionRapide,
                                       CodeMarkem::SelectionNormale, CodeMarkem::MajDonnees};
  ChampsMarkem c;
  c.code = Codes[drapeaux % 4];
  // The two low bits chose the code; the six others give a number from 1 to 63, never 0.
  c.eEntNum = 1 + (drapeaux >> 2) % 63;
  c.eDataAlloc = m.Nombre();
  c.eDataNombre = m.Nombre() & 0xFF;
  c.eSelNom = m();
  for (QString &t : c.eDataTexte)
    t = m();
  const TrameMarkem t = CalculeTrame(c);
  // A refused request must leave no data zone behind, and nothing else is checked.
  if (!t.erreur.isEmpty()) {
    Exige(t.eTrame2.isEmpty());
    return;
  }
  const unsigned l = Dollar(t.eEntLongL) + 256 * Dollar(t.eEntLongH);
  const QByteArray zone = Ligne(t.eTrame2);
  // The length counts the data without its CRC, and a zero length means no CRC either. A length of
  // 10 therefore needs a zone of 12 bytes, with the CRC low byte first at index 10.
  if (l == 0) {
    Exige(zone.isEmpty());
  } else {
    Exige(zone.size() == qsizetype(l) + 2);
    const std::uint16_t crc = CRC16(zone.left(l));
    Exige(DeuxLE(zone, l) == crc);
  }
  const EnteteMarkem e =
      CalculeEntete(1, std::uint8_t(Dollar(t.eEntNumero)), std::uint8_t(Dollar(t.eEntCode)),
                    std::uint8_t(Dollar(t.eEntLongL)), std::uint8_t(Dollar(t.eEntLongH)));
  const QByteArray entete = Ligne(e.eTrame);
  Exige(entete.size() == 6);
  unsigned somme = 0;
  for (char b : entete)
    somme += std::uint8_t(b);
  // The header's bytes, checksum included, must add up to 0xFF modulo 256: if the others add up to
  // 0x123, the checksum is 0xDC.
  Exige(somme % 256 == 0xFF);
}

// La longueur de deux octets d'un champ affiché, face aux octets qu'elle compte.
void Longueur(const std::optional<QString> &longueur, const QByteArray &octets) {
  // An absent length means that the message has no such field, so there is nothing to compare.
  if (!longueur)
    return;
  const QByteArray l = Ligne(*longueur, RegleCRLF::Garder);
  Exige(l.size() == 2 && DeuxLE(l, 0) == unsigned(octets.size()));
}

void EthernetIP(Morceaux &m, std::uint8_t drapeaux) {
  ChampsEthernetIP c;
  // With bit 7 set every listed field is replaced. Otherwise one piece is consumed for an odd or
  // even draw, and a field that loses it keeps its initial value.
  for (QString *champ : {&c.eSession, &c.eSessionP, &c.eCPFaid, &c.eCIPType, &c.eCIPTag, &c.eIndice,
                         &c.eWriteData, &c.eSLCtns, &c.eCIPNombre})
    if (drapeaux & 0x80 || m.Nombre() % 2)
      *champ = m();
  MessageEthernetIP r;
  switch (drapeaux % 5) {
  case 0:
    r = RegisterSession(c);
    break;
  case 1:
    r = Nop(c);
    break;
  case 2:
    r = LectureTag(c);
    break;
  case 3:
    r = EcritureTag(c);
    break;
  default:
    r = LectureSLC(c);
    break;
  }
  // On error, both frames must be empty and the data item absent, so that no partial message gets
  // out.
  if (!r.erreur.isEmpty()) {
    Exige(r.eTrameEntete.isEmpty() && r.eTrameData.isEmpty() && !r.eCPFdid);
    return;
  }
  // Le client TCP garde CR et LF : la trame n'en porte aucun de toute façon.
  const QByteArray entete = Ligne(r.eTrameEntete, RegleCRLF::Garder);
  const QByteArray data = Ligne(r.eTrameData, RegleCRLF::Garder);
  // Commande, 0x00, puis la longueur ; les champs tapés qui suivent ont la
  // taille que l'utilisateur leur a donnée.
  Exige(entete.size() >= 4);
  // The header's length counts only the data part, not the header itself.
  Exige(DeuxLE(entete, 2) == unsigned(data.size()));
  // The test belongs here because the message is dereferenced before Longueur runs, and Longueur
  // checks only that the length is present.
  if (r.eMRMessage)
    Longueur(r.eMRSize, Ligne(*r.eMRMessage, RegleCRLF::Garder));
  if (r.eCPFdid)
    Longueur(r.eCPFdil, Ligne(*r.eCPFdid, RegleCRLF::Garder));
  Longueur(r.eCPFail, OctetsConstructeur(c.eCPFaid));
}

void Logo(const QByteArray &o) {
  std::array<ImageLogo, NombreLogos> images;
  for (int k = 0; k < NombreLogos && 2 * k + 1 < o.size(); ++k) {
    // Widths are even, from 0 to 298: a byte of 200 gives 400, then 100. Those above 255 exercise
    // the cap checked at the end.
    const int w = int(Octet(o, 2 * k)) * 2 % 300;
    const int h = int(Octet(o, 2 * k + 1)) % 20;
    // The function keeps a reference to o, which must outlive images. The modulo keeps the index
    // inside o, which can't be empty once the loop has been entered.
    images[std::size_t(k)] = {w, h, [&o, w](int x, int y) {
                                return (Octet(o, (x + y * w) % o.size()) & 1) ? 0xFF000000u
                                                                              : 0xFFFFFFFFu;
                              }};
  }
  const QString texte = GenereTrameLogo(images);
  Exige(texte.size() == 8205);
  const QByteArray ligne = Ligne(texte);
  // Byte 0 is 1B, then X1L, the records from index 4 to 8195, four zeros, and 04 at index 8200.
  // The size is the same whatever the images.
  Exige(ligne.size() == 8201 && Octet(ligne, 0) == 0x1B && Octet(ligne, 8200) == 0x04);
  Exige(ligne.mid(1, 3) == "X1L" && ligne.mid(8196, 4) == "0000");
  for (int k = 0; k < NombreLogos; ++k) {
    // Records are hexadecimal text, 1024 characters apart; the first four characters give two
    // bytes. A width of 298 must read as 01FF, since the second byte is capped at 255.
    const QByteArray record = QByteArray::fromHex(ligne.mid(4 + k * 1024, 4));
    Exige(Octet(record, 0) == 1 &&
          int(Octet(record, 1)) == qMin(images[std::size_t(k)].largeur, 255));
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
  if (taille < 2)
    return 0;
  // Premier octet : le constructeur ; second : ses cases et ses choix.
  const std::uint8_t choix = donnees[0];
  const std::uint8_t drapeaux = donnees[1];
  const QByteArray reste(reinterpret_cast<const char *>(donnees + 2), qsizetype(taille - 2));
  Morceaux m;
  // The byte 7F separates the pieces and so never appears in a field; two in a row give an empty
  // piece. An empty input still gives one empty piece.
  m.liste = reste.split('\x7F');
  m.utf8 = choix & 0x80;
  switch (choix % 5) {
  case 0:
    Notation(m);
    break;
  case 1:
    Imaje(m, drapeaux);
    break;
  case 2:
    Markem(m, drapeaux);
    break;
  case 3:
    EthernetIP(m, drapeaux);
    break;
  default:
    // The images are drawn from the raw bytes, without splitting, so 7F counts here like any other
    // value.
    Logo(reste);
    break;
  }
  return 0;
}
