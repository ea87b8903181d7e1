#pragma once
// Fenêtre terminal client TCP : une connexion vers une adresse IPv4 et un
// port, menée par les événements de sa socket et par sa minuterie.
#include "CoeurTcp.h"
#include "FenetreTerminal.h"
#include "LiaisonTcp.h"
#include "USelIp.h"
#include "VueTrace.h"

#include <QAbstractSocket>
#include <QNetworkProxy>
#include <QWidget>

#include <memory>

class QFrame;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTcpSocket;
class QToolButton;

// Code d'erreur système (errno) d'une erreur de socket Qt ; jamais 0. Qt ne
// garde pas errno : on le retrouve par la sorte d'erreur et, pour les erreurs
// réseau qui en regroupent plusieurs, par le texte de Qt.
int CodeErreurSocket(QAbstractSocket::SocketError erreur, const QString &texte);

// Une socket des fenêtres TCP : un terminal de banc joint l'équipement
// lui-même, jamais un mandataire.
template <class Socket> Socket *SocketDirecte(QObject *parent, const char *nom) {
  auto *s = new Socket(parent);
  s->setObjectName(QLatin1String(nom));
  s->setProxy(QNetworkProxy::NoProxy);
  return s;
}

// Octets qu'une socket garde au plus avant que la fenêtre ne les lise : une
// entrée de trace par lecture, et la trace coûte d'autant plus que sa ligne
// est longue. Environ un segment Ethernet : un flot rapide reste tracé par
// entrées courtes sans figer la fenêtre, et c'est le contrôle de flux de TCP
// qui ralentit le pair, au lieu d'une mémoire tampon sans borne.
constexpr qint64 TailleLectureMax = 1460;

// Ce que les fenêtres TCP, client et serveur, ont en commun : la barre du
// haut, la trace, la minuterie, leurs réglages et le dialogue partagé.
class TFenetreIp : public TFenetreTerminal, public IVueTcp {
  Q_OBJECT
public:
  QFrame *Panel1 = nullptr;
  QToolButton *btnReglage = nullptr;
  QToolButton *btnEcrire = nullptr;
  QLineEdit *eEcritText = nullptr;
  TVueTrace *Affiche = nullptr;

  // Étapes, réglages et trace de la fenêtre.
  CoeurTcp Coeur;

  void Timer1Timer() override;
  void FormClose() override;
  virtual void btnEcrireClick() = 0;
  virtual void AppliqueReglages() = 0;
  virtual void ChargeReglages() = 0;
  void btnReglageClick();
  SorteFenetre Sorte() const override { return Coeur.Regle.Sorte; }
  // Réglages acceptés : retenus pour la prochaine fenêtre de cette sorte.
  void RetientReglages() const;
  // Avant le premier dialogue : ces réglages (clés des sessions, "IP1" à
  // "IP4", "Port"...) y sont posés par-dessus les derniers retenus.
  void PreRegle(const QVariantMap &reglages) { Preregles = reglages; }

  CoeurTerminal &Commun() override { return Coeur; }
  void EnvoieEdition() override { btnEcrireClick(); }

protected:
  TFenetreIp(const char *nom, QSize taille, const RegleEmission &regle, bool avecAdresse,
             QWidget *parent);
  // Remet la fenêtre dans l'état d'une fenêtre qui vient d'être créée.
  void FormCreate();
  bool DialogueOccupe() const override;
  // Premier dialogue, sans chargement depuis la fenêtre.
  bool PremiersReglages() override;
  void AfficheEntree(const EntreeTerminal &e) override;
  // Le titre de la fenêtre en marche : il nomme aussi son journal par défaut,
  // qui ne change pas de fichier quand le lien tombe.
  virtual QString TitreOuvert() const = 0;
  QString NomJournal() const override { return TitreOuvert(); }
  void TraceReception(const QByteArray &octets, const QString &marqueur, ArriveeOctets a = {});
  QHBoxLayout *Barre = nullptr; // les composants propres à chaque fenêtre s'y ajoutent
  // Réglages de la fenêtre (adresse comprise pour le client) et retour.
  virtual QVariantMap Carte() const = 0;
  virtual void PoseCarte(const QVariantMap &reglages) = 0;
  bool ReglagesSession(QVariantMap &reglages) const override;
  void DemarreAvec(const QVariantMap &reglages) override;
  QString TexteEnvoi() const override;
  void PoseTexteEnvoi(const QString &texte) override;

private:
  const bool avecAdresse;
  QVariantMap Preregles;
};

class TMDIChildIPClient : public TFenetreIp {
  Q_OBJECT
public:
  explicit TMDIChildIPClient(QWidget *parent = nullptr);
  ~TMDIChildIPClient() override;

  QPushButton *Button1 = nullptr; // "Markem"
  QPushButton *Button2 = nullptr; // "Ethernet/IP"
  QTcpSocket *Client = nullptr;

  int IP1 = 0;
  int IP2 = 0;
  int IP3 = 0;
  int IP4 = 0;

  void btnEcrireClick() override;
  void Button1Click(); // constructeur Markem
  void Button2Click(); // constructeur EtherNet/IP

  void AppliqueReglages() override;
  void ChargeReglages() override;
  QString Adresse() const;

  void ClientConnecting();
  void ClientConnect();
  void ClientDisconnect();
  void ClientRead();
  void ClientWrite();
  void ClientError(int &code);

  // Connectée, et tout ce qui a été écrit est parti.
  bool EnvoiLibre() const override;

protected:
  void OuvreLien() override;
  QVariantMap Carte() const override;
  void PoseCarte(const QVariantMap &reglages) override;
  QString TitreOuvert() const override;

private:
  // Le titre dit l'état du lien.
  void Titre();
  void EtatChange(QAbstractSocket::SocketState etat);
  void OctetsEcrits();
  void ErreurQt(QAbstractSocket::SocketError erreur);
  std::unique_ptr<LiaisonTcp> Envoi; // la socket, vue du cœur
};
