#include "Journal.h"

#include "FichierSur.h"
#include "Lecteur.h"
#include "LigneTrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

namespace {
constexpr auto Periode = std::chrono::milliseconds(250);
// Ce qu'une pose appelle d'avance dans le cache : quelques entrées.
constexpr std::size_t PrechargePose = 1024;

// Les fils encore en vie, pour AttendFin.
std::mutex mutexFils;
std::condition_variable finFil;
int filsVivants = 0;
} // namespace

namespace {
// Une entrée, une ligne : une fin de ligne dans le texte (à partir de
// debut) n'en ouvre pas d'autre.
void FinitLigne(QString &t, qsizetype debut) {
  QChar *c = t.data() + debut;
  QChar *const z = t.data() + t.size();
  const auto aplatit = [](QChar &x) {
    if (x == u'\r' || x == u'\n')
      x = u' ';
  };
  // Quatre caractères à la fois : un mot dont aucun n'est sous 0x0E ne tient
  // ni CR ni LF. Le test peut signaler un mot à tort, jamais en manquer un ;
  // un mot signalé se vérifie caractère par caractère.
  for (; z - c >= 4; c += 4) {
    std::uint64_t m;
    std::memcpy(&m, c, sizeof m);
    if (((m - 0x000E000E000E000EULL) & ~m & 0x8000800080008000ULL) != 0)
      std::for_each(c, c + 4, aplatit);
  }
  std::for_each(c, z, aplatit);
  t += QLatin1Char('\n');
}
} // namespace

// Une entrée en attente, posée à plat dans un tampon : la fenêtre n'y fait
// que des copies d'octets, sans allocation ni compteur partagé avec le fil
// (un texte libéré par le fil qui l'a reçu d'un autre coûte des verrous du
// tas à l'un comme à l'autre). Seul le texte compte pour le journal : les
// couleurs n'y vont pas, les morceaux de la suite et de la fin s'y mettent
// bout à bout.
class TamponJournal {
public:
  enum Genre : char { EnTexte, Entree };
  static void PoseTexte(std::string &t, std::int64_t ms, QStringView texte) {
    const std::size_t avant = t.size();
    t.resize(avant + sizeof(Genre) + sizeof ms + sizeof(qint32) + 2 * std::size_t(texte.size()));
    Met(Met(Met(t.data() + avant, EnTexte), ms), texte);
  }
  // Le sens, s'il y en a un, voyage avec son entrée : une seule pose pour
  // les deux lignes, datées pareil.
  static void PoseEntree(std::string &t, std::int64_t ms, const EntreeTrace &e, QStringView sens) {
    // La taille d'abord : le tampon grandit une fois, le reste n'est que
    // des copies à leur place.
    const QList<MorceauTrace> *listes[] = {&e.suite, &e.fin};
    qint32 n[2] = {};
    for (int i = 0; i < 2; ++i)
      for (const MorceauTrace &m : *listes[i])
        n[i] += qint32(m.texte.size());
    const std::size_t taille = sizeof(Genre) + 3 * sizeof(std::int64_t) + 1 + 4 * sizeof(qint32) +
                               2 * std::size_t(e.entete.size() + n[0] + n[1]) +
                               std::size_t(e.octets.size()) +
                               (sens.isEmpty() ? 0 : sizeof(qint32) + 2 * std::size_t(sens.size()));
    const std::size_t avant = t.size();
    t.resize(avant + taille);
    char *o = t.data() + avant;
    o = Met(o, Entree);
    o = Met(o, ms);
    o = Met(o, char((e.hexa ? 1 : 0) | (e.chaine ? 2 : 0) | (sens.isEmpty() ? 0 : 4)));
    o = Met(o, e.heure);
    o = Met(o, e.delaiNs);
    o = Met(o, QStringView(e.entete));
    for (int i = 0; i < 2; ++i) {
      o = Met(o, n[i]);
      for (const MorceauTrace &m : *listes[i])
        o = Met(o, m.texte.constData(), 2 * std::size_t(m.texte.size()));
    }
    o = Met(o, qint32(e.octets.size()));
    o = Met(o, e.octets.constData(), std::size_t(e.octets.size()));
    if (!sens.isEmpty())
      o = Met(o, sens);
    Q_ASSERT(o == t.data() + t.size());
  }

