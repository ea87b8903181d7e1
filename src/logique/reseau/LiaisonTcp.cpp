#include "LiaisonTcp.h"

#include <QTcpSocket>

LiaisonTcp::LiaisonTcp(CoeurTerminal &c, QTcpSocket *s, std::uint64_t n)
    : coeur(&c), socket(s), numero(n) {}

QString LiaisonTcp::Empechement() const {
  // Sans connexion la socket n'envoie rien et ne dit rien.
  if (!socket || socket->state() != QAbstractSocket::ConnectedState)
    return QStringLiteral("pas de connexion");
  return {};
}

bool LiaisonTcp::Libre() const {
  return socket && socket->state() == QAbstractSocket::ConnectedState &&
         socket->bytesToWrite() == 0;
}

bool LiaisonTcp::Ecrit(const QByteArray &octets) {
  // La socket garde ce qu'elle ne prend pas tout de suite et l'envoie en entier.
  socket->write(octets);
  depart = coeur->Trace.MaintenantUs();
  return true;
}

bool LiaisonTcp::OctetsEcrits() { return socket && suivi.Ecrit(socket->bytesToWrite()); }

void LiaisonTcp::Oublie() {
  suivi.Oublie();
  depart = -1;
}
