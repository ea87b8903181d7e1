/*
 * Sends one small request by UDP broadcast, by UDP to listed addresses or over a TCP connection,
 * and collects the decoded answers until a listening delay runs out. Lance resets the state and
 * opens the sockets; EnvoieSuite then paces the direct sends with one timer and starts the other,
 * which leads to Fin. Answers read by LitUdp and LitTcp both pass through Garde, which decodes
 * them, and Ajoute, which filters, bounds and announces them. Subscribers may stop or relaunch the
 * search from inside a signal, so the readers check their socket again after handing over an
 * answer.
 */
#include "RechercheEnip.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <utility>

QByteArray DemandeListIdentity() {
  // commande 0x0063, longueur 0, session, statut, contexte et options à zéro
  QByteArray d(24, '\0');
  // The low byte goes first: 0x63 at offset 0 and the zero already at offset 1 make 0x0063.
  d[0] = char(0x63);
  return d;
}

namespace {

// Quatre nombres décimaux de 0 à 255 : QHostAddress prendrait aussi "10.1"
// ou de l'octal, et l'utilisateur ne joindrait pas ce qu'il croit.
std::optional<quint32> LitIpv4(const QString &texte) {
  static const QRegularExpression forme(
      QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
  const QRegularExpressionMatch m = forme.match(texte);
  if (!m.hasMatch())
    return std::nullopt;
  quint32 a = 0;
  for (int i = 1; i <= 4; ++i) {
    // At most three digits get here, so the conversion cannot overflow. It is decimal even with
    // leading zeros: "010" gives 10, not 8.
    const int n = m.captured(i).toInt();
    if (n > 255)
      return std::nullopt;
    a = (a << 8) | quint32(n);
  }
  return a;
}

QString TexteIpv4(quint32 a) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(a >> 24)
      .arg((a >> 16) & 0xFF)
      .arg((a >> 8) & 0xFF)
      .arg(a & 0xFF);
}

constexpr qint64 EnTeteEnip = 24;
// Header plus the largest length a 16-bit field can hold, 65559 bytes in all.
constexpr qint64 TrameTcpMax = EnTeteEnip + 0xFFFF;
// Datagrammes lus par passage : un déluge ne fige pas la boucle.
constexpr int DatagrammesParTour = 256;

} // namespace

// Each of the three forms is reduced to inclusive bounds debut and fin, so the checks on forbidden
// addresses and on the count are shared. erreur is written only when nothing is returned.
std::optional<QList<quint32>> LitCibles(const QString &texte, QString &erreur) {
  const QString t = texte.trimmed();
  const QString forme = QStringLiteral("« %1 » n'est ni une adresse IPv4 (192.168.1.10), ni une "
                                       "plage (192.168.1.1-254), ni un réseau (192.168.1.0/24)")
                            .arg(t);
  quint64 debut = 0;
  quint64 fin = 0;
  const qsizetype tiret = t.indexOf(QLatin1Char('-'));
  const qsizetype barre = t.indexOf(QLatin1Char('/'));
  if (tiret >= 0) {
    const std::optional<quint32> a = LitIpv4(t.left(tiret).trimmed());
    const QString suite = t.mid(tiret + 1).trimmed();
    std::optional<quint32> b = LitIpv4(suite);
    if (a && !b && QRegularExpression(QStringLiteral("^\\d{1,3}$")).match(suite).hasMatch() &&
        suite.toInt() <= 255)
      b = (*a & 0xFFFFFF00u) | quint32(suite.toInt());
    if (!a || !b) {
      erreur = forme;
      return std::nullopt;
    }
    if (*b < *a) {
      erreur = QStringLiteral("la plage « %1 » va à l'envers").arg(t);
      return std::nullopt;
    }
    debut = *a;
    fin = *b;
  } else if (barre >= 0) {
    const std::optional<quint32> a = LitIpv4(t.left(barre).trimmed());
    bool ok = false;
    const int n = t.mid(barre + 1).trimmed().toInt(&ok);
    if (!a || !ok || n < 0 || n > 32) {
      erreur = forme;
      return std::nullopt;
    }
    const quint64 taille = quint64(1) << (32 - n);
    debut = *a & ~quint32(taille - 1);
    fin = debut + taille - 1;
    // ni l'adresse du réseau ni sa diffusion : on n'y joint personne
    if (n <= 30) {
      ++debut;
      --fin;
    }
  } else {
    const std::optional<quint32> a = LitIpv4(t);
    if (!a) {
      erreur = forme;
      return std::nullopt;
    }
    debut = fin = *a;
  }
  if (debut < 0x01000000u || fin >= 0xE0000000u) {
    erreur = QStringLiteral("« %1 » nomme une diffusion, une multidiffusion ou le réseau 0 : pour "
                            "diffuser, cochez une interface")
                 .arg(t);
    return std::nullopt;
  }
  const quint64 nombre = fin - debut + 1;
  // Checked before anything is reserved: a /22 passes with 1022 addresses, a /21 is refused with
  // 2046.
  if (nombre > quint64(CiblesMax)) {
    erreur = QStringLiteral("« %1 » fait %2 adresses : %3 au plus à la fois")
                 .arg(t)
                 .arg(nombre)
                 .arg(CiblesMax);
    return std::nullopt;
  }
  QList<quint32> cibles;
  cibles.reserve(qsizetype(nombre));
  for (quint64 a = debut; a <= fin; ++a)
    cibles.append(quint32(a));
  return cibles;
}

