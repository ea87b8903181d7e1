// Banc : temps pris par les éditions d'envoi pour recevoir un long texte,
// posé d'un coup (setPlainText, setText) ou collé depuis le presse-papiers.
// Pendant ce temps la boucle d'événements est arrêtée : toutes les fenêtres
// cessent leurs tics. Tailles en caractères sur la ligne de commande
// (49152 et 1048576 par défaut) ; affiche, pour chacune, les caractères
// gardés par l'édition et la durée en millisecondes.
#include "CHILDWIN.h"
#include "CHILDWINIPCLIENT.h"
#include "Enregistreur.h"
#include "Principa.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>

namespace {
// Une trame en notation, sans espace : le cas le plus dur pour la coupure
// des lignes par mots.
QString Texte(qsizetype n) {
  QString t;
  t.reserve(n);
  while (t.size() < n)
    t += QStringLiteral("#4A");
  t.truncate(n);
  return t;
}

template <typename F> double Mesure(F f) {
  QElapsedTimer h;
  h.start();
  f();
  return double(h.nsecsElapsed()) / 1e6;
}
} // namespace

int main(int argc, char *argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  DemarreApplication();
  EnregistreurBoites boites;
  QList<qsizetype> tailles;
  for (int i = 1; i < argc; ++i)
    tailles.append(QByteArray(argv[i]).toLongLong());
  if (tailles.isEmpty())
    tailles = {49152, 1048576};

  // La fenêtre série montrée à sa taille de dessin, son automate arrêté :
  // seule l'édition travaille.
  auto *serie = new TMDIChild(1);
  serie->Timer1->stop();
  serie->show();
  auto *client = new TMDIChildIPClient;
  client->Timer1->stop();
  client->show();
  QApplication::processEvents();

  for (qsizetype n : tailles) {
    const QString t = Texte(n);
    serie->eEcritText->clear();
    const double pose = Mesure([&] { serie->eEcritText->setPlainText(t); });
    const qsizetype gardePose = serie->eEcritText->toPlainText().size();
    serie->eEcritText->clear();
    QApplication::clipboard()->setText(t);
    const double colle = Mesure([&] { serie->eEcritText->paste(); });
    const qsizetype gardeColle = serie->eEcritText->toPlainText().size();
    serie->eEcritText->clear();
    std::printf("serie  %8lld caracteres : setPlainText %9.1f ms (%lld gardes), coller %9.1f ms "
                "(%lld gardes)\n",
                (long long)n, pose, (long long)gardePose, colle, (long long)gardeColle);
    client->eEcritText->clear();
    const double poseIp = Mesure([&] { client->eEcritText->setText(t); });
    const qsizetype gardeIp = client->eEcritText->text().size();
    client->eEcritText->clear();
    const double colleIp = Mesure([&] { client->eEcritText->paste(); });
    const qsizetype gardeColleIp = client->eEcritText->text().size();
    client->eEcritText->clear();
    std::printf("client %8lld caracteres : setText      %9.1f ms (%lld gardes), coller %9.1f ms "
                "(%lld gardes)\n",
                (long long)n, poseIp, (long long)gardeIp, colleIp, (long long)gardeColleIp);
    std::fflush(stdout);
    QApplication::processEvents();
  }
  std::printf("boites %lld\n", (long long)boites.boites.size());
  delete client;
  delete serie;
  ArreteApplication();
  return 0;
}
