// Banc : ce que coûtent la vérification des trailers et le décodage d'une
// réception, seuls et dans une vue de trace, contre la même trace sans eux.
// Affiche le temps par réception et le rapport avec/sans.
#include "Decodage.h"
#include "VueTrace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {

// Un flux : ses trames reviennent à tour de rôle, comme dans un échange.
struct Flux {
  const char *nom;
  QList<QByteArray> trames;
  Transport transport;
};

QByteArray AvecCrc(QByteArray o) {
  const std::uint16_t crc = CRC16(o);
  return o + char(crc & 0xFF) + char(crc >> 8);
}

// Une passe de trace : n réceptions, par lots de 100 comme la boucle d'événements.
double Passe(const Flux &f, const Trailers &t, int n, bool avecLecture) {
  TVueTrace vue;
  vue.resize(900, 600);
  QElapsedTimer chrono;
  chrono.start();
  for (int i = 0; i < n; ++i) {
    const QByteArray &o = f.trames[i % f.trames.size()];
    EntreeTrace e = EntreeOctets(QString::number(o.size()) + QLatin1Char(':'), o, true, true,
                                 QStringLiteral("<OK>"), Couleur::Lime);
    QString sens;
    if (avecLecture) {
      e.suite += VerifieTrailers(o, t, SorteSomme::Simple);
      sens = Decode(o, Sens::Reception, f.transport);
    }
    vue.Ajoute(e);
    if (!sens.isEmpty())
      vue.AjouteLigne(sens, Couleur::Gris);
    if (i % 100 == 99)
      vue.TermineLot();
  }
  vue.TermineLot();
  return double(chrono.nsecsElapsed()) / n;
}

QByteArray Le16(unsigned v) { return QByteArray() + char(v & 0xFF) + char((v >> 8) & 0xFF); }

// En-tête d'encapsulation : commande, longueur, session, statut, contexte, options.
QByteArray Enip(unsigned commande, const QByteArray &session, unsigned statut,
                const QByteArray &donnees) {
  return Le16(commande) + Le16(unsigned(donnees.size())) + session + Le16(statut) + Le16(0) +
         QByteArray::fromHex("1122334455667788") + QByteArray(4, '\0') + donnees;
}

// SendRRData : poignée, délai, adresse nulle et l'élément de données non connecté.
QByteArray Rr(const QByteArray &session, const char *cip) {
  const QByteArray message = QByteArray::fromHex(cip);
  return Enip(0x6F, session, 0,
              QByteArray(6, '\0') + Le16(2) + Le16(0) + Le16(0) + Le16(0xB2) +
                  Le16(unsigned(message.size())) + message);
}

struct Trame {
  const char *nom;
  QByteArray octets;
};

// Un échange avec un contrôleur : session, lectures et écritures de tag,
// erreurs, découverte.
QList<Trame> SessionEnip() {
  const QByteArray nulle(4, '\0');
  const QByteArray s = QByteArray::fromHex("01020304");
  return {
      {"RegisterSession demande", Enip(0x65, nulle, 0, QByteArray::fromHex("01000000"))},
      {"RegisterSession reponse", Enip(0x65, s, 0, QByteArray::fromHex("01000000"))},
      {"Read Tag demande",
       Rr(s, "52 02 20 06 24 01 07 9E 0C 00 4C 04 91 04 54 45 53 54 28 05 01 00 01 00 01 01")},
      {"Read Tag reponse INT", Rr(s, "CC 00 00 00 C3 00 66 77")},
      {"Read Tag reponse REAL", Rr(s, "CC 00 00 00 CA 00 00 00 C0 3F")},
      {"Read Tag reponse DINT x3", Rr(s, "CC 00 00 00 C4 00 01 00 00 00 FF FF FF FF 02 00 00 00")},
      {"Write Tag demande", Rr(s, "52 02 20 06 24 01 07 9E 10 00 4D 04 91 04 54 45 53 54 28 05 "
                                  "C3 00 01 00 66 77 01 00 01 01")},
      {"Write Tag reponse", Rr(s, "CD 00 00 00")},
      {"Read Tag erreur de chemin", Rr(s, "CC 00 04 01 00 00")},
      {"session invalide", Enip(0x6F, s, 0x64, {})},
      {"ListIdentity reponse",
       Enip(0x63, nulle, 0,
            QByteArray::fromHex("01 00 0C 00 2B 00 01 00 00 02 AF 12 C0 A8 00 02 00 00 00 00 "
                                "00 00 00 00 01 00 0C 00 E9 FD 02 03 30 00 78 56 34 12 09 4F "
                                "70 45 4E 65 72 20 50 43 FF"))},
      {"ListServices reponse",
       Enip(0x04, nulle, 0,
            QByteArray::fromHex("01 00 00 01 14 00 01 00 20 01 43 6F 6D 6D 75 6E 69 63 61 74 "
                                "69 6F 6E 73 00 00"))},
  };
}

// Modbus TCP : l'en-tête MBAP (transaction 0001, unité 01) devant l'unité de données.
QByteArray Tcp(const QByteArray &pdu) {
  const auto n = unsigned(pdu.size() + 1);
  return QByteArray::fromHex("00010000") + char(n >> 8) + char(n & 0xFF) + char(1) + pdu;
}

// Réponse à une lecture de 125 registres, le plus qu'une trame porte.
QByteArray Lecture125Registres() {
  QByteArray pdu = QByteArray::fromHex("03FA");
  for (int i = 0; i < 125; ++i) {
    // un octet à la fois : char + char ferait un seul octet, leur somme
    pdu += char(0x10);
    pdu += char(i);
  }
  return pdu;
}

