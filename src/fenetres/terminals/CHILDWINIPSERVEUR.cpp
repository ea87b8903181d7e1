#include "CHILDWINIPSERVEUR.h"

#include "Boites.h"
#include "CHILDWINIPCLIENT.h"
#include "CarteReglages.h"
#include "Descripteurs.h"
#include "Reseau.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QNetworkProxy>
#include <QPointer>
#include <QStyle>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

QString ApiEcoute(QAbstractSocket::SocketError erreur) {
  switch (erreur) {
  case QAbstractSocket::AddressInUseError:
  case QAbstractSocket::SocketAccessError:
  case QAbstractSocket::SocketAddressNotAvailableError:
    return QStringLiteral("bind");
  case QAbstractSocket::SocketResourceError:
  case QAbstractSocket::UnsupportedSocketOperationError:
    return QStringLiteral("socket");
  default:
    return QStringLiteral("listen");
  }
}

QString TexteErreurEcoute(int code, const QString &api) {
  return QStringLiteral("Erreur socket : %1 (%2), avec l'API '%3'")
      .arg(QString::fromLocal8Bit(std::strerror(code)))
      .arg(code)
      .arg(api);
}

TMDIChildIPServeur::TMDIChildIPServeur(QWidget *parent)
    : TFenetreIp("MDIChildIPServeur", QSize(450, 297), EmissionServeur, false, parent) {
  Label1 = new QLabel(QStringLiteral("A"), Panel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont fa(QStringLiteral("Arial"));
  fa.setStyleHint(QFont::SansSerif);
  fa.setBold(true);
  fa.setPixelSize(16);
  Label1->setFont(fa);
  Liste = new QComboBox(Panel1);
  Liste->setObjectName(QStringLiteral("Liste"));
  // Assez pour une adresse IPv4 et son port : "255.255.255.255:65535".
  Liste->setMinimumContentsLength(21);
  Liste->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Le texte de conception, jusqu'au premier remplissage.
  Liste->setPlaceholderText(QStringLiteral("Liste"));
  Barre->addWidget(Label1);
  Barre->addWidget(Liste);
  // Les trames de séquence vont au client choisi, comme l'envoi du bouton.
  Coeur.ChoisitLiaison(CoeurTerminal::AucuneLiaison);
  connect(Liste, &QComboBox::currentIndexChanged, this, [this](int i) {
    Coeur.ChoisitLiaison(i < 0 ? CoeurTerminal::AucuneLiaison : Liste->itemData(i).toULongLong());
  });

  Serveur = SocketDirecte<QTcpServer>(this, "Serveur");
  // Des clients nombreux qui arrivent ensemble ne doivent pas être refusés
  // par une file d'attente du système trop courte.
  Serveur->setListenBacklogSize(SOMAXCONN);

  Evenements = new QTimer(this);
  Evenements->setObjectName(QStringLiteral("Evenements"));
  Evenements->setSingleShot(true);
  Evenements->setInterval(0);

  connect(Serveur, &QTcpServer::newConnection, this, &TMDIChildIPServeur::NouvellesConnexions);
  connect(Evenements, &QTimer::timeout, this, &TMDIChildIPServeur::TraiteEvenements);
  // Qt suspend l'acceptation après une erreur et ne la reprend jamais seul.
  Reprise = new QTimer(this);
  Reprise->setObjectName(QStringLiteral("Reprise"));
  Reprise->setSingleShot(true);
  connect(Serveur, &QTcpServer::acceptError, this, &TMDIChildIPServeur::ServeurAcceptError);
  connect(Reprise, &QTimer::timeout, this, &TMDIChildIPServeur::ReprendAcceptation);

  FormCreate();
  ListeChangee = false;
  Timer1->start();
}

TMDIChildIPServeur::~TMDIChildIPServeur() { FermeServeur(); }

void TMDIChildIPServeur::OuvreLien() {
  ListeChangee = true;
  Ecoute();
}

void TMDIChildIPServeur::PasEnMarche() {
  if (Serveur->isListening() && ReserveDescripteurs::Surveille(Serveur->socketDescriptor()) > 0)
    TraceErreurAcceptation(EMFILE);
  if (ListeChangee) {
    RemplitListe();
    ListeChangee = false;
  }
}

void TMDIChildIPServeur::Ecoute() {
  FermeServeur();
  const bool ecoute = Serveur->listen(QHostAddress::Any, quint16(Coeur.Port));
  Titre();
  if (ecoute) {
    ReserveDescripteurs::Prepare();
    ServeurListen();
    return;
  }
  // Pas de nouvel essai : l'utilisateur relance par le dialogue des réglages.
  // La trace le garde après la boîte, comme elle garde les autres erreurs.
  const QAbstractSocket::SocketError e = Serveur->serverError();
  const int code = CodeErreurSocket(e, Serveur->errorString());
  const QString texte = TexteErreurEcoute(code, ApiEcoute(e));
  Coeur.TraceErreur(code, QLatin1Char(' ') + texte);
  ErreurApplication(texte);
}

void TMDIChildIPServeur::FermeServeur() {
  // Les clients tombent sans ligne de départ.
  for (const Connexion &c : std::as_const(Connexions)) {
    c.Socket->disconnect(this);
    c.Socket->abort();
    c.Socket->deleteLater();
    Coeur.OteLiaison(c.Numero);
  }
  Connexions.clear();
  EnAttente.clear();
  LecturesEnAttente.clear();
  Reprise->stop();
  Acceptation.Fin();
  Serveur->close();
}

void TMDIChildIPServeur::AppliqueReglages() {
  FenSelIp->LitReglages(Coeur);
  Titre();
}

QString TMDIChildIPServeur::TitreOuvert() const {
  return QStringLiteral("Serveur TCP/IP ouvert sur port : %1").arg(Coeur.Port);
}

void TMDIChildIPServeur::Titre() {
  setWindowTitle(Serveur->isListening()
                     ? TitreOuvert()
                     : QStringLiteral("Serveur TCP/IP sans écoute, port : %1").arg(Coeur.Port));
}

QVariantMap TMDIChildIPServeur::Carte() const {
  return CarteTcp(SorteFenetre::ServeurIp, Coeur.Port, nullptr, Coeur.Reglages);
}

void TMDIChildIPServeur::PoseCarte(const QVariantMap &reglages) {
  PoseCarteTcp(reglages, Coeur.Port, nullptr, Coeur.Reglages);
  Titre();
}

void TMDIChildIPServeur::ChargeReglages() {
  FenSelIp->MontreAdresse(false);
  FenSelIp->EcritReglages(Coeur);
}

void TMDIChildIPServeur::RemplitListe() {
  Liste->clear();
  Liste->setPlaceholderText(QString());
  for (const Connexion &c : std::as_const(Connexions))
    Liste->addItem(c.Adresse, c.Numero);
  // Après chaque arrivée ou départ, le destinataire est à choisir de nouveau.
  Liste->setCurrentIndex(-1);
}

void TMDIChildIPServeur::btnEcrireClick() {
  // Textes du système, "connection" compris : gardés tels quels exprès.
  if (Connexions.isEmpty()) {
    MessageSimple(QStringLiteral("Il n'y a pas de connection active"));
    return;
  }
  if (Liste->currentIndex() < 0) {
    MessageSimple(QStringLiteral("Vous devez choisir une connection avant d'envoyer le texte"));
    return;
  }
  // L'entrée désigne sa connexion par son numéro, pas par sa place : entre
  // deux remplissages, un client parti décale les places des suivants.
  const quint64 numero = Liste->currentData().toULongLong();
  Connexion *dest = nullptr;
  for (Connexion &c : Connexions)
    if (c.Numero == numero)
      dest = &c;
  if (!dest) {
    MessageSimple(QStringLiteral("La connection choisie n'existe plus"));
    return;
  }
  QByteArray trame;
  if (Coeur.PrepareEmission(eEcritText->text(), trame))
    Coeur.Envoie(*dest->Envoi, trame);
}

bool TMDIChildIPServeur::EnvoiLibre() const {
  const quint64 numero = Liste->currentData().toULongLong();
  for (const Connexion &c : Connexions)
    if (c.Numero == numero)
      return c.Socket->bytesToWrite() == 0;
  return true;
}

TMDIChildIPServeur::Connexion *TMDIChildIPServeur::Trouve(const QTcpSocket *Socket) {
  for (Connexion &c : Connexions)
    if (c.Socket == Socket)
      return &c;
  return nullptr;
}

QString TMDIChildIPServeur::AdresseDe(const QTcpSocket *Socket) {
  const Connexion *c = Trouve(Socket);
  return c ? c->Adresse : QString();
}

void TMDIChildIPServeur::Planifie(std::function<void()> evenement) {
  EnAttente.append(std::move(evenement));
  if (!Evenements->isActive())
    Evenements->start();
}

void TMDIChildIPServeur::TraiteEvenements() {
  // Quand beaucoup de clients parlent ensemble, leurs événements arrivent
  // dans le même tour de boucle : on les trace dans leur ordre, par tranches
  // de quelques millisecondes, pour que la fenêtre ne se fige pas.
  QElapsedTimer tranche;
  tranche.start();
  while (!EnAttente.isEmpty() && tranche.elapsed() < 5) {
    const std::function<void()> e = EnAttente.takeFirst();
    e();
  }
  if (!EnAttente.isEmpty())
    Evenements->start();
}

void TMDIChildIPServeur::NouvellesConnexions() {
  AccepteCeTour = true;
  QTimer::singleShot(0, this, [this] { AccepteCeTour = false; });
  while (QTcpSocket *s = Serveur->nextPendingConnection()) {
    // Les derniers descripteurs ne vont pas à un client : celui-ci est
    // fermé aussitôt, les clients connectés restent servis.
    if (!ReserveDescripteurs::Marge()) {
      s->abort();
      s->deleteLater();
      TraceErreurAcceptation(EMFILE);
      continue;
    }
    if (Acceptation.EnCours()) {
      Acceptation.Fin();
      Planifie([this] {
        Coeur.Trace.Evenement(QStringLiteral("Acceptation des clients reprise"), Couleur::Vert);
      });
    }
    s->setReadBufferSize(TailleLectureMax);
    // La connexion est dans la liste du serveur dès son acceptation ; ses
    // lignes suivent dans l'ordre des événements.
    const quint64 numero = ProchainNumero++;
    Connexions.append({s, AdresseOuInconnue(AdressePair(s)), numero,
                       std::make_shared<LiaisonTcp>(Coeur, s, numero), -1});
    Coeur.PoseLiaison(*Connexions.last().Envoi);
    connect(s, &QTcpSocket::readyRead, this, [this, s] {
      if (Connexion *c = Trouve(s))
        c->Arrivee = Coeur.Trace.MaintenantUs();
      // Comme la socket du système : pas de nouvel avis de lecture tant que
      // le précédent n'est pas traité.
      if (LecturesEnAttente.contains(s))
        return;
      LecturesEnAttente.append(s);
      Planifie([this, s] {
        LecturesEnAttente.removeOne(s);
        ServeurClientRead(s);
      });
    });
    connect(s, &QTcpSocket::bytesWritten, this, [this, s] { OctetsEcrits(s); });
    connect(s, &QTcpSocket::disconnected, this,
            [this, s] { Planifie([this, s] { ServeurClientDisconnect(s); }); });
    connect(s, &QTcpSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError e) {
      Planifie([this, s, e] { ErreurQt(s, e); });
    });
    Planifie([this, s] {
      ServeurClientConnect(s);
      ServeurAccept(s);
      // Comme la socket du système : prête à envoyer dès l'acceptation.
      ServeurClientWrite(s);
    });
  }
}

