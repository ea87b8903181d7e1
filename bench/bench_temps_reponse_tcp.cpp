// Banc : les temps de réponse que montre une fenêtre client TCP contre un
// vrai serveur Modbus TCP (pymodbus, tests/peers) sur 127.0.0.1, comparés
// à ceux du fil : dumpcap écoute lo avec pour filtre de capture le port du
// serveur seulement, tshark relit la capture. Pour chaque échange : le
// temps du fil (requête -> réponse), celui de la trace, leur écart ; et
// l'écart entre l'heure de l'émission dans la trace (« Horodatage ») et
// celle de la requête sur le fil. Argument : [échanges] (50).
#include "AideTcp.h"
#include "CHILDWINIPCLIENT.h"
#include "USelIp.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
double Mediane(QList<double> v) {
  if (v.isEmpty())
    return NAN;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Pire(const QList<double> &v) {
  double m = 0;
  for (double x : v)
    m = std::max(m, std::abs(x));
  return m;
}
} // namespace

int main(int argc, char *argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int echanges = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  QTemporaryDir dossier;
  const QString capture = dossier.filePath(QStringLiteral("lo.pcapng"));

  QProcess pair;
  pair.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  pair.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(MARVESTO_SOURCE_DIR "/tests/peers/modbus_tcp_serveur.py")});
  if (!pair.waitForStarted(10000) || !pair.waitForReadyRead(20000)) {
    std::fprintf(stderr, "pair pymodbus : pas de port\n");
    return 1;
  }
  const QByteArray ligne = pair.readLine().trimmed();
  const quint16 port = quint16(ligne.mid(5).toUInt());
  if (!ligne.startsWith("PORT ") || port == 0)
    return 1;

  // Capture bornée : le port du serveur seulement, 300 s au plus.
  QProcess dumpcap;
  dumpcap.setProcessChannelMode(QProcess::MergedChannels);
  dumpcap.start(QStringLiteral("dumpcap"),
                {"-i", "lo", "-f", QStringLiteral("tcp port %1").arg(port), "-a", "duration:300",
                 "-w", capture});
  QByteArray dit;
  while (!dit.contains("Capturing") && dumpcap.waitForReadyRead(10000))
    dit += dumpcap.readAll();
  if (!dit.contains("Capturing")) {
    std::fprintf(stderr, "dumpcap : %s\n", dit.constData());
    return 1;
  }

  FenSelIp = new TFenSelIp;
  QPointer<TMDIChildIPClient> f = new TMDIChildIPClient;
  RepondeurDialogue repondeur(FenSelIp);
  repondeur.Ajoute(
      [&](QDialog *) {
        ReglageLocal(FenSelIp, port);
        FenSelIp->SelAvecHexa->setChecked(true);
        FenSelIp->SelAvecChaine->setChecked(false);
        FenSelIp->SelHorodatage->setChecked(true);
        FenSelIp->SelTempsReponse->setChecked(true);
      },
      true);
  f->show();

  // Un échange à la fois : la requête i (transaction i) part quand la
  // réponse à la précédente est tracée, après une pause.
  const QRegularExpression temps(QStringLiteral(" \\+([0-9.]+) ms$"));
  QList<double> trace;          // par transaction, en ms
  QList<QString> heureEmission; // "hh:mm:ss.zzz" de l'émission tracée
  int envoyees = 0;
  qsizetype lignesAvant = 0;
  QTimer pas;
  pas.setInterval(30);
  QObject::connect(&pas, &QTimer::timeout, [&] {
    const QStringList l = LignesTrace(f->Affiche);
    if (!l.join(QLatin1Char(0x0A)).contains(QLatin1String("Connexion OK")))
      return;
    if (envoyees > trace.size()) {
      for (qsizetype i = lignesAvant; i < l.size(); ++i) {
        const auto m = temps.match(l[i]);
        if (m.hasMatch()) {
          trace.append(m.captured(1).toDouble());
          break;
        }
      }
      if (envoyees > trace.size())
        return;
    }
    if (envoyees == echanges) {
      app.quit();
      return;
    }
    ++envoyees;
    lignesAvant = l.size();
    f->eEcritText->setText(QStringLiteral("#%1#%2#00#00#00#06#01#03#00#00#00#02")
                               .arg(envoyees >> 8, 2, 16, QLatin1Char('0'))
                               .arg(envoyees & 0xFF, 2, 16, QLatin1Char('0'))
                               .toUpper());
    f->btnEcrireClick();
    heureEmission.append(LignesTrace(f->Affiche).last().left(12));
  });
  QTimer garde;
  garde.setSingleShot(true);
  QObject::connect(&garde, &QTimer::timeout, &app, &QApplication::quit);
  garde.start(120000);
  pas.start();
  app.exec();
  delete f.data();
  delete FenSelIp;
  pair.closeWriteChannel();
  pair.waitForFinished(10000);
  // Le temps que la capture écrive les derniers paquets (un banc, pas la fenêtre).
  QThread::msleep(500);
  dumpcap.terminate();
  dumpcap.waitForFinished(10000);

  // Le fil : chaque segment Modbus, son heure, son sens, sa transaction.
  QProcess tshark;
  tshark.start(QStringLiteral("tshark"),
               {"-r", capture, "-d", QStringLiteral("tcp.port==%1,mbtcp").arg(port), "-Y", "mbtcp",
                "-T", "fields", "-e", "frame.time_epoch", "-e", "tcp.srcport", "-e",
                "mbtcp.trans_id"});
  tshark.waitForFinished(60000);
  QHash<int, double> requete, reponse; // secondes depuis l'époque
  for (const QByteArray &l : tshark.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> c = l.split('\t');
    if (c.size() < 3)
      continue;
    const int tid = c[2].toInt();
    (c[1].toUInt() == port ? reponse : requete).insert(tid, c[0].toDouble());
  }
  QList<double> fil, ecarts, ecartsHeure;
  for (int i = 1; i <= trace.size(); ++i) {
    if (!requete.contains(i) || !reponse.contains(i))
      continue;
    const double f = (reponse[i] - requete[i]) * 1e3;
    fil.append(f);
    ecarts.append(trace[i - 1] - f);
    // L'heure de la trace est tronquée à la milliseconde.
    const QDateTime d = QDateTime::fromMSecsSinceEpoch(qint64(requete[i] * 1e3));
    const QTime h = QTime::fromString(heureEmission.value(i - 1), QStringLiteral("hh:mm:ss.zzz"));
    if (h.isValid())
      ecartsHeure.append(double(d.time().msecsTo(h)));
  }
  std::printf("échanges tracés / sur le fil : %lld / %lld\n", static_cast<long long>(trace.size()),
              static_cast<long long>(fil.size()));
  std::printf("temps du fil, médiane        : %.3f ms\n", Mediane(fil));
  std::printf("temps de la trace, médiane   : %.3f ms\n", Mediane(trace));
  std::printf("écart trace - fil, médiane   : %+.3f ms\n", Mediane(ecarts));
  std::printf("écart trace - fil, pire      : %.3f ms\n", Pire(ecarts));
  std::printf("heure de l'émission - fil    : médiane %+.0f ms, pire %.0f ms\n",
              Mediane(ecartsHeure), Pire(ecartsHeure));
  return fil.size() == echanges ? 0 : 1;
}
