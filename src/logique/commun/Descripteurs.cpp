#include "Descripteurs.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>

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
#else
// Windows n'a pas de limite douce de ce genre pour les sockets.
long long RelevePlafondDescripteurs() { return -1; }
#endif
