#pragma once
// Fenêtre terminal serveur TCP : écoute un port sur toutes les adresses
// locales, sert un nombre quelconque de clients, envoie au client choisi.
#include "CHILDWINIPCLIENT.h"
#include "Reseau.h"

#include <QAbstractSocket>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QTcpServer;

// Appel système qu'une écoute manquée désigne dans la boîte d'erreur.
QString ApiEcoute(QAbstractSocket::SocketError erreur);
// "Erreur socket : <texte du système> (<errno>), avec l'API '<appel>'"
QString TexteErreurEcoute(int code, const QString &api);

class TMDIChildIPServeur : public TFenetreIp {
  Q_OBJECT
public:
  explicit TMDIChildIPServeur(QWidget *parent = nullptr);
  ~TMDIChildIPServeur() override;

  QLabel *Label1 = nullptr;
  QComboBox *Liste = nullptr;
  QTcpServer *Serveur = nullptr;
  QTimer *Evenements = nullptr; // trace les événements en attente, par tranches
  QTimer *Reprise = nullptr;    // reprend l'acceptation suspendue par une erreur

  bool ListeChangee = false;

  // Une connexion tenue par le serveur ; l'adresse est gardée dès l'arrivée,
  // pour être lue encore pendant la déconnexion.
  struct Connexion {
    QTcpSocket *Socket = nullptr;
    QString Adresse;
    quint64 Numero = 0; // identifie l'entrée de Liste qui la désigne
    // La socket, vue du cœur, sous le même numéro ; à part, le cœur la
    // retrouve à la même adresse quand la liste bouge.
    std::shared_ptr<LiaisonTcp> Envoi;
    // Arrivée des derniers octets pas encore lus (horloge de l'échange) : la
    // lecture se fait un peu plus tard, par tranches.
    std::int64_t Arrivee = -1;
  };
  // Dans l'ordre d'arrivée, comme la liste du serveur.
  QList<Connexion> Connexions;

  void btnEcrireClick() override;
  void AppliqueReglages() override;
  void ChargeReglages() override;
  void RemplitListe();

  void ServeurListen();
  void ServeurAccept(QTcpSocket *Socket);
  void ServeurClientConnect(QTcpSocket *Socket);
  void ServeurClientDisconnect(QTcpSocket *Socket);
  void ServeurClientRead(QTcpSocket *Socket);
  void ServeurClientWrite(QTcpSocket *Socket);
  void ServeurClientError(QTcpSocket *Socket, int &code);
  void ServeurAcceptError(QAbstractSocket::SocketError erreur);
  // Une fois par épisode et par cause.
  void TraceErreurAcceptation(int code);

  // Ce qui a été écrit au client choisi est parti (sans client, l'envoi
  // montre sa boîte, qui arrête la répétition).
  bool EnvoiLibre() const override;

protected:
  void OuvreLien() override;
  void PasEnMarche() override;
  QVariantMap Carte() const override;
  void PoseCarte(const QVariantMap &reglages) override;
  QString TitreOuvert() const override;

private:
  // Le titre dit si le port est écouté.
  void Titre();
  void Ecoute();
  void FermeServeur();
  void NouvellesConnexions();
  void OctetsEcrits(QTcpSocket *Socket);
  void ErreurQt(QTcpSocket *Socket, QAbstractSocket::SocketError erreur);
  Connexion *Trouve(const QTcpSocket *Socket);
  QString AdresseDe(const QTcpSocket *Socket);
  void Planifie(std::function<void()> evenement);
  void TraiteEvenements();
  void ReprendAcceptation();
  RepriseAcceptation Acceptation;
  bool AccepteCeTour = false; // un client vient d'être accepté, dans ce tour de boucle
  quint64 ProchainNumero = 1;
  // Événements des connexions qui restent à tracer, dans leur ordre.
  QList<std::function<void()>> EnAttente;
  // Connexions dont une lecture est déjà en attente.
  QList<const QTcpSocket *> LecturesEnAttente;
};
