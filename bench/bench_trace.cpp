// Banc : la vue de trace contre un QPlainTextEdit nu qui fait les mêmes
// ajouts, dans le même processus. Affiche pour chacun lignes/s, plus long
// blocage de la boucle d'événements, mémoire prise, et leur rapport ; puis
// le temps d'un rafraîchissement d'une vue de 1600 x 1000 selon la longueur
// des lignes, la mémoire par octet gardé, et une recherche pendant un flot.
// Arguments : [entrées, 200000] [octets par entrée, 16] [mesure] ; la mesure
// « acces » (à part, pas dans la suite) refait le flot, lecteur d'écran actif.
#include "AccesVueTrace.h"
#include "SuiviTrace.h"
#include "VueTrace.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr int ParTour = 100; // entrées par passage de la boucle

QByteArray Octets(int n) {
  QByteArray o(n, '\0');
  for (int i = 0; i < n; ++i)
    o[i] = char(0x30 + i * 7);
  return o;
}

EntreeTrace Entree(const QByteArray &o) {
  return EntreeOctets(QString::number(o.size()) + QLatin1Char(':'), o, true, true,
                      QStringLiteral("<OK>"), Couleur::Lime);
}

struct Mesure {
  double lignesParS = 0;
  double blocageMs = 0;
  double memoireMo = 0;
};

// Ajoute total entrées, ParTour par passage, en sondant la boucle toutes
// les millisecondes ; pendant : appelé une fois, à mi-parcours.
Mesure Flot(QApplication &app, int total, const std::function<void()> &ajoute,
            const std::function<void()> &pendant = {}) {
  const double avant = RssMo();
  QElapsedTimer chrono, depuis;
  qint64 pire = 0;
  int faites = 0;
  QTimer sonde;
  sonde.setTimerType(Qt::PreciseTimer);
  sonde.setInterval(1);
  QObject::connect(&sonde, &QTimer::timeout, [&] {
    pire = std::max(pire, depuis.nsecsElapsed());
    depuis.restart();
  });
  QTimer ajout;
  ajout.setInterval(0);
  QObject::connect(&ajout, &QTimer::timeout, [&] {
    for (int i = 0; i < ParTour && faites < total; ++i, ++faites) {
      ajoute();
      if (pendant && faites == total / 2)
        pendant();
    }
    if (faites >= total) {
      ajout.stop();
      sonde.stop();
      app.quit();
    }
  });
  chrono.start();
  depuis.start();
  sonde.start();
  ajout.start();
  app.exec();
  Mesure m;
  m.lignesParS = total / (double(chrono.nsecsElapsed()) / 1e9);
  m.blocageMs = double(pire) / 1e6;
  m.memoireMo = RssMo() - avant;
  return m;
}

// Médiane, en millisecondes, de 41 appels de peint : sur une machine
// partagée, une moyenne prend chaque préemption.
double Mediane(const std::function<void()> &peint) {
  std::vector<double> ms;
  for (int i = 0; i < 41; ++i) {
    QElapsedTimer c;
    c.start();
    peint();
    ms.push_back(double(c.nsecsElapsed()) / 1e6);
  }
  std::nth_element(ms.begin(), ms.begin() + 20, ms.end());
  return ms[20];
}

// Un rafraîchissement complet de la vue, défilée au milieu.
double Repeint(QAbstractScrollArea &v) {
  QApplication::processEvents();
  v.horizontalScrollBar()->setValue(v.horizontalScrollBar()->maximum() / 2);
  v.verticalScrollBar()->setValue(v.verticalScrollBar()->maximum() / 2);
  v.viewport()->repaint();
  return Mediane([&] { v.viewport()->repaint(); });
}

// Les deux barres de défilement repeintes.
double RepeintBarres(QAbstractScrollArea &v) {
  return Mediane([&] {
    v.verticalScrollBar()->repaint();
    v.horizontalScrollBar()->repaint();
  });
}

void Montre(QWidget &w) {
  w.resize(1600, 1000);
  w.show();
  QApplication::processEvents();
}

