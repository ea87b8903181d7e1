#include "LiaisonTcp.h"

#include <QHostAddress>
#include <QTcpSocket>

QString TexteAdresse(const QHostAddress &a, quint16 port) {
  bool v4 = false;
  const quint32 n = a.toIPv4Address(&v4);
  const QString hote =
      v4 ? QHostAddress(n).toString() : QLatin1Char('[') + a.toString() + QLatin1Char(']');
  return hote + QLatin1Char(':') + QString::number(port);
}

QString AdressePair(const QTcpSocket *socket) {
  const QHostAddress a = socket->peerAddress();
  if (a.isNull())
    return {};
  return TexteAdresse(a, socket->peerPort());
}

LiaisonTcp::LiaisonTcp(CoeurTerminal &c, QTcpSocket *s, std::uint64_t n)
    : coeur(&c), socket(s), numero(n) {}

QString LiaisonTcp::Empechement() const {
  // Sans connexion la socket n'envoie rien et ne dit rien.
  if (!socket || socket->state() != QAbstractSocket::ConnectedState)
    return TexteTerminal::PasDeConnexion;
  return {};
}

bool LiaisonTcp::Libre() const {
  return socket && socket->state() == QAbstractSocket::ConnectedState &&
         socket->bytesToWrite() == 0;
}

bool LiaisonTcp::Ecrit(const QByteArray &octets) {
  depart = -1;
  // write() ne fait que garder les octets : ils ne partiraient qu'au tour de
  // boucle suivant, après le dessin de la trace. flush() les remet au
  // système tout de suite, sans attendre ; ce qu'il ne prend pas part avec
  // les bytesWritten suivants, et le départ est alors le dernier d'entre eux.
  socket->write(octets);
  socket->flush();
  if (socket->bytesToWrite() == 0)
    depart = coeur->Trace.MaintenantUs();
  return true;
}

bool LiaisonTcp::OctetsEcrits() {
  if (!socket)
    return false;
  const qint64 reste = socket->bytesToWrite();
  if (reste == 0 && depart < 0) {
    depart = coeur->Trace.MaintenantUs();
    coeur->SuitDepart(*this);
  }
  return suivi.Ecrit(reste);
}

void LiaisonTcp::Oublie() {
  suivi.Oublie();
  depart = -1;
}
