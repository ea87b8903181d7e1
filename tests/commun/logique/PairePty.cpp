/*
 * Opens a pseudo-terminal pair and plays the far end of a serial link on its master side, while
 * the slave is there to be opened by name. The master is non-blocking: ecrit and lit return at
 * once, and ecritTout and litAuMoins add waiting with poll on top of them. After fermeMaitre,
 * maitre_ is -1: writes then fail and reads come back empty.
 */
#include "PairePty.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

PairePty::PairePty() {
  const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0)
    return;
  char nom[128];
  if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, nom, sizeof nom) != 0) {
    ::close(m);
    return;
  }
  // Les réglages de l'esclave se lisent et s'écrivent aussi par le maître.
  termios t;
  // Raw mode stops echo and newline translation, so bytes cross unchanged.
  if (::tcgetattr(m, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(m, TCSANOW, &t);
  }
  ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
  maitre_ = m;
  esclave_ = QString::fromLocal8Bit(nom);
}

PairePty::~PairePty() { fermeMaitre(); }

void PairePty::fermeMaitre() {
  if (maitre_ >= 0)
    ::close(maitre_);
  maitre_ = -1;
}

void PairePty::raccroche() {
  // The slave is opened just to hang it up, which leaves the master open; if that fails, closing
  // the master causes the hangup instead and ends the pair.
  const int e = ::open(QFile::encodeName(esclave_).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  const bool fait = e >= 0 && ::ioctl(e, TIOCVHANGUP) == 0;
  if (e >= 0)
    ::close(e);
  if (!fait)
    fermeMaitre();
}

// Returns how many bytes were accepted, perhaps fewer than given; 0 also covers a full buffer, and
// -1 means an error or a closed master.
qint64 PairePty::ecrit(const QByteArray &octets) {
  if (maitre_ < 0)
    return -1;
  const ssize_t k = ::write(maitre_, octets.constData(), size_t(octets.size()));
  if (k < 0)
    return errno == EAGAIN ? 0 : -1;
  return k;
}

bool PairePty::ecritTout(const QByteArray &octets, int delaiMs) {
  QElapsedTimer montre;
  montre.start();
  qsizetype fait = 0;
  while (fait < octets.size()) {
    const qint64 k = ecrit(octets.mid(fait));
    if (k < 0)
      return false;
    fait += k;
    if (fait < octets.size()) {
      const qint64 reste = delaiMs - montre.elapsed();
      if (reste <= 0)
        return false;
      pollfd p{maitre_, POLLOUT, 0};
      ::poll(&p, 1, int(reste));
    }
  }
  return true;
}

QByteArray PairePty::lit() {
  QByteArray r;
  if (maitre_ < 0)
    return r;
  char tampon[4096];
  for (;;) {
    const ssize_t k = ::read(maitre_, tampon, sizeof tampon);
    if (k <= 0)
      break;
    r.append(tampon, k);
  }
  return r;
}

// May return more than n bytes, since lit takes all that is waiting, or fewer once delaiMs is
// over.
QByteArray PairePty::litAuMoins(int n, int delaiMs) {
  QElapsedTimer montre;
  montre.start();
  QByteArray r = lit();
  while (r.size() < n && maitre_ >= 0) {
    const qint64 reste = delaiMs - montre.elapsed();
    if (reste <= 0)
      break;
    pollfd p{maitre_, POLLIN, 0};
    ::poll(&p, 1, int(reste));
    if (p.revents & POLLHUP) // esclave pas (ou plus) ouvert : pas de boucle à vide
      ::poll(nullptr, 0, 2);
    r += lit();
  }
  return r;
}