  explicit TamponJournal(const std::string &t) : p(t.data()), fin(t.data() + t.size()) {}
  bool Fini() const { return p >= fin; }
  // La date de la prochaine ligne ; son texte ensuite, par Ajoute().
  std::int64_t Date() {
    genre = Lit<Genre>();
    return Lit<std::int64_t>();
  }
  void Ajoute(QString &t) {
    suite = false;
    if (genre == EnTexte) {
      AjouteChaine(t);
      return;
    }
    // Une seule entrée relue d'un bout à l'autre du lot : ses textes gardent
    // leur place d'une ligne à l'autre, pas d'allocation par ligne.
    const char drapeaux = Lit<char>();
    e.hexa = drapeaux & 1;
    e.chaine = drapeaux & 2;
    e.heure = Lit<std::int64_t>();
    e.delaiNs = Lit<std::int64_t>();
    LitChaine(e.entete);
    for (QList<MorceauTrace> *l : {&e.suite, &e.fin}) {
      const qint32 n = Lit<qint32>();
      if (n == 0) {
        l->clear();
        continue;
      }
      if (l->size() != 1)
        *l = {{QString(), Couleur::Noir}};
      LitTexte((*l)[0].texte, n);
    }
    const qint32 n = Lit<qint32>();
    e.octets = QByteArray::fromRawData(p, n);
    p += n;
    AjouteTexteEntree(t, e);
    suite = drapeaux & 4;
  }
  // Vrai si l'entrée lue a encore son sens, à mettre à la ligne suivante.
  bool Suite() const { return suite; }
  void AjouteSuite(QString &t) {
    AjouteChaine(t);
    suite = false;
  }

private:
  template <class T> static char *Met(char *o, T v) {
    std::memcpy(o, &v, sizeof v);
    return o + sizeof v;
  }
  static char *Met(char *o, const void *d, std::size_t n) {
    if (n)
      std::memcpy(o, d, n);
    return o + n;
  }
  static char *Met(char *o, QStringView s) {
    o = Met(o, qint32(s.size()));
    return Met(o, s.data(), 2 * std::size_t(s.size()));
  }
  template <class T> T Lit() {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
  }
  // Par memcpy : le tampon ne garde pas les textes alignés pour des QChar.
  void LitTexte(QString &s, qint32 n) {
    s.resize(n);
    std::memcpy(s.data(), p, 2 * std::size_t(n));
    p += 2 * std::size_t(n);
  }
  void LitChaine(QString &s) { LitTexte(s, Lit<qint32>()); }
  void AjouteChaine(QString &t) {
    const qint32 n = Lit<qint32>();
    const qsizetype debut = t.size();
    t.resize(debut + n);
    std::memcpy(t.data() + debut, p, 2 * std::size_t(n));
    p += 2 * std::size_t(n);
  }
  const char *p, *fin;
  Genre genre = EnTexte;
  bool suite = false;
  EntreeTrace e;
};

// Partagé entre la fenêtre et le fil : le fil le garde jusqu'à sa fin.
struct TJournal::Etat {
  std::mutex m;
  std::condition_variable reveil;
  // Les lignes pas encore mises en texte, dans leur ordre (TamponJournal) :
  // le fil les met en forme, la fenêtre ne fait que les poser là.
  std::string enAttente;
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

  // La date locale ne se calcule qu'une fois par minute (chaque conversion
  // relit le fuseau du système) ; le reste se pose à la main.
  std::int64_t minute = std::numeric_limits<std::int64_t>::min();
  QString debutMinute;
  void MetEnForme(QString &t, TamponJournal &lecture) {
    const std::int64_t ms = lecture.Date();
    const std::int64_t debut = ms - ((ms % 60000) + 60000) % 60000;
    if (debut != minute) {
      minute = debut;
      debutMinute =
          QDateTime::fromMSecsSinceEpoch(debut).toString(QStringLiteral("yyyy-MM-dd HH:mm:"));
    }
    const int reste = int(ms - debut), s = reste / 1000, z = reste % 1000;
    const QChar fin[] = {
        QChar(u'0' + s / 10),      QChar(u'0' + s % 10), QChar(u'.'), QChar(u'0' + z / 100),
        QChar(u'0' + z / 10 % 10), QChar(u'0' + z % 10), QChar(u' ')};
    // Une ligne par entrée, puis celle de son sens, à la même date.
    for (bool premiere = true; premiere || lecture.Suite(); premiere = false) {
      AjouteTexte(t, debutMinute);
      AjouteTexte(t, QStringView(fin, 7));
      const qsizetype corps = t.size();
      if (premiere)
        lecture.Ajoute(t);
      else
        lecture.AjouteSuite(t);
      FinitLigne(t, corps);
    }
  }

