#pragma once
// Temps de processeur des bancs, en secondes : celui du fil appelant (ce que
// la lecture et la trace coûtent à la boucle de la fenêtre, quelle que soit
// la vitesse du pair) et celui du processus entier (fils à part compris).
#include <ctime>

inline double CpuFil() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

inline double CpuProcessus() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
