#pragma once
// Le bout Linux des ports COM d'essai sous Wine (tests/peers/paire_ports.py,
// lancé par scripts/windows/test.sh) : une commande, une ligne de réponse,
// sur 127.0.0.1.
#include <QByteArray>
#include <QTcpSocket>

// Les ports du préfixe d'essai : COM5 (bout 0) et COM6 (bout 1) reliés au
// pair, aucun autre vers un périphérique.
class PairPorts {
public:
  // Le port TCP du pair est dans MARVESTO_PAIRE ; faux sans lui.
  static bool Present();
  bool Connecte();
  QByteArray Commande(const QByteArray &ligne);
  bool Ecrit(int bout, const QByteArray &octets);
  // Ce que le bout a reçu depuis la dernière fois.
  QByteArray Recu(int bout);

private:
  QTcpSocket s;
};

// Vrai sous Wine : quelques appels série y diffèrent de Windows.
bool SousWine();
