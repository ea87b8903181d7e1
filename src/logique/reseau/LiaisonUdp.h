#pragma once
// Une socket UDP vue par le cœur comme une liaison : chaque datagramme part
// vers un pair (adresse, port), et chaque pair vu porte un numéro de liaison,
// le même à l'aller et au retour, pour que le cœur lie une réponse à sa
// demande. Qt Network, aucun widget.
#include "CoeurTerminal.h"
#include "Liaison.h"
#include "LiaisonTcp.h"

#include <QAbstractSocket>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <cstdint>
#include <functional>

class QUdpSocket;

// Ce qu'un datagramme sur IPv4 porte au plus : 65 535 moins les en-têtes IP
// (20) et UDP (8).
constexpr qsizetype TailleDatagrammeMax = 65507;

// Une extrémité UDP.
struct PairUdp {
  QHostAddress adresse;
  quint16 port = 0;
};

// Les pairs d'une socket, chacun sous un numéro donné à sa première vue et
// jamais repris. Bornée : des milliers d'expéditeurs (un balayage) ne font
// pas grandir la mémoire ; le plus ancien est alors oublié.
class PairsUdp {
public:
  static constexpr int Max = 4096;
  // Le numéro du pair, jamais 0 ; oublie reçoit celui qu'il a fallu oublier
  // pour lui faire place (0 : aucun).
  std::uint64_t Numero(const QHostAddress &adresse, quint16 port, std::uint64_t *oublie = nullptr);
  const PairUdp *Trouve(std::uint64_t numero) const;
  int Nombre() const { return int(parNumero.size()); }

private:
  QHash<QString, std::uint64_t> parTexte;
  QMap<std::uint64_t, PairUdp> parNumero;
  std::uint64_t prochain = 1;
};

class LiaisonUdp final : public Liaison {
public:
  LiaisonUdp(CoeurTerminal &coeur, QUdpSocket *socket);

  // Le pair du prochain envoi, et son numéro (PairsUdp).
  void Vise(const PairUdp &pair, std::uint64_t numero);
  const PairUdp &Cible() const { return cible; }

  // Sans socket liée, ou sans destination (adresse nulle, port 0), rien ne part.
  QString Empechement() const override;
  bool Libre() const override;
  // Un datagramme, remis au système d'un coup ou refusé par lui (l'erreur
  // de la socket le dit alors).
  bool Ecrit(const QByteArray &octets) override;
  std::int64_t Depart() const override { return depart; }
  std::uint64_t Numero() const override { return numero; }
  qsizetype TailleMax() const override { return TailleDatagrammeMax; }

  // Le système a refusé le datagramme : la fenêtre le dit.
  std::function<void(QAbstractSocket::SocketError, const QString &)> Refus;

private:
  CoeurTerminal *coeur;
  QPointer<QUdpSocket> socket;
  PairUdp cible;
  std::uint64_t numero = 0;
  std::int64_t depart = -1;
};

// Ce que la socket a lu d'un tour.
struct DatagrammeLu {
  QByteArray octets;
  PairUdp de;
};

// Une erreur de la socket à la lecture : celle de Qt, ou, sous Linux, un
// avis ICMP (port injoignable...) avec le code du système et le pair visé
// par le datagramme qui l'a causé.
struct ErreurUdp {
  QAbstractSocket::SocketError sorte = QAbstractSocket::UnknownSocketError;
  int code = 0; // errno quand le système l'a dit ; 0 sinon
  QString texte;
  PairUdp vers; // adresse nulle quand on ne le sait pas
};

// Ce qu'a rendu une lecture, dans l'ordre : les datagrammes, puis les erreurs.
struct LectureUdp {
  QList<DatagrammeLu> datagrammes;
  QList<ErreurUdp> erreurs;
  bool reste = false; // arrêtée avant la fin : une autre lecture suit, au tour suivant
};

// Lit les datagrammes en attente, sans attendre, jusqu'à ce qu'il n'y en ait
// plus, jusqu'à une erreur ou au bout de trancheMs. Chaque datagramme est
// copié à sa taille : un tampon de 64 Kio par datagramme ne reste jamais dans
// la trace.
LectureUdp LitDatagrammes(QUdpSocket *socket, int trancheMs);

// La socket liée : le système garde les erreurs ICMP (port injoignable) pour
// la lecture suivante, même sans connexion, et sa mémoire de réception est
// demandée à taille octets. Rend la taille que le système a donnée.
int PrepareSocketUdp(QUdpSocket *socket, int taille);
