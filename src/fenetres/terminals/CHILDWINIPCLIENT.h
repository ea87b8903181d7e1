#pragma once
// Fenêtre terminal client TCP : une connexion vers une adresse IPv4 et un
// port, menée par les événements de sa socket et par sa minuterie.
#include "USelIp.h"
#include "VueTrace.h"

#include <QAbstractSocket>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTcpSocket;
class QTimer;
class QToolButton;

// Code d'erreur système (errno) d'une erreur de socket Qt ; jamais 0. Qt ne
// garde pas errno : on le retrouve par la sorte d'erreur et, pour les erreurs
// réseau qui en regroupent plusieurs, par le texte de Qt.
int CodeErreurSocket(QAbstractSocket::SocketError erreur, const QString &texte);

// Adresse du pair en décimal pointé (une adresse IPv4 vue par une socket
// double pile est rendue sans son préfixe ::ffff:).
QString AdressePair(const QTcpSocket *socket);

// Octets qu'une socket garde au plus avant que la fenêtre ne les lise : une
// entrée de trace par lecture, et la trace coûte d'autant plus que sa ligne
// est longue. Environ un segment Ethernet : un flot rapide reste tracé par
// entrées courtes sans figer la fenêtre, et c'est le contrôle de flux de TCP
// qui ralentit le pair, au lieu d'une mémoire tampon sans borne.
constexpr qint64 TailleLectureMax = 1460;

enum class EtapeClient : qint32 {
  Creee = 0,           // première minuterie : passe à Reglages
  Reglages = 1,        // deuxième minuterie : le dialogue s'ouvre
  PremierDialogue = 2, // premier dialogue ouvert, les minuteries ne font rien
  Connexion = 5,       // (re)connexion à la minuterie suivante
  EnMarche = 99        // les événements de la socket mènent la fenêtre
};

// Ce que les fenêtres TCP, client et serveur, ont en commun : la barre du
// haut, la trace, la minuterie, leurs réglages et le dialogue partagé.
class TFenetreIp : public QWidget, public ReglagesIp {
  Q_OBJECT
public:
  QFrame *Panel1 = nullptr;
  QToolButton *btnReglage = nullptr;
  QToolButton *btnEcrire = nullptr;
  QLineEdit *eEcritText = nullptr;
  TVueTrace *Affiche = nullptr;
  QTimer *Timer1 = nullptr;

  virtual void Timer1Timer() = 0;
  virtual void btnEcrireClick() = 0;
  virtual void AppliqueReglages() = 0;
  virtual void ChargeReglages() = 0;
  void btnReglageClick();

protected:
  TFenetreIp(const char *nom, QSize taille, QWidget *parent);
  void closeEvent(QCloseEvent *e) override;
  void FormClose();
  void Ferme();
  // Accepté : la minuterie suivante rouvre le lien.
  virtual void Relance() = 0;
  // Premier dialogue, sans chargement depuis la fenêtre. Vrai s'il est
  // accepté (réglages appliqués) ; faux s'il est refusé, la fenêtre alors
  // fermée, ou si elle a disparu pendant le dialogue : ne plus la toucher.
  bool PremiersReglages(bool avecAdresse);
  // Décode le texte (CR et LF gardés), ajoute les trailers et trace
  // l'émission. Faux quand il n'y a rien à envoyer.
  bool PrepareEmission(const QString &texte, SorteSomme somme, int limite, QByteArray &trame);
  void TraceOctets(const QByteArray &octets, const QString &marqueur, std::uint32_t couleur);
  void TraceErreur(int &code);
  QHBoxLayout *Barre = nullptr; // les composants propres à chaque fenêtre s'y ajoutent
};

class TMDIChildIPClient : public TFenetreIp {
  Q_OBJECT
public:
  explicit TMDIChildIPClient(QWidget *parent = nullptr);
  ~TMDIChildIPClient() override;

  QPushButton *Button1 = nullptr; // "Markem"
  QPushButton *Button2 = nullptr; // "Ethernet/IP"
  QTcpSocket *Client = nullptr;

  EtapeClient Etape = EtapeClient::Creee;
  int IP1 = 0;
  int IP2 = 0;
  int IP3 = 0;
  int IP4 = 0;

  void Timer1Timer() override;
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

protected:
  void Relance() override;

private:
  void FormCreate();
  void EtatChange(QAbstractSocket::SocketState etat);
  void OctetsEcrits();
  void ErreurQt(QAbstractSocket::SocketError erreur);
  // Un envoi a dû attendre la socket : l'événement d'écriture suivra.
  bool EnvoiEnAttente = false;
};
