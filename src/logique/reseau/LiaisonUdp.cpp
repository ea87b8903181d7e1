#include "LiaisonUdp.h"

#include <QElapsedTimer>
#include <QUdpSocket>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

// --- Pairs ---------------------------------------------------------------------------

PairsUdp::PairsUdp(CoeurTerminal &c, QUdpSocket *s) : coeur(c), socket(s) {}

PairsUdp::~PairsUdp() {
  for (const auto &[n, l] : parNumero)
    coeur.OteLiaison(n);
}

LiaisonUdp &PairsUdp::De(const QHostAddress &adresse, quint16 port) {
  const QString cle = TexteAdresse(adresse, port);
  if (const auto it = parTexte.constFind(cle); it != parTexte.constEnd())
    return *parNumero.at(*it);
  if (int(parNumero.size()) >= Max) {
    const auto premier = parNumero.begin();
    parTexte.remove(TexteAdresse(premier->second->Cible().adresse, premier->second->Cible().port));
    coeur.OteLiaison(premier->first);
    coeur.Trace.Oublie(premier->first);
    parNumero.erase(premier);
  }
  // Une IPv4 vue par une socket double pile s'écrit sans son préfixe.
  bool v4 = false;
  const quint32 n4 = adresse.toIPv4Address(&v4);
  const std::uint64_t n = prochain++;
  auto l = std::make_unique<LiaisonUdp>(coeur, socket);
  l->Vise({v4 ? QHostAddress(n4) : adresse, port}, n);
  l->Refus = [this](QAbstractSocket::SocketError e, const QString &t) {
    if (Refus)
      Refus(e, t);
  };
  LiaisonUdp &r = *l;
  parTexte.insert(cle, n);
  parNumero.emplace(n, std::move(l));
  coeur.PoseLiaison(r);
  return r;
}

LiaisonUdp *PairsUdp::Trouve(std::uint64_t numero) {
  const auto it = parNumero.find(numero);
  return it == parNumero.end() ? nullptr : it->second.get();
}

// --- Liaison -------------------------------------------------------------------------

LiaisonUdp::LiaisonUdp(CoeurTerminal &c, QUdpSocket *s) : coeur(&c), socket(s) {}

void LiaisonUdp::Vise(const PairUdp &pair, std::uint64_t n) {
  cible = pair;
  numero = n;
}

QString LiaisonUdp::Empechement() const {
  if (!socket || socket->state() != QAbstractSocket::BoundState)
    return QStringLiteral("socket non ouverte");
  if (cible.adresse.isNull() || cible.port == 0)
    return QStringLiteral("pas de destination");
  return {};
}

bool LiaisonUdp::Libre() const { return socket && socket->state() == QAbstractSocket::BoundState; }

bool LiaisonUdp::Ecrit(const QByteArray &octets) {
  depart = -1;
  // Un datagramme part d'un coup ou pas du tout : pas de reste à suivre.
  if (socket->writeDatagram(octets, cible.adresse, cible.port) == octets.size()) {
    depart = coeur->Trace.MaintenantUs();
    return true;
  }
  if (Refus)
    Refus(socket->error(), socket->errorString());
  return true;
}

// --- Lecture -------------------------------------------------------------------------

namespace {
#ifdef Q_OS_LINUX
// Les avis ICMP que le système garde pour la socket (IP_RECVERR) : chacun est
// lu, sinon la socket reste signalée prête et la boucle tournerait à vide.
void VideAvis(QUdpSocket *socket, QList<ErreurUdp> &erreurs) {
  const int fd = int(socket->socketDescriptor());
  if (fd < 0)
    return;
  // Borné : un tour ne lit jamais plus que ce que la file tient d'ordinaire.
  for (int i = 0; i < 256; ++i) {
    char donnees[16];
    sockaddr_in vers{};
    alignas(cmsghdr) char controle[256];
    iovec iov{donnees, sizeof donnees};
    msghdr m{};
    m.msg_name = &vers;
    m.msg_namelen = sizeof vers;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = controle;
    m.msg_controllen = sizeof controle;
    if (::recvmsg(fd, &m, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
      return;
    for (cmsghdr *c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
      if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
        continue;
      sock_extended_err e;
      std::memcpy(&e, CMSG_DATA(c), sizeof e);
      ErreurUdp err;
      err.sorte = e.ee_errno == ECONNREFUSED ? QAbstractSocket::ConnectionRefusedError
                                             : QAbstractSocket::NetworkError;
      err.code = int(e.ee_errno);
      err.texte = QString::fromLocal8Bit(std::strerror(err.code));
      if (m.msg_namelen >= sizeof(sockaddr_in) && vers.sin_family == AF_INET)
        err.vers = {QHostAddress(ntohl(vers.sin_addr.s_addr)), ntohs(vers.sin_port)};
      erreurs.append(err);
    }
  }
}
#endif
} // namespace

LectureUdp LitDatagrammes(QUdpSocket *socket, int trancheMs) {
  LectureUdp l;
  // Un tampon à la taille du plus grand datagramme : aucun n'est tronqué.
  static thread_local QByteArray tampon(65536, Qt::Uninitialized);
  QElapsedTimer tranche;
  tranche.start();
  bool refusQt = false;
  ErreurUdp erreurQt;
  for (;;) {
    if (tranche.elapsed() >= trancheMs) {
      l.reste = true;
      break;
    }
    // Sans hasPendingDatagrams : son coup d'œil effacerait l'erreur que le
    // système garde pour la lecture suivante. Un datagramme vide se lit 0.
    QHostAddress de;
    quint16 port = 0;
    const qint64 n = socket->readDatagram(tampon.data(), tampon.size(), &de, &port);
    if (n >= 0) {
      l.datagrammes.append({QByteArray(tampon.constData(), n), {de, port}});
      continue;
    }
    const QAbstractSocket::SocketError e = socket->error();
    if (e == QAbstractSocket::TemporaryError)
      break; // plus rien à lire
    refusQt = true;
    erreurQt.sorte = e;
    erreurQt.texte = socket->errorString();
    // Un port injoignable est consommé par cette lecture : ce qui suit se lit
    // encore. Une autre erreur attend la prochaine annonce de la socket.
    if (e == QAbstractSocket::ConnectionRefusedError)
      continue;
    break;
  }
#ifdef Q_OS_LINUX
  VideAvis(socket, l.erreurs);
#endif
  // Les avis disent plus que Qt (le pair visé) ; sans eux, l'erreur de Qt.
  if (refusQt && l.erreurs.isEmpty())
    l.erreurs.append(erreurQt);
  return l;
}

int PrepareSocketUdp(QUdpSocket *socket, int taille) {
#ifdef Q_OS_LINUX
  const int oui = 1;
  ::setsockopt(int(socket->socketDescriptor()), IPPROTO_IP, IP_RECVERR, &oui, sizeof oui);
#endif
  socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, taille);
  return socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
}
