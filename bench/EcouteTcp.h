#pragma once
// Un pair de banc qui écoute sur 127.0.0.1, au port que choisit le système,
// et que sert un fil à lui : sockets bloquantes, rien de partagé avec la
// fenêtre.
#include <QtGlobal>

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

struct EcouteTcp {
  int ecoute = -1;
  quint16 port = 0;
  std::thread fil;

  // Écoute puis lance le fil, qui fait ses accept lui-même ; faux si
  // l'écoute est impossible.
  bool Ouvre(std::function<void()> corps) {
    ecoute = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(ecoute, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(ecoute, 1) != 0)
      return false;
    socklen_t l = sizeof a;
    ::getsockname(ecoute, reinterpret_cast<sockaddr *>(&a), &l);
    port = ntohs(a.sin_port);
    fil = std::thread(std::move(corps));
    return true;
  }

  ~EcouteTcp() {
    // Débloque un accept qui attendrait encore une fenêtre jamais venue.
    if (ecoute >= 0)
      ::shutdown(ecoute, SHUT_RDWR);
    if (fil.joinable())
      fil.join();
    if (ecoute >= 0)
      ::close(ecoute);
  }
};
