#include "Descripteurs.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

long long RelevePlafondDescripteurs() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0)
    return -1;
  if (r.rlim_cur < r.rlim_max) {
    rlimit voulu = r;
    voulu.rlim_cur = r.rlim_max;
    // Refusé (limite dure infinie là où le système borne) : on garde l'ancienne.
    if (::setrlimit(RLIMIT_NOFILE, &voulu) == 0)
      r = voulu;
  }
  return r.rlim_cur == RLIM_INFINITY ? -1 : (long long)(r.rlim_cur);
}

namespace {
std::mutex mutexReserve;
bool preparee = false;
std::vector<int> tenus;

int Ouvre() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

void Rend() {
  for (const int fd : tenus)
    ::close(fd);
  tenus.clear();
}
} // namespace

namespace ReserveDescripteurs {
void Prepare() {
  std::lock_guard<std::mutex> l(mutexReserve);
  if (preparee)
    return;
  preparee = true;
  while (int(tenus.size()) < Taille) {
    const int fd = Ouvre();
    if (fd < 0)
      break;
    tenus.push_back(fd);
  }
}

bool Marge() {
  std::lock_guard<std::mutex> l(mutexReserve);
  if (!preparee)
    return true;
  while (int(tenus.size()) < Taille) {
    const int fd = Ouvre();
    if (fd < 0)
      break;
    tenus.push_back(fd);
  }
  if (int(tenus.size()) == Taille) {
    const int essai = Ouvre();
    if (essai >= 0) {
      ::close(essai);
      return true;
    }
  }
  // Plus de marge : ce que la réserve tenait sert au reste du programme.
  Rend();
  return false;
}

int Tenus() {
  std::lock_guard<std::mutex> l(mutexReserve);
  return int(tenus.size());
}

int FermeClientsEnTrop(long long ecoute) {
  {
    std::lock_guard<std::mutex> l(mutexReserve);
    if (!preparee)
      return 0;
    Rend();
  }
  int fermes = 0;
  // Borné : des clients qui arrivent sans cesse ne gardent pas la boucle.
  for (int i = 0; i < 4096; ++i) {
    const int fd = ::accept4(int(ecoute), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      break;
    }
    ::close(fd);
    ++fermes;
  }
  return fermes;
}

int Surveille(long long ecoute) {
  pollfd p{int(ecoute), POLLIN, 0};
  if (ecoute < 0 || ::poll(&p, 1, 0) != 1 || !(p.revents & POLLIN) || Marge())
    return 0;
  return FermeClientsEnTrop(ecoute);
}
} // namespace ReserveDescripteurs
#else
// Windows n'a pas de limite douce de ce genre pour les sockets.
long long RelevePlafondDescripteurs() { return -1; }

namespace ReserveDescripteurs {
void Prepare() {}
bool Marge() { return true; }
int Tenus() { return 0; }
int FermeClientsEnTrop(long long) { return 0; }
int Surveille(long long) { return 0; }
} // namespace ReserveDescripteurs
#endif
