/*
 * Runs a test function in a forked child that sees a small tmpfs in place of a temporary
 * directory, and brings its text back through a pipe. Exit code 2 from the child means that the
 * disk could not be set up; other failures become the result text.
 */
#include "DisquePlein.h"

#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

bool SurPetitDisque(const std::function<QString(const QString &dossier)> &essai,
                    QString &resultat) {
  QTemporaryDir racine;
  int tube[2];
  if (!racine.isValid() || ::pipe(tube) != 0)
    return false;
  const QByteArray chemin = racine.path().toLocal8Bit();
  const pid_t fils = ::fork();
  if (fils < 0)
    return false;
  if (fils == 0) {
    ::close(tube[0]);
    const QByteArray taille = "size=" + QByteArray::number(TaillePetitDisque);
    // The private remount keeps the new tmpfs from spreading to the parent's mounts through shared
    // propagation.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", chemin.constData(), "tmpfs", 0, taille.constData()) != 0)
      ::_exit(2);
    const QByteArray r = essai(racine.path()).toUtf8();
    qsizetype fait = 0;
    while (fait < r.size()) {
      const ssize_t n = ::write(tube[1], r.constData() + fait, size_t(r.size() - fait));
      if (n <= 0)
        ::_exit(3);
      fait += n;
    }
    ::_exit(0);
  }
  ::close(tube[1]);
  // Read to the end before waitpid: a child with more text than the pipe holds would otherwise
  // block in write while the parent waits for it.
  QByteArray lu;
  char tampon[4096];
  for (ssize_t n; (n = ::read(tube[0], tampon, sizeof tampon)) > 0;)
    lu.append(tampon, n);
  ::close(tube[0]);
  int etat = 0;
  ::waitpid(fils, &etat, 0);
  // 2 : pas le droit de monter ; tout autre échec du fils est celui de l'essai.
  if (WIFEXITED(etat) && WEXITSTATUS(etat) == 2)
    return false;
  resultat = WIFEXITED(etat) && WEXITSTATUS(etat) == 0
                 ? QString::fromUtf8(lu)
                 : QStringLiteral("le fils a échoué (état %1)").arg(etat);
  return true;
}
#else
bool SurPetitDisque(const std::function<QString(const QString &)> &, QString &) { return false; }
#endif
