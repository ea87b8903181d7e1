#pragma once
// Recherche des équipements EtherNet/IP : ListIdentity par UDP (diffusion
// sur des interfaces choisies, ou une adresse, ou une plage) ou par TCP vers
// une adresse. Tout avance par minuteries et signaux, rien n'attend.
#include "Decodage.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>

class QTcpSocket;
class QTimer;
class QUdpSocket;

// Le port de l'encapsulation, UDP comme TCP.
constexpr quint16 PortEnip = 44818;
// Au-delà, une plage balaierait un réseau entier à l'aveugle.
constexpr int CiblesMax = 1024;

// La demande ListIdentity : l'en-tête seul, session 0.
QByteArray DemandeListIdentity();

// "10.0.0.5", "10.0.0.1-254", "10.0.0.1-10.0.1.20" ou "10.0.0.0/24" (sans
// l'adresse du réseau ni celle de diffusion) ; rien et la raison si le texte
// ne se lit pas, nomme une diffusion ou une multidiffusion, ou plus de
// CiblesMax adresses.
std::optional<QList<quint32>> LitCibles(const QString &texte, QString &erreur);

// Une interface d'où diffuser : IPv4, en marche, qui sait diffuser.
struct InterfaceDiffusion {
  QString nom;
  QHostAddress adresse;
  QHostAddress diffusion;
};
QList<InterfaceDiffusion> InterfacesDiffusion();

// Une réponse gardée : une identité lue, ou des octets qui ne se lisent pas.
struct ReponseEnip {
  QHostAddress source;
  quint16 portSource = 0;
  bool parTcp = false;
  std::optional<IdentiteEthernetIP> identite;
  QByteArray octets; // bornés à OctetsGardesMax quand illisibles
  qsizetype tailleRecue = 0;
};

struct DemandeRecherche {
  QList<QHostAddress> diffusions; // adresses de diffusion des interfaces
  QList<quint32> cibles;          // envois directs
  std::optional<QHostAddress> tcp;
  quint16 port = PortEnip; // autre que 44818 pour les essais seulement
  int ecouteMs = 3000;
};

class RechercheEnip : public QObject {
  Q_OBJECT
public:
  // Bornes de ce qu'une recherche garde : une réponse de plus est comptée,
  // jamais gardée.
  static constexpr int ReponsesMax = 1000;
  static constexpr qsizetype OctetsGardesMax = 512;
  static constexpr qsizetype OctetsTotalMax = 256 * 1024;
  static constexpr int EcouteMinMs = 100;
  static constexpr int EcouteMaxMs = 60000;
  // Envois directs par tour de minuterie : une plage ne noie pas le réseau.
  static constexpr int EnvoisParTour = 32;

  explicit RechercheEnip(QObject *parent = nullptr);
  ~RechercheEnip() override;

  // Oublie la recherche précédente et part ; faux et Erreur() si rien ne
  // peut partir (socket refusée, demande vide).
  bool Lance(const DemandeRecherche &demande);
  void Arrete();
  bool EnCours() const { return enCours; }

  const QList<ReponseEnip> &Reponses() const { return reponses; }
  int Ignorees() const { return ignorees; }
  QString Erreur() const { return erreur; }

signals:
  void NouvelleReponse(int rang);
  // Un envoi ou la connexion TCP a échoué ; la recherche continue.
  void Incident(const QString &texte);
  void Finie();

private:
  void EnvoieSuite();
  void LitUdp();
  void LitTcp();
  void Garde(const QHostAddress &source, quint16 port, bool tcp, const QByteArray &octets);
  // Gardée si sa clé est nouvelle et qu'elle tient dans les bornes.
  void Ajoute(const QString &cle, qsizetype cout, const ReponseEnip &r);
  void Fin();

  QUdpSocket *udp = nullptr;
  QTcpSocket *tcp = nullptr;
  QTimer *envois = nullptr;
  QTimer *ecoute = nullptr;
  DemandeRecherche demande;
  qsizetype prochaine = 0; // rang de la prochaine cible directe
  QByteArray tamponTcp;
  QList<ReponseEnip> reponses;
  QSet<QString> vues; // adresse et numéro de série, ou octets illisibles
  qsizetype octetsGardes = 0;
  int ignorees = 0;
  bool enCours = false;
  QString erreur;
};