// Le QPlainTextEdit nu ajoute comme une vue sensée : un bloc d'édition par
// passage de la boucle, une mise en page par passage.
struct Nu {
  QPlainTextEdit v;
  QTextCursor c{v.document()};
  bool ouvert = false;
  Nu() {
    v.setLineWrapMode(QPlainTextEdit::NoWrap);
    v.setUndoRedoEnabled(false);
    v.setMaximumBlockCount(TVueTrace::MaxLignes);
  }
  void Ajoute(const QString &t) {
    if (!ouvert) {
      ouvert = true;
      c.beginEditBlock();
      QTimer::singleShot(0, &v, [this] {
        ouvert = false;
        c.endEditBlock();
        v.verticalScrollBar()->setValue(v.verticalScrollBar()->maximum());
      });
    }
    c.movePosition(QTextCursor::End);
    if (!v.document()->isEmpty())
      c.insertBlock();
    c.insertText(t);
  }
};

// Les annonces au lecteur d'écran et les images de la vue, comptées.
long annonces = 0;
void Compte(QAccessibleEvent *) { ++annonces; }
struct Images : QObject {
  long n = 0;
  bool eventFilter(QObject *, QEvent *e) override {
    n += e->type() == QEvent::Paint;
    return false;
  }
};

void Ligne(const char *nom, const Mesure &a, const Mesure &b) {
  std::printf("%-34s vue %9.0f l/s %6.1f ms %7.1f Mo | QPlainTextEdit %9.0f l/s %6.1f ms %7.1f Mo"
              " | rapport %.2fx\n",
              nom, a.lignesParS, a.blocageMs, a.memoireMo, b.lignesParS, b.blocageMs, b.memoireMo,
              a.lignesParS / b.lignesParS);
}
} // namespace