// Gives one entry per IPv4 address, not per interface: an interface with two addresses appears
// twice under the same name.
QList<InterfaceDiffusion> InterfacesDiffusion() {
  QList<InterfaceDiffusion> liste;
  for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
    const auto f = i.flags();
    if (!f.testFlag(QNetworkInterface::IsUp) || !f.testFlag(QNetworkInterface::CanBroadcast) ||
        f.testFlag(QNetworkInterface::IsLoopBack))
      continue;
    for (const QNetworkAddressEntry &e : i.addressEntries())
      if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.broadcast().isNull())
        liste.append({i.humanReadableName(), e.ip(), e.broadcast()});
  }
  return liste;
}

RechercheEnip::RechercheEnip(QObject *parent) : QObject(parent) {
  envois = new QTimer(this);
  // With EnvoisParTour at 32, this caps direct sends at about 3200 per second; 1024 targets take
  // 32 turns.
  envois->setInterval(10);
  connect(envois, &QTimer::timeout, this, &RechercheEnip::EnvoieSuite);
  ecoute = new QTimer(this);
  ecoute->setSingleShot(true);
  connect(ecoute, &QTimer::timeout, this, &RechercheEnip::Fin);
}

// The sockets are children, deleted by the QObject destructor once this class's own members are
// gone. A handler still connected at that point would touch destroyed members.
RechercheEnip::~RechercheEnip() {
  // plus aucun signal des sockets vers une recherche qui meurt
  if (udp)
    udp->disconnect(this);
  if (tcp)
    tcp->disconnect(this);
}

