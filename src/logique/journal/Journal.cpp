#include "Journal.h"

#include "FichierSur.h"
#include "LigneTrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace {
constexpr auto Periode = std::chrono::milliseconds(250);

// Les fils encore en vie, pour AttendFin.
std::mutex mutexFils;
std::condition_variable finFil;
int filsVivants = 0;
} // namespace

namespace {
// Une entrée, une ligne : une fin de ligne dans le texte n'en ouvre pas d'autre.
QString CorpsLigne(QString t) {
  t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  t += QLatin1Char('\n');
  return t;
}
} // namespace

// Partagé entre la fenêtre et le fil : le fil le garde jusqu'à sa fin.
struct TJournal::Etat {
  std::mutex m;
  std::condition_variable reveil;
  // Les lignes pas encore mises en texte, dans leur ordre : le fil les
  // met en forme, la fenêtre ne fait que les poser là.
  struct Ligne {
    std::int64_t ms = 0;
    EntreeTrace entree;
    QString texte;
    bool enTexte = false; // une ligne déjà en texte, sans entrée
  };
  std::vector<Ligne> enAttente;
  qsizetype tailleEnAttente = 0; // une estimation de leur texte, en octets
  QString chemin;
  bool arret = false;
  std::atomic<bool> enPanne{false};
  QString message;              // sous m
  std::atomic<bool> dit{false}; // message déjà rendu à la fenêtre

  void Panne(const QString &texte) {
    {
      std::lock_guard<std::mutex> l(m);
      if (message.isEmpty())
        message = texte;
      enAttente.clear();
      tailleEnAttente = 0;
    }
    enPanne = true;
  }

  // La date locale ne se calcule qu'une fois par minute (chaque conversion
  // relit le fuseau du système) ; le reste se pose à la main.
  std::int64_t minute = std::numeric_limits<std::int64_t>::min();
  QString debutMinute;
  QByteArray MetEnForme(const std::vector<Ligne> &lot) {
    QString t;
    for (const Ligne &l : lot) {
      const std::int64_t debut = l.ms - ((l.ms % 60000) + 60000) % 60000;
      if (debut != minute) {
        minute = debut;
        debutMinute =
            QDateTime::fromMSecsSinceEpoch(debut).toString(QStringLiteral("yyyy-MM-dd HH:mm:"));
      }
      const int reste = int(l.ms - debut), s = reste / 1000, z = reste % 1000;
      const QChar fin[] = {
          QChar(u'0' + s / 10),      QChar(u'0' + s % 10), QChar(u'.'), QChar(u'0' + z / 100),
          QChar(u'0' + z / 10 % 10), QChar(u'0' + z % 10), QChar(u' ')};
      t += debutMinute;
      t.append(fin, 7);
      t += CorpsLigne(l.enTexte ? l.texte : TexteEntree(l.entree));
    }
    return t.toUtf8();
  }

  void Ecrit() {
    QFile f;
    const QFileInfo info(chemin);
    if (!QDir().mkpath(info.absolutePath())) {
      Panne(QStringLiteral("Journal arrêté : impossible de créer le dossier « %1 ».")
                .arg(QDir::toNativeSeparators(info.absolutePath())));
      return;
    }
    // Jamais à travers un lien, ni dans un tube qui bloquerait le fil ici.
    QString raison;
    if (!OuvreEnAjout(f, chemin, raison)) {
      Panne(QStringLiteral("Journal arrêté : impossible d'ouvrir « %1 » (%2).")
                .arg(QDir::toNativeSeparators(chemin), raison));
      return;
    }
    std::vector<Ligne> lignes;
    for (;;) {
      // Le tableau vidé revient à la fenêtre avec sa place : pas de
      // réallocation à chaque lot.
      lignes.clear();
      bool fin;
      {
        std::unique_lock<std::mutex> l(m);
        reveil.wait_for(l, Periode, [this] { return arret; });
        lignes.swap(enAttente);
        tailleEnAttente = 0;
        fin = arret;
      }
      const QByteArray lot = MetEnForme(lignes);
      if (!lot.isEmpty() && !EcritTout(f, lot, raison)) {
        Panne(QStringLiteral("Journal arrêté : écriture impossible dans « %1 » (%2).")
                  .arg(QDir::toNativeSeparators(chemin), raison));
        return;
      }
      if (fin)
        return;
    }
  }
};

