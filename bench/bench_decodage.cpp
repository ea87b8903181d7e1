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

struct Flux {
  const char *nom;
  QByteArray octets;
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
    EntreeTrace e = EntreeOctets(QString::number(f.octets.size()) + QLatin1Char(':'), f.octets,
                                 true, true, QStringLiteral("<OK>"), Couleur::Lime);
    QString sens;
    if (avecLecture) {
      e.suite += VerifieTrailers(f.octets, t, SorteSomme::Simple);
      sens = Decode(f.octets, Sens::Reception, f.transport);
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

} // namespace

int main(int argc, char *argv[]) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 20000;

  QByteArray registres = QByteArray::fromHex("0103FA");
  for (int i = 0; i < 125; ++i)
    registres += char(0x10) + char(i);
  const QByteArray lecture =
      QByteArray::fromHex("6F001A00010203040000000011223344556677880000000000000000000002000000"
                          "0000B2000A00CC000000CA000000C03F");
  const Flux flux[] = {
      {"modbus rtu 125 registres", AvecCrc(registres), Transport::Serie},
      {"enip lecture de tag", lecture, Transport::ClientTcp},
      {"texte 32 octets avec crc", AvecCrc(QByteArray(32, 'A')), Transport::Serie},
  };
  Trailers crc;
  crc.AvecCRC16 = true;
  for (const Flux &f : flux) {
    // la logique seule
    QElapsedTimer chrono;
    chrono.start();
    qsizetype garde = 0;
    for (int i = 0; i < n; ++i)
      garde += VerifieTrailers(f.octets, crc, SorteSomme::Simple).size();
    const double verif = double(chrono.nsecsElapsed()) / n;
    chrono.restart();
    for (int i = 0; i < n; ++i)
      garde += Decode(f.octets, Sens::Reception, f.transport).size();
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
  return 0;
}
