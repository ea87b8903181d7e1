#pragma once
// Une socket TCP vue par le cœur comme une liaison : le client en a une, le
// serveur une par client. Ce module lie Qt Network et aucun widget.
#include "CoeurTcp.h"
#include "Liaison.h"

#include <QPointer>
#include <cstdint>

class QHostAddress;
class QTcpSocket;

// "127.0.0.1:5000" ; une IPv4 vue par une socket double pile sans son
// préfixe ::ffff:, une IPv6 entre crochets.
QString TexteAdresse(const QHostAddress &adresse, quint16 port);

// Le pair d'une socket et son port (TexteAdresse) : deux clients d'une même
// machine se distinguent. Vide quand la socket n'a plus de pair.
QString AdressePair(const QTcpSocket *socket);

class LiaisonTcp final : public Liaison {
public:
  LiaisonTcp(CoeurTerminal &coeur, QTcpSocket *socket, std::uint64_t numero = 0);

  QString Empechement() const override;
  // Connectée, et tout ce qui a été écrit est parti.
  bool Libre() const override;
  bool Ecrit(const QByteArray &octets) override;
  std::int64_t Depart() const override { return depart; }
  std::uint64_t Numero() const override { return numero; }

  // À chaque bytesWritten de la socket : vrai quand un envoi qui n'était
  // pas parti d'un coup l'est enfin (la socket redit alors qu'elle est prête).
  bool OctetsEcrits();
  // Une partie de l'envoi attend encore la socket.
  bool EnAttente() const { return suivi.EnAttente(); }
  // Une nouvelle connexion : ce qui attendait l'ancienne est oublié.
  void Oublie();

private:
  CoeurTerminal *coeur;
  QPointer<QTcpSocket> socket;
  std::uint64_t numero;
  std::int64_t depart = -1;
  SuiviEnvoi suivi;
};