int main(int argc, char *argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int total = argc > 1 ? std::atoi(argv[1]) : 200000;
  const int parLigne = argc > 2 ? std::atoi(argv[2]) : 16;
  const QByteArray o = Octets(parLigne);
  const QString texte = TexteEntree(Entree(o));

  // Chaque mesure dans un processus à elle : la mémoire rendue par l'une
  // fausserait celle de la suivante.
  const QString mode = argc > 3 ? QString::fromLatin1(argv[3]) : QString();
  if (mode.isEmpty()) {
    for (const char *m : {"flot", "repeint", "memoire", "memoire16", "flotplein", "recherche"})
      QProcess::execute(QString::fromLocal8Bit(argv[0]),
                        {QString::number(total), QString::number(parLigne), QLatin1String(m)});
    return 0;
  }

  // 1. Le flot : les mêmes entrées, l'une puis l'autre vue.
  if (mode == QLatin1String("flot")) {
    Mesure nous, nu;
    {
      TVueTrace v;
      v.FixeMaxLignes(total); // tout garder : la mémoire de toutes les entrées
      v.FixeBudget(qint64(1) << 40);
      Montre(v);
      nous = Flot(app, total, [&] { v.Ajoute(Entree(o)); });
      std::printf(
          "entrées gardées par la vue       : %lld, poids %.1f Mo, %.2f octets par octet reçu\n",
          static_cast<long long>(v.Modele().Taille()), double(v.Poids()) / 1048576.0,
          double(v.Poids()) / double(qint64(total) * parLigne));
    }
    {
      Nu n;
      n.v.setMaximumBlockCount(total);
      Montre(n.v);
      nu = Flot(app, total, [&] { n.Ajoute(texte); });
    }
    char nom[64];
    std::snprintf(nom, sizeof nom, "%d entrées de %d octets", total, parLigne);
    Ligne(nom, nous, nu);
  }

  // 1 bis. Le même flot sans puis avec un lecteur d'écran : l'interface
  // interrogée, les annonces comptées. Deux tours de chaque, le meilleur.
  if (mode == QLatin1String("acces")) {
    Mesure meilleur[2];
    for (int tour = 0; tour < 4; ++tour) {
      const bool lecteur = tour % 2;
      TVueTrace v;
      Montre(v);
      Images images;
      v.viewport()->installEventFilter(&images);
      annonces = 0;
      if (lecteur) {
        QAccessible::setActive(true);
        AccesVueTrace::FixeTemoin(&Compte);
        QAccessible::queryAccessibleInterface(&v)->textInterface()->characterCount();
      }
      const Mesure m = Flot(app, total, [&] { v.Ajoute(Entree(o)); });
      if (lecteur) {
        // Hors écran, aucun pont : les annonces ne vont qu'au témoin.
        std::printf("lecteur d'écran actif (pont de la plateforme %s) : %ld annonces pour %ld "
                    "images, %d caractères exposés\n",
                    QAccessible::isActive() ? "actif" : "absent", annonces, images.n,
                    QAccessible::queryAccessibleInterface(&v)->textInterface()->characterCount());
        AccesVueTrace::FixeTemoin(nullptr);
        QAccessible::setActive(false);
      }
      if (m.lignesParS > meilleur[lecteur].lignesParS)
        meilleur[lecteur] = m;
    }
    std::printf("flot de %d entrées de %d octets : lecteur d'écran actif %.0f l/s %.1f ms | sans "
                "lecteur %.0f l/s %.1f ms | rapport %.2fx\n",
                total, parLigne, meilleur[1].lignesParS, meilleur[1].blocageMs,
                meilleur[0].lignesParS, meilleur[0].blocageMs,
                meilleur[1].lignesParS / meilleur[0].lignesParS);
  }

  // 2. Un rafraîchissement d'une vue pleine, selon la longueur des lignes.
  for (int n : {16, 1475, 16384}) {
    if (mode != QLatin1String("repeint"))
      break;
    const QByteArray p = Octets(n);
    const int lignes = 400;
    TVueTrace v;
    for (int i = 0; i < lignes; ++i)
      v.Ajoute(Entree(p));
    Montre(v);
    v.TermineLot();
    const double a = Repeint(v);
    const double ba = RepeintBarres(v);
    Nu w;
    const QString t = TexteEntree(Entree(p));
    for (int i = 0; i < lignes; ++i)
      w.Ajoute(t);
    QApplication::processEvents();
    Montre(w.v);
    const double b = Repeint(w.v);
    const double bb = RepeintBarres(w.v);
    std::printf("rafraîchissement 1600x1000, lignes de %5d octets : vue %.2f ms | QPlainTextEdit "
                "%.2f ms | rapport %.1fx | barres %.2f ms, celles du QPlainTextEdit %.2f ms\n",
                n, a, b, b / a, ba, bb);
  }

  // 3. Mémoire par octet gardé, entrées de 16 Kio.
  if (mode == QLatin1String("memoire")) {
    const QByteArray p = Octets(16384);
    const int n = 2000;
    const double avant = RssMo();
    TVueTrace v;
    v.FixeBudget(qint64(1) << 40);
    Montre(v);
    for (int i = 0; i < n; ++i) {
      v.Ajoute(Entree(p));
      if (i % 50 == 0)
        QApplication::processEvents();
    }
    v.TermineLot();
    const double recus = double(n) * p.size();
    std::printf("mémoire par octet, entrées de 16 Kio : %.2f (mémoire du processus), %.2f (poids "
                "du modèle)\n",
                (RssMo() - avant) * 1048576.0 / recus, double(v.Poids()) / recus);
  }
  if (mode == QLatin1String("memoire16")) {
    const double avant = RssMo();
    TVueTrace v;
    v.FixeMaxLignes(200000);
    v.FixeBudget(qint64(1) << 40);
    for (int i = 0; i < 200000; ++i)
      v.Ajoute(Entree(o));
    const double recus = 200000.0 * o.size();
    std::printf("mémoire par octet, entrées de %d octets : %.2f (mémoire du processus), %.2f "
                "(poids du modèle)\n",
                parLigne, (RssMo() - avant) * 1048576.0 / recus, double(v.Poids()) / recus);
  }

  // 4. Recherche sur une trace pleine pendant un flot : blocage et mémoire,
  // barre ouverte à mi-parcours contre le même flot sans elle.
  for (bool cherche : {false, true}) {
    if (mode != QLatin1String(cherche ? "recherche" : "flotplein"))
      continue;
    TVueTrace v;
    Montre(v);
    for (int i = 0; i < TVueTrace::MaxLignes; ++i)
      v.Ajoute(Entree(o));
    v.TermineLot();
    const double plein = RssMo();
    const Mesure m = Flot(
        app, 100000, [&] { v.Ajoute(Entree(o)); },
        [&] {
          if (cherche) {
            v.OuvreRecherche();
            v.Cherche(QStringLiteral("4F 56"), true, false);
          }
        });
    std::printf("flot sur trace pleine, %-13s : %.0f l/s, plus long blocage %.1f ms, mémoire "
                "%+.1f Mo (trace pleine : %.1f Mo)%s\n",
                cherche ? "barre ouverte" : "sans barre", m.lignesParS, m.blocageMs, m.memoireMo,
                plein, cherche && v.ComptageFini() ? ", comptage fini" : "");
  }
  return 0;
}
