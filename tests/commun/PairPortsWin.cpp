/*
 * Talks to a peer over a local TCP socket in a text protocol, one command line for one reply line,
 * with data bytes written in hexadecimal. Connecte must succeed first; Ecrit and Recu both go
 * through Commande.
 */
#include "PairPortsWin.h"

#include <QElapsedTimer>

#include <windows.h>

bool PairPorts::Present() { return qEnvironmentVariableIsSet("MARVESTO_PAIRE"); }

bool PairPorts::Connecte() {
  const int port = qEnvironmentVariableIntValue("MARVESTO_PAIRE");
  if (port <= 0)
    return false;
  s.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
  return s.waitForConnected(5000);
}

// Blocks until the reply; with no full line after about 5 seconds it returns what has arrived,
// possibly nothing.
QByteArray PairPorts::Commande(const QByteArray &ligne) {
  s.write(ligne + '\n');
  s.waitForBytesWritten(5000);
  QElapsedTimer montre;
  montre.start();
  while (!s.canReadLine() && montre.elapsed() < 5000)
    s.waitForReadyRead(100);
  return s.readLine().trimmed();
}

bool PairPorts::Ecrit(int bout, const QByteArray &octets) {
  return Commande("E " + QByteArray::number(bout) + ' ' + octets.toHex()) == "OK";
}

QByteArray PairPorts::Recu(int bout) {
  const QByteArray r = Commande("L " + QByteArray::number(bout));
  return r == "-" ? QByteArray() : QByteArray::fromHex(r);
}

bool SousWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
