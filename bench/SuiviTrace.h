#pragma once
// Suivi des entrées d'une vue de trace pendant un banc : octets reçus
// tracés, puis contrôle que la trace gardée est exactement la fin des
// entrées que sa règle de chute laisse (rien de perdu avant elle).
#include "VueTrace.h"

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// Mémoire résidente du processus à cet instant.
inline double RssMo() {
  long pages = 0, residentes = 0;
  if (FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &residentes) != 2)
      residentes = 0;
    std::fclose(f);
  }
  return double(residentes) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

struct SuiviTrace {
  TVueTrace *vue;
  std::vector<int> longueurs; // colonnes de chaque entrée
  std::vector<int> octets;    // octets gardés de chaque entrée
  std::vector<qint64> poids;  // ce que chaque entrée pèse dans le modèle
  qint64 recus = 0;           // octets des entrées de réception
  int receptions = 0;
  qint64 plusGrosse = 0;
  // Relevés par Bilan(), tant que la vue existe.
  bool regle = false;
  int gardees = 0;
  qint64 poidsGarde = 0;
  double rssFin = 0;

  explicit SuiviTrace(TVueTrace *v) : vue(v) {
    QObject::connect(v, &TVueTrace::EntreeAjoutee, v, [this](const EntreeTrace &e) {
      longueurs.push_back(LargeurEntree(e));
      octets.push_back(int(e.octets.size()));
      // Les octets, leur bloc s'ils en ont un à eux et l'enregistrement ; les
      // blocs partagés et les textes ne se répartissent pas entrée par entrée.
      // Ce que l'entrée tient dans les blocs : ses octets, ou le texte d'une
      // ligne du décodage.
      const qint64 n = vue->Modele().Derniere().NOctets;
      poids.push_back(ModeleTrace::SurcoutEntree + n +
                      (n > ModeleTrace::MaxPetite ? 2 * ModeleTrace::BlocTas : 0));
      const QString marque = e.suite.isEmpty() ? QString() : e.suite.last().texte;
      if (marque == QLatin1String("<OK>") || marque == QLatin1String("<TimeOut>")) {
        recus += e.octets.size();
        ++receptions;
        plusGrosse = std::max<qint64>(plusGrosse, e.octets.size());
      }
    });
  }

  // À appeler avant que la fenêtre ne se ferme.
  void Bilan() {
    regle = RegleRespectee();
    gardees = int(vue->Modele().Taille());
    poidsGarde = vue->Poids();
    rssFin = RssMo();
  }

  // Vrai si les blocs gardés sont les dernières entrées, entières, et si
  // l'entrée d'avant n'aurait tenu ni sous la cible de chute ni sous le plafond
  // (à un bloc de petites et aux textes partagés près).
  bool RegleRespectee() const {
    vue->TermineLot();
    const ModeleTrace &t = vue->Modele();
    const qsizetype n = qsizetype(longueurs.size());
    const qsizetype k = t.Taille();
    qint64 garde = 0;
    for (qsizetype i = 0; i < k && i < n; ++i) {
      const qsizetype e = n - 1 - i;
      const LigneTrace &l = t.A(k - 1 - i);
      if (l.Largeur != longueurs[size_t(e)] || l.OctetsVus().size() != octets[size_t(e)]) {
        std::printf("ligne %lld : %d colonnes, entrée attendue %d\n",
                    static_cast<long long>(k - 1 - i), l.Largeur, longueurs[size_t(e)]);
        return false;
      }
      garde += poids[size_t(e)];
    }
    if (k == 1 || k >= n)
      return true; // tout gardé, ou une seule entrée
    const qint64 avant = garde + poids[size_t(n - 1 - k)];
    const qint64 pres = ModeleTrace::BlocPetits + 2 * ModeleTrace::BlocTas + 4096;
    const bool ok = t.Poids() <= t.Budget() && (avant + pres > t.Cible() || k == t.MaxLignes());
    if (!ok)
      std::printf("poids gardé %lld, avec l'entrée d'avant %lld, budget %lld\n",
                  static_cast<long long>(garde), static_cast<long long>(avant),
                  static_cast<long long>(t.Budget()));
    return ok;
  }

  void Affiche() const {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("trace gardée               : %s\n",
                regle ? "fin exacte des entrées" : "ENTRÉES PERDUES");
    std::printf("entrées tracées            : %zu (gardées : %d)\n", longueurs.size(), gardees);
    std::printf("poids gardé / budget       : %lld / %lld\n", static_cast<long long>(poidsGarde),
                static_cast<long long>(TVueTrace::BudgetDefaut));
    std::printf("mémoire maximale (RSS)     : %.1f Mo (à la fin : %.1f Mo)\n",
                double(u.ru_maxrss) / 1024.0, rssFin);
  }
};