void TMDIChildIPServeur::ServeurListen() {
  Coeur.TraceEvenement(TexteTerminal::EnEcoute);
  ListeChangee = true;
}

void TMDIChildIPServeur::ServeurClientConnect(QTcpSocket *Socket) {
  Coeur.TraceEvenement(TexteTerminal::ConnexionClient, AdresseDe(Socket));
  ListeChangee = true;
}

void TMDIChildIPServeur::ServeurAccept(QTcpSocket *Socket) {
  Coeur.TraceEvenement(TexteTerminal::ConnexionAcceptee, AdresseDe(Socket));
}

void TMDIChildIPServeur::ServeurClientDisconnect(QTcpSocket *Socket) {
  Coeur.TraceEvenement(TexteTerminal::DeconnexionClient, AdresseDe(Socket));
  ListeChangee = true;
  // La connexion quitte la liste juste après son événement de départ.
  for (qsizetype i = 0; i < Connexions.size(); ++i)
    if (Connexions[i].Socket == Socket) {
      Coeur.Trace.Oublie(Connexions[i].Numero);
      Coeur.OteLiaison(Connexions[i].Numero);
      Connexions.removeAt(i);
      break;
    }
  Socket->disconnect(this);
  Socket->deleteLater();
}

void TMDIChildIPServeur::ServeurClientRead(QTcpSocket *Socket) {
  const qint64 n = Socket->bytesAvailable();
  const Connexion *c = Trouve(Socket);
  if (n <= 0 || !c)
    return;
  // Datée à son arrivée, et de son client : seule une réponse à ce qui lui
  // a été envoyé porte un temps.
  ArriveeOctets a;
  a.Dernier = c->Arrivee;
  a.Lien = c->Numero;
  TraceReception(Socket->read(n), QStringLiteral("<DE ") + c->Adresse + QLatin1Char('>'), a);
}

