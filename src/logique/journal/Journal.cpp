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
#include <mutex>
#include <thread>

namespace {
constexpr auto Periode = std::chrono::milliseconds(250);

// Les fils encore en vie, pour AttendFin.
std::mutex mutexFils;
std::condition_variable finFil;
int filsVivants = 0;
} // namespace

// Partagé entre la fenêtre et le fil : le fil le garde jusqu'à sa fin.
struct TJournal::Etat {
  std::mutex m;
  std::condition_variable reveil;
  QByteArray enAttente;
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
    }
    enPanne = true;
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
    for (;;) {
      QByteArray lot;
      bool fin;
      {
        std::unique_lock<std::mutex> l(m);
        reveil.wait_for(l, Periode, [this] { return arret; });
        lot.swap(enAttente);
        fin = arret;
      }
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

void TJournal::Ajoute(const QDateTime &quand, const QString &ligne) {
  if (!Actif())
    return;
  const QByteArray texte = Ligne(quand, ligne).toUtf8();
  bool deborde;
  {
    std::lock_guard<std::mutex> l(etat->m);
    deborde = etat->enAttente.size() + texte.size() > MaxEnAttente;
    if (!deborde)
      etat->enAttente.append(texte);
  }
  if (deborde)
    etat->Panne(QStringLiteral("Journal arrêté : le disque ne suit pas les réceptions (« %1 »).")
                    .arg(QDir::toNativeSeparators(chemin)));
}

void TJournal::Ajoute(const QDateTime &quand, const EntreeTrace &entree) {
  Ajoute(quand, TexteEntree(entree));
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
  QString t = texte;
  // Une entrée, une ligne : une fin de ligne dans le texte n'en ouvre pas d'autre.
  t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return quand.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) + t + QLatin1Char('\n');
}

bool TJournal::AttendFin(int delaiMs) {
  std::unique_lock<std::mutex> l(mutexFils);
  return finFil.wait_for(l, std::chrono::milliseconds(delaiMs), [] { return filsVivants == 0; });
}
