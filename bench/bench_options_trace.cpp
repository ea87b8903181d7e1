// Banc : le coût des options de la trace. Des échanges Modbus RTU (une
// demande de 8 octets, une réponse de 11, ou plus longue : 3e argument) passent par le chemin de
// trace des fenêtres (cœur puis DessineEntree dans une vue visible), options éteintes, puis heure +
// temps de réponse + contrôle, le décodage seul, le journal seul, puis toutes ; et un témoin sans
// options dont les lignes ont la longueur de celles des options (même texte à mettre en page).
// Passes alternées, meilleure de chaque ; affiche les échanges par seconde et le temps de
// processeur du fil de la fenêtre par échange (le journal écrit dans son fil), avec leur rapport
// à la trace sans options. Arguments : [échanges par passe] [par tour de boucle] [registres].
#include "CoeurTerminal.h"
#include "Processeur.h"
#include "RenduTrace.h"
#include "VueTrace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {
struct SortieVue : SortieTrace {
  TVueTrace *vue = nullptr;
  void AfficheEntree(const EntreeTerminal &e) override { DessineEntree(*vue, e); }
};

enum class Jeu { Aucune, HeureTempsControle, Sens, Journal, Toutes, Temoin };

const char *Nom(Jeu j) {
  switch (j) {
  case Jeu::Aucune:
    return "sans options";
  case Jeu::HeureTempsControle:
    return "heure + temps + controle";
  case Jeu::Sens:
    return "+ sens seul";
  case Jeu::Journal:
    return "+ journal seul";
  case Jeu::Toutes:
    return "toutes (+ sens, journal)";
  case Jeu::Temoin:
    return "temoin, meme longueur";
  }
  return "";
}

// Secondes pour n échanges, tracés par lots de parTour par passage de la boucle.
double Passe(QApplication &app, TVueTrace &vue, Jeu jeu, int n, int parTour, int registres,
             double &cpu) {
  SortieVue sortie;
  sortie.vue = &vue;
  CoeurTerminal c(EmissionSerie, sortie);
  ReglagesTerminal &r = c.Reglages;
  r.AvecHexa = r.AvecChaine = true;
  r.Ecriture.AvecCRC16 = true;
  // Le témoin n'a aucune option : seulement des lignes aussi longues.
  r.Horodatage = r.TempsReponse = r.VerifierReponses =
      jeu == Jeu::HeureTempsControle || jeu == Jeu::Toutes;
  r.Decoder = jeu == Jeu::Toutes || jeu == Jeu::Sens;
  r.Journal = jeu == Jeu::Toutes || jeu == Jeu::Journal;
  QTemporaryDir dossier;
  r.FichierJournal = dossier.filePath(QStringLiteral("banc.log"));
  QByteArray demande;
  c.PrepareEmission(QStringLiteral("#01#03#00#00#00#%1").arg(registres, 2, 16, QLatin1Char('0')),
                    demande);
  QByteArray reponse("\x01\x03");
  reponse.append(char(2 * registres));
  for (int k = 0; k < registres; ++k)
    reponse.append(char(0x0A)).append(char(k));
  const std::uint16_t crc = CRC16(reponse);
  reponse.append(char(crc & 0xFF)).append(char(crc >> 8));
  const QString enteteNu = QStringLiteral("%1/%1:").arg(reponse.size());
  std::int64_t us = 0;
  int faits = 0;
  // Le témoin : les 13 caractères de l'heure et les 17 du temps et du
  // contrôle, sans les calculer.
  const bool temoin = jeu == Jeu::Temoin;
  const QString blanc(13, QLatin1Char(' '));
  const QString enteteEmission = (temoin ? blanc : QString()) + QStringLiteral("8:");
  const QString enteteReception = (temoin ? blanc : QString()) + enteteNu;
  const QString marqueur =
      TexteTerminal::ReceptionOk + (temoin ? QStringLiteral(" +1.5 ms <CRC OK>") : QString());
  QTimer ajout;
  ajout.setInterval(0);
  QObject::connect(&ajout, &QTimer::timeout, [&] {
    for (int i = 0; i < parTour && faits < n; ++i, ++faits) {
      c.Trace.Octets(SorteEntree::Emission, enteteEmission, demande, c.Regle.Marqueur,
                     Couleur::Gris);
      c.Trace.Parti(us);
      us += 1500;
      c.Trace.Octets(SorteEntree::Reception, enteteReception, reponse, marqueur, Couleur::Lime,
                     {us - 200, us});
    }
    if (faits >= n) {
      ajout.stop();
      app.quit();
    }
  });
  QElapsedTimer chrono;
  chrono.start();
  const double cpu0 = CpuFil();
  ajout.start();
  app.exec();
  vue.TermineLot();
  cpu = CpuFil() - cpu0;
  return double(chrono.nsecsElapsed()) / 1e9;
}
} // namespace

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int parTour = argc > 2 ? std::atoi(argv[2]) : 50;
  // Registres lus par échange : 3 donne une réponse de 11 octets, 125 de 255.
  const int registres = std::clamp(argc > 3 ? std::atoi(argv[3]) : 3, 1, 125);
  const int passes = 3;
  const Jeu jeux[] = {Jeu::Aucune, Jeu::HeureTempsControle, Jeu::Sens, Jeu::Journal, Jeu::Toutes,
                      Jeu::Temoin};
  constexpr int nJeux = int(std::size(jeux));
  double meilleur[nJeux], cpuMin[nJeux];
  std::fill(std::begin(meilleur), std::end(meilleur), 1e9);
  std::fill(std::begin(cpuMin), std::end(cpuMin), 1e9);
  for (int p = 0; p < passes; ++p)
    for (int j = 0; j < nJeux; ++j) {
      // Une vue neuve par passe : chacune part d'une trace vide.
      TVueTrace vue;
      vue.resize(900, 600);
      vue.show();
      double cpu = 0;
      meilleur[j] = std::min(meilleur[j], Passe(app, vue, jeux[j], n, parTour, registres, cpu));
      cpuMin[j] = std::min(cpuMin[j], cpu);
    }
  std::printf("echanges par passe: %d (2 entrees chacun, reponse de %d octets), meilleure de %d "
              "passes\n",
              n, 5 + 2 * registres, passes);
  for (int j = 0; j < nJeux; ++j)
    std::printf("%-26s %8.0f echanges/s  %6.2f us/echange  rapport %.3f   fil de la fenetre "
                "%6.2f us/echange  rapport %.3f\n",
                Nom(jeux[j]), n / meilleur[j], meilleur[j] / n * 1e6, meilleur[j] / meilleur[0],
                cpuMin[j] / n * 1e6, cpuMin[j] / cpuMin[0]);
  return 0;
}