TJournal::TJournal(QObject *parent) : QObject(parent), veille(new QTimer(this)) {
  // La panne vient du fil ; on la rend ici, sur le fil de la fenêtre.
  veille->setInterval(Periode);
  connect(veille, &QTimer::timeout, this, &TJournal::Regarde);
}

TJournal::~TJournal() { Ferme(); }

void TJournal::Ouvre(const QString &fichier) {
  Ferme();
  chemin = fichier;
  etat = std::make_shared<Etat>();
  etat->chemin = fichier;
  {
    std::lock_guard<std::mutex> l(mutexFils);
    ++filsVivants;
  }
  std::thread([e = etat] {
    e->Ecrit();
    std::lock_guard<std::mutex> l(mutexFils);
    --filsVivants;
    finFil.notify_all();
  }).detach();
  veille->start();
}

void TJournal::Ferme() {
  if (!etat)
    return;
  {
    std::lock_guard<std::mutex> l(etat->m);
    etat->arret = true;
  }
  etat->reveil.notify_all();
  etat.reset();
  veille->stop();
}

bool TJournal::Actif() const { return etat && !etat->enPanne; }

void TJournal::Ajoute(std::int64_t ms, const EntreeTrace &entree, const QString &texte,
                      bool enTexte) {
  if (!Actif())
    return;
  // Ce que la ligne fera en UTF-8, au plus : l'hexa triple les octets.
  const qsizetype taille = 40 + 3 * (2 * entree.entete.size() + 4 * entree.octets.size() +
                                     2 * texte.size() + 32 * entree.suite.size());
  bool deborde;
  {
    std::lock_guard<std::mutex> l(etat->m);
    deborde = etat->tailleEnAttente + taille > MaxEnAttente;
    if (!deborde) {
      etat->tailleEnAttente += taille;
      etat->enAttente.push_back({ms, entree, texte, enTexte});
    }
  }
  if (deborde)
    etat->Panne(QStringLiteral("Journal arrêté : le disque ne suit pas les réceptions (« %1 »).")
                    .arg(QDir::toNativeSeparators(chemin)));
}

void TJournal::Ajoute(std::int64_t ms, const QString &ligne) {
  Ajoute(ms, EntreeTrace{}, ligne, true);
}

void TJournal::Ajoute(std::int64_t ms, const EntreeTrace &entree) {
  // Une copie serrée des octets : une tranche d'un tampon de socket le
  // garderait entier jusqu'à l'écriture.
  EntreeTrace e = entree;
  if (e.octets.capacity() > e.octets.size() + 64)
    e.octets = QByteArray(entree.octets.constData(), entree.octets.size());
  Ajoute(ms, e, QString(), false);
}

void TJournal::Ajoute(const QDateTime &quand, const QString &ligne) {
  Ajoute(quand.toMSecsSinceEpoch(), ligne);
}

void TJournal::Ajoute(const QDateTime &quand, const EntreeTrace &entree) {
  Ajoute(quand.toMSecsSinceEpoch(), entree);
}

void TJournal::Regarde() {
  if (!etat || !etat->enPanne || etat->dit.exchange(true))
    return;
  QString message;
  {
    std::lock_guard<std::mutex> l(etat->m);
    message = etat->message;
  }
  Ferme();
  emit Erreur(message);
}

QString TJournal::CheminDefaut(const QString &fenetre, const QDate &jour) {
  QString nom = fenetre.trimmed();
  // Ce qu'aucun système de fichiers ne prend dans un nom.
  for (QChar &c : nom)
    if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
      c = QLatin1Char('_');
  if (nom.isEmpty())
    nom = QStringLiteral("fenetre");
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return base + QStringLiteral("/Marvesto/journaux/") + nom + QLatin1Char('-') +
         jour.toString(Qt::ISODate) + QStringLiteral(".log");
}

QString TJournal::Ligne(const QDateTime &quand, const QString &texte) {
  return quand.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) + CorpsLigne(texte);
}

bool TJournal::AttendFin(int delaiMs) {
  std::unique_lock<std::mutex> l(mutexFils);
  return finFil.wait_for(l, std::chrono::milliseconds(delaiMs), [] { return filsVivants == 0; });
}
