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
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QUdpSocket;

// Ce qu'un datagramme sur IPv4 porte au plus : 65 535 moins les en-têtes IP
// (20) et UDP (8).
constexpr qsizetype TailleDatagrammeMax = 65507;

// Une extrémité UDP.
struct PairUdp {
  QHostAddress adresse;
  quint16 port = 0;
};

class LiaisonUdp final : public Liaison {
public:
  LiaisonUdp(CoeurTerminal &coeur, QUdpSocket *socket);

  // Le pair de ses envois, et son numéro de liaison.
  void Vise(const PairUdp &pair, std::uint64_t numero);
  const PairUdp &Cible() const { return cible; }

  // Sans socket liée, ou sans destination (adresse nulle, port 0), rien ne part.
  QString Empechement() const override;
  bool Libre() const override;
  // Un datagramme, remis au système d'un coup ou refusé par lui (Refus le
  // dit alors).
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

// Les pairs d'une socket, chacun une liaison sous un numéro donné à sa
// première vue et jamais repris, posée dans le cœur : une réponse
// automatique va à l'expéditeur de sa demande, et la réponse d'un pair
// clôt l'échange ouvert vers lui. Bornée : des milliers d'expéditeurs (un
// balayage) ne font pas grandir la mémoire ; le plus ancien est alors oublié
// du cœur et de la trace.
class PairsUdp {
public:
  static constexpr int Max = 4096;
  PairsUdp(CoeurTerminal &coeur, QUdpSocket *socket);
  ~PairsUdp();
  PairsUdp(const PairsUdp &) = delete;
  PairsUdp &operator=(const PairsUdp &) = delete;

  // La liaison du pair. Valable jusqu'au prochain appel : il peut oublier
  // le plus ancien.
  LiaisonUdp &De(const QHostAddress &adresse, quint16 port);
  LiaisonUdp *Trouve(std::uint64_t numero);
  int Nombre() const { return int(parNumero.size()); }
  // Donné à chaque liaison.
  std::function<void(QAbstractSocket::SocketError, const QString &)> Refus;

private:
  CoeurTerminal &coeur;
  QUdpSocket *socket;
  QHash<QString, std::uint64_t> parTexte;
  std::map<std::uint64_t, std::unique_ptr<LiaisonUdp>> parNumero;
  std::uint64_t prochain = 1;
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
