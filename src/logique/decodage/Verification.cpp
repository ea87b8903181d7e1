#include "Decodage.h"
#include "Lecteur.h"

#include <charconv>

namespace {

// "faux" s'accorde : "<CRC faux ...>" mais "<Somme fausse ...>".
// Le verdict bon revient à chaque réception : un texte partagé, sans
// allocation.
MorceauTrace Verdict(const QString &ok, const char *nom, const char *faux, QByteArrayView attendu,
                     QByteArrayView recu) {
  if (attendu == recu)
    return {ok, Couleur::Vert};
  return {QStringLiteral(" <%1 %2 : attendu %3>")
              .arg(QLatin1String(nom), QLatin1String(faux), HexaEspaces(attendu.toByteArray())),
          Couleur::Rouge};
}
const QString LrcOk = QStringLiteral(" <LRC OK>");
const QString CrcOk = QStringLiteral(" <CRC OK>");
const QString SommeOk = QStringLiteral(" <Somme OK>");

} // namespace

QList<MorceauTrace> VerifieTrailers(const QByteArray &recue, const Trailers &t, SorteSomme somme) {
  QList<MorceauTrace> r;
  if (!t.AvecLRC8 && !t.AvecCRC16 && !t.AvecFFSomme)
    return r;
  const qsizetype queue =
      (t.AvecLRC8 ? 2 : 0) + (t.AvecCRLF ? 2 : 0) + (t.AvecCRC16 ? 2 : 0) + (t.AvecFFSomme ? 1 : 0);
  const qsizetype cadre = (t.AvecDebut ? 1 : 0) + (t.AvecFin ? 1 : 0);
  if (recue.size() < queue + cadre) {
    r.append({QStringLiteral(" <trop court>"), Couleur::Rouge});
    return r;
  }
  // Comme à l'envoi, chaque trailer couvre la trame telle qu'elle était avant
  // lui : le corps, puis les trailers reçus qui le précèdent.
  qsizetype debut = 0;
  if (t.AvecDebut) {
    const qsizetype i = recue.left(recue.size() - queue).indexOf(char(t.ValDebut & 0xFF));
    if (i > 0)
      debut = i;
  }
  qsizetype fin = recue.size() - queue;
  if (t.AvecLRC8) {
    Trailers seulLrc;
    seulLrc.AvecLRC8 = true;
    const QByteArray couvert = recue.mid(debut, fin - debut);
    const TrameEncadree e = EncadreTrame(couvert, seulLrc, somme);
    const QByteArray recu = recue.mid(fin, 2);
    if (e.ok) {
      r.append(Verdict(LrcOk, "LRC", "faux", e.trame.right(2), recu));
    } else {
      // une paire non hexadécimale : aucun LRC ne peut être attendu
      r.append({QStringLiteral(" <LRC faux : paire non hexadécimale>"), Couleur::Rouge});
    }
    fin += 2;
  }
  if (t.AvecCRLF)
    fin += 2;
  if (t.AvecCRC16) {
    const QByteArrayView v(recue);
    const std::uint16_t crc = CRC16(v.sliced(debut, fin - debut));
    // octet de poids faible en tête, comme à l'envoi
    const char attendu[2] = {char(crc & 0xFF), char(crc >> 8)};
    r.append(Verdict(CrcOk, "CRC", "faux", QByteArrayView(attendu, 2), v.sliced(fin, 2)));
    fin += 2;
  }
  if (t.AvecFFSomme) {
    const QByteArrayView v(recue);
    const char attendu = char(OctetSomme(v.sliced(debut, fin - debut), somme));
    r.append(Verdict(SommeOk, "Somme", "fausse", QByteArrayView(&attendu, 1), v.sliced(fin, 1)));
  }
  return r;
}

int EcritDelai(char *t, qint64 nanosecondes) {
  const qint64 ns = nanosecondes < 0 ? 0 : nanosecondes;
  // arrondi au dixième d'abord : 9,96 ms passe à "+10 ms", pas "+10.0 ms" ;
  // l'arrondi par le reste ne déborde pas, même au plus grand délai
  const qint64 dixiemes = ns / 100'000 + (ns % 100'000 >= 50'000 ? 1 : 0);
  // Chiffres posés à la main : ce texte se refait à chaque ligne dessinée.
  char *p = t;
  *p++ = '+';
  if (dixiemes < 100) {
    p = std::to_chars(p, t + 24, dixiemes / 10).ptr;
    *p++ = '.';
    *p++ = char('0' + dixiemes % 10);
  } else {
    p = std::to_chars(p, t + 24, ns / 1'000'000 + (ns % 1'000'000 >= 500'000 ? 1 : 0)).ptr;
  }
  *p++ = ' ';
  *p++ = 'm';
  *p++ = 's';
  return int(p - t);
}

QString TexteDelai(qint64 nanosecondes) {
  char t[32];
  return QString::fromLatin1(t, EcritDelai(t, nanosecondes));
}

int LongueurDelai(qint64 nanosecondes) {
  char t[32];
  return EcritDelai(t, nanosecondes);
}