bool RechercheEnip::Lance(const DemandeRecherche &d) {
  // Must come before the resets: it detaches the old sockets, so none of their signals can add to
  // the new search.
  Arrete();
  reponses.clear();
  vues.clear();
  octetsGardes = 0;
  ignorees = 0;
  erreur.clear();
  tamponTcp.clear();
  demande = d;
  demande.ecouteMs = std::clamp(d.ecouteMs, EcouteMinMs, EcouteMaxMs);
  prochaine = 0;
  // Une adresse de la plage qui est la diffusion d'une interface d'ici
  // diffuserait sans que l'utilisateur ait coché l'interface.
  const QList<InterfaceDiffusion> ici = InterfacesDiffusion();
  QList<quint32> gardees;
  QStringList ecartees;
  for (quint32 c : std::as_const(demande.cibles)) {
    const auto it = std::find_if(ici.cbegin(), ici.cend(), [c](const InterfaceDiffusion &i) {
      return i.diffusion.toIPv4Address() == c;
    });
    if (it == ici.cend())
      gardees.append(c);
    else
      ecartees.append(QStringLiteral("%1 est la diffusion de %2").arg(TexteIpv4(c), it->nom));
  }
  demande.cibles = gardees;
  // Tested after the filtering, so a request whose only target was a local broadcast address fails
  // with that reason.
  if (demande.diffusions.isEmpty() && demande.cibles.isEmpty() && !demande.tcp) {
    erreur = ecartees.isEmpty() ? QStringLiteral("rien à interroger : cochez une interface ou "
                                                 "tapez une adresse")
                                : ecartees.join(QStringLiteral(", ")) +
                                      QStringLiteral(" : cochez l'interface pour diffuser");
    return false;
  }
  // A TCP-only search leaves udp null, and LitTcp relies on that to finish as soon as the answer
  // is in.
  if (!demande.diffusions.isEmpty() || !demande.cibles.isEmpty()) {
    udp = new QUdpSocket(this);
    udp->setProxy(QNetworkProxy::NoProxy);
    // Port 0 lets the system pick a free local port. The socket stays unconnected, so answers from
    // any address reach it, as a broadcast requires.
    if (!udp->bind(QHostAddress::AnyIPv4, 0)) {
      erreur = QStringLiteral("la socket UDP ne s'ouvre pas : %1").arg(udp->errorString());
      delete udp;
      udp = nullptr;
      return false;
    }
    connect(udp, &QUdpSocket::readyRead, this, &RechercheEnip::LitUdp);
  }
  // Above this point a failure makes Lance return false; below it, failures go out through
  // Incident and the search goes on.
  enCours = true;
  for (const QString &e : std::as_const(ecartees))
    emit Incident(e + QStringLiteral(" : cochez l'interface pour diffuser"));
  const QByteArray requete = DemandeListIdentity();
  for (const QHostAddress &a : std::as_const(demande.diffusions))
    if (udp->writeDatagram(requete, a, demande.port) < 0)
      emit Incident(QStringLiteral("diffusion vers %1 : %2").arg(a.toString(), udp->errorString()));
  if (demande.tcp) {
    tcp = new QTcpSocket(this);
    tcp->setProxy(QNetworkProxy::NoProxy);
    tcp->setReadBufferSize(TrameTcpMax);
    connect(tcp, &QTcpSocket::connected, this, [this] { tcp->write(DemandeListIdentity()); });
    connect(tcp, &QTcpSocket::readyRead, this, &RechercheEnip::LitTcp);
    connect(tcp, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
      // la fin par le pair est vue par disconnected
      if (e != QAbstractSocket::RemoteHostClosedError)
        emit Incident(
            QStringLiteral("TCP vers %1 : %2").arg(demande.tcp->toString(), tcp->errorString()));
    });
    // The buffer is emptied by the exchange before Garde runs, so the same bytes cannot be handed
    // over twice.
    connect(tcp, &QTcpSocket::disconnected, this, [this] {
      // une réponse coupée avant sa fin est gardée telle quelle
      if (!tamponTcp.isEmpty())
        Garde(tcp->peerAddress(), tcp->peerPort(), true, std::exchange(tamponTcp, {}));
    });
    tcp->connectToHost(*demande.tcp, demande.port);
  }
  // With direct targets, the listening delay is started by EnvoieSuite after the last send
  // instead.
  if (demande.cibles.isEmpty())
    ecoute->start(demande.ecouteMs);
  else
    envois->start();
  EnvoieSuite();
  return true;
}

// Can run inside a signal from one of these sockets, hence deleteLater rather than delete.
// Disconnecting comes before abort, which would otherwise fire the disconnected handler and store
// a partial frame. Answers already kept stay readable, and Finie is not emitted.
void RechercheEnip::Arrete() {
  envois->stop();
  ecoute->stop();
  if (udp) {
    udp->disconnect(this);
    udp->deleteLater();
    udp = nullptr;
  }
  if (tcp) {
    tcp->disconnect(this);
    tcp->abort();
    tcp->deleteLater();
    tcp = nullptr;
  }
  enCours = false;
}

void RechercheEnip::EnvoieSuite() {
  if (!udp || prochaine >= demande.cibles.size())
    return;
  const QByteArray requete = DemandeListIdentity();
  const qsizetype fin = std::min(demande.cibles.size(), prochaine + EnvoisParTour);
  // prochaine moves on after a success or a reported failure, but not on the early return for a
  // full queue, so the next timer turn retries that address.
  for (; prochaine < fin; ++prochaine) {
    const QHostAddress a(demande.cibles[prochaine]);
    if (udp->writeDatagram(requete, a, demande.port) >= 0)
      continue;
    // file du système pleine : la même adresse au tour suivant
    if (udp->error() == QAbstractSocket::TemporaryError)
      return;
    emit Incident(QStringLiteral("envoi vers %1 : %2").arg(a.toString(), udp->errorString()));
  }
  if (prochaine >= demande.cibles.size()) {
    envois->stop();
    // l'écoute compte depuis le dernier envoi
    ecoute->start(demande.ecouteMs);
  }
}

