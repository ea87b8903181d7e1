#include "DetenteurVoie_posix.h"

#include <QFile>
#include <QList>

#include <sys/sysmacros.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

QByteArray Reel(const QByteArray &chemin) {
  char *r = ::realpath(chemin.constData(), nullptr);
  if (!r)
    return chemin;
  QByteArray s(r);
  std::free(r);
  return s;
}

bool Vivant(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

} // namespace

// Convention UUCP : LCK.. suivi du nom sous /dev, les '/' en '_'.
QByteArray NomVerrou(const QByteArray &chemin) {
  QByteArray nom = Reel(chemin);
  if (nom.startsWith("/dev/"))
    nom = nom.mid(5);
  else
    nom = nom.mid(nom.lastIndexOf('/') + 1);
  nom.replace('/', '_');
  return QByteArray(DossierVerrous) + "/LCK.." + nom;
}

// Processus inscrit dans le fichier de verrou, 0 si aucun ; un fichier
// dont le processus n'existe plus est retiré.
pid_t TenantVerrou(const QByteArray &fichier) {
  const int f = ::open(fichier.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (f < 0)
    return 0;
  char texte[64] = {};
  const ssize_t n = ::read(f, texte, sizeof texte - 1);
  ::close(f);
  long pid = 0;
  if (n == 4) { // ancien format : l'entier en binaire
    std::int32_t binaire = 0;
    std::memcpy(&binaire, texte, 4);
    pid = binaire;
  } else if (n > 0) {
    pid = std::strtol(texte, nullptr, 10);
  }
  if (Vivant(pid_t(pid)))
    return pid_t(pid);
  ::unlink(fichier.constData());
  return 0;
}

bool PoseVerrou(const QByteArray &fichier) {
  const int f = ::open(fichier.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (f < 0)
    return false;
  char texte[16];
  const int n = std::snprintf(texte, sizeof texte, "%10d\n", int(::getpid()));
  const bool ok = ::write(f, texte, std::size_t(n)) == n;
  ::close(f);
  if (!ok)
    ::unlink(fichier.constData());
  return ok;
}

void RetireVerrou(const QByteArray &fichier) {
  if (!fichier.isEmpty() && TenantVerrou(fichier) == ::getpid())
    ::unlink(fichier.constData());
}

QString NomProcessus(pid_t pid) {
  QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return QString::fromLocal8Bit(f.readAll().trimmed());
}

// Processus qui tient un flock sur ce fichier (périphérique et inode), 0 si
// aucun. C'est lui que notre propre flock a heurté.
pid_t TenantFlock(const struct stat &cible) {
  const int f = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (f < 0)
    return 0;
  // Une ligne par verrou ; borné, la table ne devrait pas dépasser ça.
  QByteArray texte;
  char morceau[4096];
  ssize_t n = 0;
  while (texte.size() < (1 << 20) && (n = ::read(f, morceau, sizeof morceau)) > 0)
    texte.append(morceau, n);
  ::close(f);
  // "12: FLOCK  ADVISORY  WRITE 345 fe:00:1234 0 EOF" ; les attentes
  // ("12: -> FLOCK ...") ne tiennent rien.
  for (const QByteArray &ligne : texte.split('\n')) {
    const QList<QByteArray> champs = ligne.simplified().split(' ');
    if (champs.size() < 6 || champs[1] != "FLOCK")
      continue;
    const QList<QByteArray> ident = champs[5].split(':');
    if (ident.size() != 3)
      continue;
    bool ok1 = false, ok2 = false, ok3 = false;
    const uint majeur = ident[0].toUInt(&ok1, 16);
    const uint mineur = ident[1].toUInt(&ok2, 16);
    const qulonglong inode = ident[2].toULongLong(&ok3, 10);
    if (!ok1 || !ok2 || !ok3 || makedev(majeur, mineur) != cible.st_dev || inode != cible.st_ino)
      continue;
    const long pid = champs[4].toLong();
    if (Vivant(pid_t(pid)))
      return pid_t(pid);
  }
  return 0;
}

namespace {

// Tous les processus qui ont le périphérique ouvert, dans l'ordre des numéros.
std::vector<pid_t> Ouvrants(const struct stat &cible) {
  std::vector<pid_t> r;
  DIR *proc = ::opendir("/proc");
  if (!proc)
    return r;
  while (dirent *e = ::readdir(proc)) {
    char *fin = nullptr;
    const long pid = std::strtol(e->d_name, &fin, 10);
    if (pid <= 0 || *fin != '\0')
      continue;
    const QByteArray dossier = QByteArray("/proc/") + e->d_name + "/fd";
    DIR *fds = ::opendir(dossier.constData());
    if (!fds)
      continue;
    while (dirent *f = ::readdir(fds)) {
      if (f->d_name[0] == '.')
        continue;
      struct stat s;
      const QByteArray lien = dossier + '/' + f->d_name;
      if (::stat(lien.constData(), &s) == 0 && S_ISCHR(s.st_mode) && s.st_rdev == cible.st_rdev) {
        r.push_back(pid_t(pid));
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  std::sort(r.begin(), r.end());
  return r;
}

void Designe(DiagnosticOuverture &d, pid_t pid) {
  d.Processus = pid;
  d.Programme = NomProcessus(pid);
}

} // namespace

// Qui tient le périphérique, du plus sûr au moins sûr : le flock qui nous a
// arrêtés, le fichier de verrou, puis ceux qui l'ont ouvert. Le noyau ne dit
// pas qui a posé TIOCEXCL : c'est alors l'un de ceux-là. Un pont socat garde
// les deux bouts de sa paire ouverts sans rien verrouiller : ouvrir ne suffit
// pas à désigner le coupable quand un verrou le nomme.
void ChercheDetenteur(const QByteArray &chemin, DiagnosticOuverture &d) {
  d.Occupe = true;
  struct stat cible;
  const bool vu = ::stat(chemin.constData(), &cible) == 0;
  if (vu)
    if (const pid_t p = TenantFlock(cible); p > 0)
      return Designe(d, p);
  if (const pid_t p = TenantVerrou(NomVerrou(chemin)); p > 0)
    return Designe(d, p);
  if (!vu || !S_ISCHR(cible.st_mode))
    return;
  std::vector<pid_t> tous = Ouvrants(cible);
  // Nous-mêmes seulement quand personne d'autre ne l'a (une autre voie).
  if (tous.size() > 1)
    tous.erase(std::remove(tous.begin(), tous.end(), ::getpid()), tous.end());
  if (tous.empty())
    return;
  Designe(d, tous.front());
  for (std::size_t i = 1; i < tous.size(); ++i)
    d.Autres.append({NomProcessus(tous[i]), tous[i]});
}