struct TrameModbus {
  const char *nom;
  QByteArray pdu;
  Sens sens; // vu d'un maître : il émet les demandes
};

// Ce qu'une interrogation fait passer : lectures courtes et longues, bits,
// écritures, une exception.
QList<TrameModbus> EchangeModbus() {
  const auto d = Sens::Emission;
  const auto r = Sens::Reception;
  return {
      {"lecture 3 registres demande", QByteArray::fromHex("03 00 00 00 03"), d},
      {"lecture 3 registres reponse", QByteArray::fromHex("03 06 0A 0F 0A 12 0A 15"), r},
      {"lecture 125 registres demande", QByteArray::fromHex("03 00 00 00 7D"), d},
      {"lecture 125 registres reponse", Lecture125Registres(), r},
      {"lecture 16 bobines demande", QByteArray::fromHex("01 00 13 00 10"), d},
      {"lecture 16 bobines reponse", QByteArray::fromHex("01 02 CD 01"), r},
      {"ecriture bobine (05)", QByteArray::fromHex("05 00 03 FF 00"), r},
      {"ecriture registre (06)", QByteArray::fromHex("06 00 01 00 AA"), r},
      {"ecriture 10 bobines (0F) demande", QByteArray::fromHex("0F 00 00 00 0A 02 CD 01"), d},
      {"ecriture 10 bobines (0F) reponse", QByteArray::fromHex("0F 00 00 00 0A"), r},
      {"ecriture 2 registres (10) demande", QByteArray::fromHex("10 00 02 00 02 04 01 02 A0 B1"),
       d},
      {"ecriture 2 registres (10) reponse", QByteArray::fromHex("10 00 02 00 02"), r},
      {"exception (83 02)", QByteArray::fromHex("83 02"), r},
  };
}

// Le décodage seul d'une trame, la meilleure de trois, et la place que tient
// la ligne gardée dans la trace.
void MesureTrame(const QByteArray &nom, const QByteArray &o, Sens sens, Transport transport,
                 int n) {
  double meilleur = 1e18;
  qsizetype garde = 0;
  for (int k = 0; k < 3; ++k) {
    QElapsedTimer chrono;
    chrono.start();
    for (int i = 0; i < n; ++i)
      garde += Decode(o, sens, transport).size();
    meilleur = std::min(meilleur, double(chrono.nsecsElapsed()) / n);
  }
  const QString ligne = Decode(o, sens, transport);
  std::printf("%s : decodage %.0f ns, ligne %lld caracteres, capacite %lld\n", nom.constData(),
              meilleur, static_cast<long long>(ligne.size()),
              static_cast<long long>(ligne.capacity()));
  if (garde < 0) // garde le calcul en vie
    std::printf("%lld\n", static_cast<long long>(garde));
}

} // namespace

int main(int argc, char *argv[]) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 20000;

  const QList<Trame> enip = SessionEnip();
  QList<QByteArray> session;
  for (const Trame &t : enip)
    session.append(t.octets);
  const Flux flux[] = {
      {"modbus rtu 125 registres",
       {AvecCrc(QByteArray::fromHex("01") + Lecture125Registres())},
       Transport::Serie},
      {"modbus tcp 3 registres",
       {Tcp(QByteArray::fromHex("03 06 0A 0F 0A 12 0A 15"))},
       Transport::ClientTcp},
      {"enip lecture de tag", {enip[4].octets}, Transport::ClientTcp},
      {"enip session", session, Transport::ClientTcp},
      {"texte 32 octets avec crc", {AvecCrc(QByteArray(32, 'A'))}, Transport::Serie},
  };
  Trailers crc;
  crc.AvecCRC16 = true;
  for (const Flux &f : flux) {
    // la logique seule
    QElapsedTimer chrono;
    chrono.start();
    qsizetype garde = 0;
    for (int i = 0; i < n; ++i)
      garde += VerifieTrailers(f.trames[i % f.trames.size()], crc, SorteSomme::Simple).size();
    const double verif = double(chrono.nsecsElapsed()) / n;
    chrono.restart();
    for (int i = 0; i < n; ++i)
      garde += Decode(f.trames[i % f.trames.size()], Sens::Reception, f.transport).size();
    const double lect = double(chrono.nsecsElapsed()) / n;
    // passes alternées, la meilleure de trois : la machine est partagée
    double sans = 1e18, avec = 1e18;
    for (int k = 0; k < 3; ++k) {
      sans = std::min(sans, Passe(f, crc, n, false));
      avec = std::min(avec, Passe(f, crc, n, true));
    }
    std::printf("%s : verification %.0f ns, decodage %.0f ns, trace sans %.0f ns, "
                "trace avec %.0f ns, rapport %.2f\n",
                f.nom, verif, lect, sans, avec, avec / sans);
    if (garde < 0) // garde le calcul en vie
      std::printf("%lld\n", static_cast<long long>(garde));
  }
  // le décodage seul de chaque trame de l'échange
  for (const Trame &t : enip)
    MesureTrame(QByteArray("enip ") + t.nom, t.octets, Sens::Reception, Transport::ClientTcp, n);
  // Modbus trame par trame, en RTU (adresse 01 devant, CRC derrière) et en TCP
  for (const TrameModbus &m : EchangeModbus()) {
    MesureTrame(QByteArray("modbus rtu ") + m.nom, AvecCrc(QByteArray::fromHex("01") + m.pdu),
                m.sens, Transport::Serie, n);
    MesureTrame(QByteArray("modbus tcp ") + m.nom, Tcp(m.pdu), m.sens, Transport::ClientTcp, n);
  }
  return 0;
}