void RechercheEnip::LitUdp() {
  // udp is tested at each pass because Garde may signal a subscriber that stops the search and
  // sets it to null.
  for (int n = 0; udp && n < DatagrammesParTour; ++n) {
    if (!udp->hasPendingDatagrams())
      return;
    const QNetworkDatagram d = udp->receiveDatagram();
    if (d.isValid())
      Garde(d.senderAddress(), quint16(d.senderPort()), false, d.data());
  }
  // le reste au prochain tour, après les autres événements
  QTimer::singleShot(0, this, [this] {
    // The search may have been stopped or relaunched since the call was queued. If this object is
    // destroyed first, Qt drops the call.
    if (udp && udp->hasPendingDatagrams())
      LitUdp();
  });
}

void RechercheEnip::LitTcp() {
  // TCP may deliver the frame in pieces, so bytes pile up here until the announced length is
  // reached.
  tamponTcp += tcp->read(TrameTcpMax - tamponTcp.size());
  if (tamponTcp.size() < EnTeteEnip)
    return;
  // Low byte first: 0x90 0x01 gives 400, so a frame of 424 bytes. Without the quint8 casts, a
  // signed char would turn 0x90 negative.
  const qint64 longueur = quint8(tamponTcp[2]) | (quint8(tamponTcp[3]) << 8);
  if (tamponTcp.size() < EnTeteEnip + longueur)
    return;
  const QByteArray trame = tamponTcp.left(EnTeteEnip + longueur);
  tamponTcp.clear();
  QTcpSocket *const socket = tcp;
  Garde(tcp->peerAddress(), tcp->peerPort(), true, trame);
  // un abonné a pu relancer la recherche depuis le signal : la socket n'est
  // plus la nôtre, la nouvelle recherche suit son cours
  if (tcp != socket)
    return;
  // tcp stays set but unconnected, so Fin reports no missing answer; Arrete releases it.
  tcp->disconnect(this);
  tcp->abort();
  // TCP seul : la réponse est là, inutile d'écouter plus
  if (!udp)
    Fin();
}

void RechercheEnip::Garde(const QHostAddress &source, quint16 port, bool parTcp,
                          const QByteArray &octets) {
  if (!enCours)
    return;
  ReponseEnip r;
  r.source = source;
  r.portSource = port;
  r.parTcp = parTcp;
  // The full size is kept even when the bytes are cut: an unreadable 600-byte answer stores 512
  // bytes and 600 here.
  r.tailleRecue = octets.size();
  const std::optional<QList<IdentiteEthernetIP>> ids = LitListIdentity(octets);
  // A decoded but empty list is handled like an unreadable answer.
  if (ids && !ids->isEmpty()) {
    for (const IdentiteEthernetIP &id : *ids) {
      // The key below leaves out port and transport, so a device answering both by UDP and TCP is
      // kept once, while two serial numbers behind one address are both kept.
      r.identite = id;
      // une identité coûte sa structure et son nom
      Ajoute(QStringLiteral("%1/%2").arg(source.toString()).arg(id.numeroSerie),
             64 + id.nomProduit.size(), r);
    }
    return;
  }
  // Illisible : gardée avec ses premiers octets, une fois par contenu.
  r.octets = octets.left(OctetsGardesMax);
  // Size and hash cover all the bytes received, so long answers that differ only past the kept
  // part normally stay distinct.
  Ajoute(QStringLiteral("%1/%2/%3").arg(source.toString()).arg(octets.size()).arg(qHash(octets)),
         r.octets.size(), r);
}

void RechercheEnip::Ajoute(const QString &cle, qsizetype cout, const ReponseEnip &r) {
  // Duplicates leave before the bounds are checked and do not count as ignored. A refused answer
  // is not recorded in vues, so it counts again each time it returns.
  if (vues.contains(cle))
    return;
  if (reponses.size() >= ReponsesMax || octetsGardes + cout > OctetsTotalMax) {
    ++ignorees;
    return;
  }
  vues.insert(cle);
  octetsGardes += cout;
  reponses.append(r);
  // Emitted last, once the rank is valid in Reponses() and no member is touched afterwards, as a
  // subscriber may relaunch the search here.
  emit NouvelleReponse(int(reponses.size() - 1));
}

void RechercheEnip::Fin() {
  if (!enCours)
    return;
  // Must precede Arrete, which sets tcp to null. A connection already refused or closed is
  // unconnected and raises nothing more.
  if (tcp && tcp->state() != QAbstractSocket::UnconnectedState)
    emit Incident(QStringLiteral("TCP vers %1 : pas de réponse en %2 ms")
                      .arg(demande.tcp->toString())
                      .arg(demande.ecouteMs));
  Arrete();
  emit Finie();
}