void TMDIChildIPServeur::OctetsEcrits(QTcpSocket *Socket) {
  Connexion *c = Trouve(Socket);
  if (!c)
    return;
  if (c->Envoi->OctetsEcrits())
    ServeurClientWrite(Socket);
}

void TMDIChildIPServeur::ServeurClientWrite(QTcpSocket *Socket) {
  Coeur.TraceEcriture(Socket->bytesAvailable(), QStringLiteral(" de ") + AdresseDe(Socket));
}

void TMDIChildIPServeur::ErreurQt(QTcpSocket *Socket, QAbstractSocket::SocketError erreur) {
  // Fin de connexion par le pair : la déconnexion qui suit la montre.
  if (erreur == QAbstractSocket::RemoteHostClosedError)
    return;
  int code = CodeErreurSocket(erreur, Socket->errorString());
  ServeurClientError(Socket, code);
}

void TMDIChildIPServeur::ServeurClientError(QTcpSocket *, int &code) { Coeur.TraceErreur(code); }

void TMDIChildIPServeur::ServeurAcceptError(QAbstractSocket::SocketError erreur) {
  if (AccepteCeTour) {
    // Qt 6.4 garde l'erreur d'une acceptation manquée et la rapporte de
    // nouveau quand la file est simplement vide, juste après un client
    // accepté : rien à tracer, on reprend aussitôt.
    Reprise->start(0);
    return;
  }
  const int code = CodeErreurSocket(erreur, Serveur->errorString());
  // Plus de descripteur : la file se vide en fermant les clients en trop.
  if (code == EMFILE || code == ENFILE)
    ReserveDescripteurs::FermeClientsEnTrop(Serveur->socketDescriptor());
  TraceErreurAcceptation(code);
  // Tant que la cause dure, chaque reprise échoue de nouveau et revient ici.
  Reprise->start(Acceptation.DelaiMs());
}

void TMDIChildIPServeur::TraceErreurAcceptation(int code) {
  if (Acceptation.Erreur(code))
    Planifie([this, code] { Coeur.TraceErreur(code, TexteErreurAcceptation(code)); });
}

void TMDIChildIPServeur::ReprendAcceptation() {
  if (Serveur->isListening())
    Serveur->resumeAccepting();
}