  // Le texte garde sa place d'un morceau et d'un lot à l'autre : il ne
  // grandit qu'aux premiers lots d'un flot, à la taille qu'il lui faut (un
  // journal peu chargé n'en prend que peu).
  QString texte;
  // Le lot mis en texte et écrit par morceaux d'environ un mégaoctet : sa
  // forme en texte ne tient jamais en mémoire tout entière.
  bool EcritLot(QFile &f, const std::string &lot, QString &raison) {
    QString &t = texte;
    TamponJournal lecture(lot);
    while (!lecture.Fini()) {
      MetEnForme(t, lecture);
      if (t.size() >= MorceauEcrit || lecture.Fini()) {
        if (!EcritTout(f, t.toUtf8(), raison))
          return false;
        t.resize(0);
      }
    }
    // Une ligne démesurée a pu la faire grandir : pas gardée au-delà.
    if (t.capacity() > 4 * MorceauEcrit)
      t = QString();
    return true;
  }
  static constexpr qsizetype MorceauEcrit = 512 * 1024;
  // Un tampon plus grand ne se garde pas d'un lot à l'autre.
  static constexpr std::size_t TamponGarde = 16 * 1024 * 1024;
  static constexpr std::size_t TamponDepart = 1024 * 1024;
  // Un flot remplit le tampon avant la fin de la période : le fil est
  // réveillé dès ce seuil, le tampon garde sa place d'un lot à l'autre au
  // lieu de grandir (et de toucher des pages neuves) tout le quart de seconde.
  static constexpr std::size_t SeuilReveil = 512 * 1024;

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
    std::string lot;
    for (;;) {
      // Le tampon vidé revient à la fenêtre avec sa place : pas de
      // réallocation à chaque lot.
      lot.clear();
      if (lot.capacity() > TamponGarde)
        std::string().swap(lot);
      bool fin;
      {
        std::unique_lock<std::mutex> l(m);
        reveil.wait_for(l, Periode, [this] { return arret || enAttente.size() >= SeuilReveil; });
        lot.swap(enAttente);
        fin = arret;
      }
      if (!EcritLot(f, lot, raison)) {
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
  // Le premier lot part d'une place déjà faite : pas de recopies du tampon
  // au premier flot.
  etat->enAttente.reserve(Etat::TamponDepart);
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

// Ce que le tampon tient est ce qui attend : au-delà de MaxEnAttente, le
// journal s'arrête.
template <class F> void TJournal::Pose(F &&pose) {
  if (!Actif())
    return;
  bool deborde, reveille;
  {
    std::lock_guard<std::mutex> l(etat->m);
    std::string &t = etat->enAttente;
    const std::size_t avant = t.size();
    pose(t);
    deborde = qsizetype(t.size()) > MaxEnAttente;
    if (deborde)
      t.resize(avant);
    // La prochaine pose écrira juste après : ses lignes sont appelées dans
    // le cache dès maintenant. Sans cela, chaque pose écrit dans des lignes
    // absentes (le fil vient de parcourir des mégaoctets) et le
    // déverrouillage attend que la mémoire les rende.
    if (t.capacity() - t.size() >= PrechargePose)
      for (std::size_t k = 0; k < PrechargePose; k += 64)
        __builtin_prefetch(t.data() + t.size() + k, 1);
    reveille = avant < Etat::SeuilReveil && t.size() >= Etat::SeuilReveil;
  }
  if (reveille)
    etat->reveil.notify_one();
  if (deborde)
    etat->Panne(QStringLiteral("Journal arrêté : le disque ne suit pas les réceptions (« %1 »).")
                    .arg(QDir::toNativeSeparators(chemin)));
}

void TJournal::Ajoute(std::int64_t ms, const QString &ligne) {
  Pose([&](std::string &t) { TamponJournal::PoseTexte(t, ms, ligne); });
}

void TJournal::Ajoute(std::int64_t ms, const EntreeTrace &entree, QStringView sens) {
  Pose([&](std::string &t) { TamponJournal::PoseEntree(t, ms, entree, sens); });
}

void TJournal::Ajoute(const QDateTime &quand, const QString &ligne) {
  Ajoute(quand.toMSecsSinceEpoch(), ligne);
}

void TJournal::Ajoute(const QDateTime &quand, const EntreeTrace &entree, QStringView sens) {
  Ajoute(quand.toMSecsSinceEpoch(), entree, sens);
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
  QString t = quand.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz "));
  const qsizetype corps = t.size();
  t += texte;
  FinitLigne(t, corps);
  return t;
}

bool TJournal::AttendFin(int delaiMs) {
  std::unique_lock<std::mutex> l(mutexFils);
  return finFil.wait_for(l, std::chrono::milliseconds(delaiMs), [] { return filsVivants == 0; });
}
