/*
 * Runs the TCP client terminal window, built on a base that holds what IP terminal windows share.
 * The base lays out the edit line, send bar and trace, runs the shared FenSelIp dialog and
 * advances Coeur on each timer tick; the client adds the socket, the address and the title.
 * Settings come from the dialog or from a saved map, are copied into the window and Coeur, and
 * take effect through Coeur.Relance() or the first opening. Outgoing text passes through
 * Coeur.PrepareEmission and the Envoi link, while socket signals come back as trace lines and link
 * notices to Coeur. Modal dialogs let events run, so the window may be gone when they return.
 */
#include "CHILDWINIPCLIENT.h"

#include "BarreEnvois.h"
#include "Boites.h"
#include "Bornes.h"
#include "CarteReglages.h"
#include "EditionEnvoi.h"
#include "MemoireReglages.h"
#include "RenduTrace.h"
#include "UEthernetIP.h"
#include "UMarkemImaje.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QNetworkProxy>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>

// Turns a Qt socket error into an errno-style number, the form in which ErreurQt hands it on to
// the trace. The mapping loses detail: proxy and TLS errors all become EPROTO, for instance.
int CodeErreurSocket(QAbstractSocket::SocketError erreur, const QString &texte) {
  using E = QAbstractSocket;
  switch (erreur) {
  case E::ConnectionRefusedError:
    return ECONNREFUSED;
  case E::RemoteHostClosedError:
    return ECONNRESET;
  case E::HostNotFoundError:
    return EHOSTUNREACH;
  case E::SocketAccessError:
    return EACCES;
  case E::SocketResourceError:
    return EMFILE;
  case E::SocketTimeoutError:
    return ETIMEDOUT;
  case E::DatagramTooLargeError:
    return EMSGSIZE;
  case E::NetworkError:
    // Qt range ici plusieurs erreurs du système ; son texte les distingue.
    if (texte.contains(QLatin1String("Host unreachable"), Qt::CaseInsensitive))
      return EHOSTUNREACH;
    if (texte.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
      return ETIMEDOUT;
    // Neither phrase was found, so the general code stands: a text such as "Network unreachable"
    // ends here.
    return ENETUNREACH;
  case E::AddressInUseError:
    return EADDRINUSE;
  case E::SocketAddressNotAvailableError:
    return EADDRNOTAVAIL;
  case E::UnsupportedSocketOperationError:
    return EAFNOSUPPORT;
  case E::UnfinishedSocketOperationError:
    return EALREADY;
  case E::TemporaryError:
    return EAGAIN;
  case E::OperationError:
    return EINVAL;
  case E::ProxyAuthenticationRequiredError:
  case E::ProxyConnectionRefusedError:
  case E::ProxyConnectionClosedError:
  case E::ProxyConnectionTimeoutError:
  case E::ProxyNotFoundError:
  case E::ProxyProtocolError:
  case E::SslHandshakeFailedError:
  case E::SslInternalError:
  case E::SslInvalidUserDataError:
    return EPROTO;
  case E::UnknownSocketError:
    break;
  }
  // Reached for UnknownSocketError and, as the switch has no default, for a value it does not
  // list.
  return EIO;
}

// Builds the common part only; the derived constructor adds its buttons and link, then starts
// Timer1. The size also chooses the layout of the send bar: the client's width of 746 is not below
// 600, so CreeEnvois receives false.
TFenetreIp::TFenetreIp(const char *nom, QSize taille, const RegleEmission &regle, bool adresse,
                       QWidget *parent)
    : TFenetreTerminal(parent), Coeur(regle, *this), avecAdresse(adresse) {
  setObjectName(QLatin1String(nom));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Fenêtre de suivi TCP-IP"));
  resize(taille);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::StyledPanel);
  btnReglage = new QToolButton(Panel1);
  btnReglage->setObjectName(QStringLiteral("btnReglage"));
  btnReglage->setToolTip(QStringLiteral("Options"));
  btnReglage->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  btnReglage->setAutoRaise(true);
  btnEcrire = new QToolButton(Panel1);
  btnEcrire->setObjectName(QStringLiteral("btnEcrire"));
  btnEcrire->setToolTip(QStringLiteral("Envoyer la trame"));
  btnEcrire->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  btnEcrire->setAutoRaise(true);
  eEcritText = new QLineEdit(Panel1);
  eEcritText->setObjectName(QStringLiteral("eEcritText"));
  BorneEdition(eEcritText, LongueurEditionIp);
  // The call is made when the key is handled, not here, so it reaches the derived window's
  // btnEcrireClick although that part is not built yet.
  BrancheClavierEnvoi(eEcritText, regle.Sorte, [this] { btnEcrireClick(); });
  // Kept as a member so that a derived window can append its own buttons after the edit line,
  // which alone stretches.
  Barre = new QHBoxLayout(Panel1);
  Barre->setContentsMargins(2, 2, 2, 2);
  Barre->addWidget(btnReglage);
  Barre->addWidget(btnEcrire);
  Barre->addWidget(eEcritText, 1);

  // Trop étroite pour la barre du haut : la barre des envois passe dessous,
  // sur deux lignes quand la fenêtre ne peut pas y montrer ses trames.
  CreeEnvois(this, taille.width() < 600);
  Affiche = new TVueTrace(this);
  connect(Affiche, &TVueTrace::NoteFinie, this,
          [this](const QString &t) { Commun().Trace.Note(t); });
  auto *tout = new QVBoxLayout(this);
  tout->setContentsMargins(0, 0, 0, 0);
  tout->setSpacing(0);
  tout->addWidget(Panel1);
  tout->addWidget(Envois);
  tout->addWidget(Affiche, 1);

  connect(btnReglage, &QToolButton::clicked, this, &TFenetreIp::btnReglageClick);
  connect(btnEcrire, &QToolButton::clicked, this, [this] { btnEcrireClick(); });
}

void TFenetreIp::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

// Must run before the first tick, because Coeur.Pas() works from this step, these settings and
// this port. The client calls it once its link is in place and before it starts the timer.
void TFenetreIp::FormCreate() {
  Coeur.Etape = EtapeTcp::Creee;
  Coeur.Reglages = ReglagesTerminal();
  Coeur.Port = 0;
}

// The button is enabled again at each tick, so a disabled state does not outlast the next one.
// Coeur.Pas() stays last: no member of the window is used after it.
void TFenetreIp::Timer1Timer() {
  btnEcrire->setEnabled(true);
  Coeur.Pas();
}

bool TFenetreIp::DialogueOccupe() const { return FenSelIp->Occupe(); }

void TFenetreIp::AfficheEntree(const EntreeTerminal &e) { DessineEntree(*Affiche, e); }

// Returns true only once the settings are accepted, applied and remembered. On false the window
// may be closing or already destroyed, so the caller must not count on it.
bool TFenetreIp::PremiersReglages() {
  FenSelIp->MontreAdresse(avecAdresse);
  if (Coeur.Regle.Sorte == SorteFenetre::Udp)
    FenSelIp->MontreUdp();
  // Sans ChargeReglages : le dialogue montre les derniers réglages acceptés
  // de cette sorte de fenêtre, ou, sans eux, ce qu'il a tenu en dernier.
  if (const MemoireReglages *m = MemoireCourante())
    FenSelIp->PoseCarte(m->Reglages(Coeur.Regle.Sorte));
  // Placed after the remembered settings so that Preregles has the last word.
  if (!Preregles.isEmpty())
    FenSelIp->PoseCarte(Preregles);
  QPointer<TFenetreIp> moi(this);
  const int r = FenSelIp->Montre();
  // Tested before the result, since even Ferme() would act on a destroyed object.
  if (!moi)
    return false;
  if (r != QDialog::Accepted) {
    Ferme();
    return false;
  }
  AppliqueReglages();
  RetientReglages();
  return true;
}

// Saves what the shared dialog holds, not the window's own fields. Call it only right after this
// window's dialog was accepted, before another window loads its values there.
void TFenetreIp::RetientReglages() const {
  MemoireReglages *m = MemoireCourante();
  if (!m)
    return;
  m->RetientReglages(Coeur.Regle.Sorte, FenSelIp->Carte(Coeur.Regle.Sorte));
  m->Synchronise();
}

void TFenetreIp::btnReglageClick() {
  // Le dialogue sert une fenêtre à la fois.
  if (FenSelIp->Occupe())
    return;
  // The shared dialog may still show another window's values, so this window's own are loaded
  // first. A refusal then leaves both the settings and the link as they were.
  ChargeReglages();
  QPointer<TFenetreIp> moi(this);
  const int r = FenSelIp->Montre();
  if (!moi || r != QDialog::Accepted)
    return;
  AppliqueReglages();
  RetientReglages();
  Coeur.Relance();
}

// On false, reglages is left untouched.
bool TFenetreIp::ReglagesSession(QVariantMap &reglages) const {
  // Avant l'acceptation du premier dialogue, rien à rouvrir.
  if (Coeur.Etape != EtapeTcp::Ouverture && Coeur.Etape != EtapeTcp::EnMarche)
    return false;
  reglages = Carte();
  return true;
}

// Reopens a saved window without the dialog. The map is applied first, so that the restart uses
// the restored address and port.
void TFenetreIp::DemarreAvec(const QVariantMap &reglages) {
  PoseCarte(reglages);
  Coeur.Relance();
}

QString TFenetreIp::TexteEnvoi() const { return eEcritText->text(); }

void TFenetreIp::PoseTexteEnvoi(const QString &texte) { eEcritText->setText(texte); }

void TFenetreIp::TraceReception(const QByteArray &octets, const QString &marqueur,
                                ArriveeOctets a) {
  Coeur.TraceReception(octets, marqueur, Couleur::Lime, a);
}

// The order matters: the socket exists before the link that wraps it, Coeur receives the link
// before any tick, and the timer starts last.
TMDIChildIPClient::TMDIChildIPClient(QWidget *parent)
    : TFenetreIp("MDIChildIPClient", QSize(746, 297), EmissionClient, true, parent) {
  Button1 = new QPushButton(QStringLiteral("Markem"), Panel1);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button2 = new QPushButton(QStringLiteral("Ethernet/IP"), Panel1);
  Button2->setObjectName(QStringLiteral("Button2"));
  Barre->addWidget(Button1);
  Barre->addWidget(Button2);

  Client = SocketDirecte<QTcpSocket>(this, "Client");
  // Bounds what Qt buffers: once it is full, Qt stops reading from the system and TCP slows the
  // peer down until ClientRead makes room.
  Client->setReadBufferSize(TailleLectureMax);
  Envoi = std::make_unique<LiaisonTcp>(Coeur, Client);
  Coeur.PoseLiaison(*Envoi);

  connect(Button1, &QPushButton::clicked, this, &TMDIChildIPClient::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TMDIChildIPClient::Button2Click);
  connect(Client, &QTcpSocket::stateChanged, this, &TMDIChildIPClient::EtatChange);
  connect(Client, &QTcpSocket::connected, this, &TMDIChildIPClient::ClientConnect);
  connect(Client, &QTcpSocket::disconnected, this, &TMDIChildIPClient::ClientDisconnect);
  connect(Client, &QTcpSocket::readyRead, this, &TMDIChildIPClient::ClientRead);
  connect(Client, &QTcpSocket::bytesWritten, this, &TMDIChildIPClient::OctetsEcrits);
  connect(Client, &QTcpSocket::errorOccurred, this, &TMDIChildIPClient::ErreurQt);

  FormCreate();
  IP1 = IP2 = IP3 = IP4 = 0;
  Timer1->start();
}

TMDIChildIPClient::~TMDIChildIPClient() {
  // La socket meurt avec la fenêtre : plus aucun de ses événements ici.
  Client->disconnect(this);
  // abort() can emit stateChanged and disconnected before it returns, and those slots would use a
  // window that is being destroyed; hence the disconnect first.
  Client->abort();
}

void TMDIChildIPClient::OuvreLien() {
  if (Client->state() != QAbstractSocket::UnconnectedState) {
    // Ce que la socket tient encore part d'abord, sans attendre.
    Client->flush();
    // Drops what flush() could not write and returns to UnconnectedState at once, which
    // connectToHost needs in order to start a new attempt.
    Client->abort();
  }
  Envoi->Oublie();
  // The cast keeps the low 16 bits, so the port must already lie within 0 to 65535: 65537 would
  // become 1.
  Client->connectToHost(Adresse(), quint16(Coeur.Port));
}

bool TMDIChildIPClient::EnvoiLibre() const { return Envoi->Libre(); }

QString TMDIChildIPClient::Adresse() const {
  // Each arg() fills the lowest marker left, so the order of the calls is the order of the address
  // parts.
  return QStringLiteral("%1.%2.%3.%4").arg(IP1).arg(IP2).arg(IP3).arg(IP4);
}

// The address lives in the window and the rest in Coeur. Titre() comes last because it shows both
// address and port.
void TMDIChildIPClient::AppliqueReglages() {
  IP1 = FenSelIp->SelIP1->value();
  IP2 = FenSelIp->SelIP2->value();
  IP3 = FenSelIp->SelIP3->value();
  IP4 = FenSelIp->SelIP4->value();
  FenSelIp->LitReglages(Coeur);
  Titre();
}

QString TMDIChildIPClient::TitreOuvert() const {
  return QStringLiteral("Client TCP/IP ouvert sur %1: %2").arg(Adresse()).arg(Coeur.Port);
}

// The wording follows the socket's current state, so this is called after a state change as well
// as after new settings. A closing connection falls in the default case and reads as not
// connected.
void TMDIChildIPClient::Titre() {
  switch (Client->state()) {
  case QAbstractSocket::ConnectedState:
    setWindowTitle(TitreOuvert());
    return;
  case QAbstractSocket::HostLookupState:
  case QAbstractSocket::ConnectingState:
    setWindowTitle(
        QStringLiteral("Client TCP/IP en connexion vers %1: %2").arg(Adresse()).arg(Coeur.Port));
    return;
  default:
    setWindowTitle(
        QStringLiteral("Client TCP/IP non connecté à %1: %2").arg(Adresse()).arg(Coeur.Port));
  }
}

QVariantMap TMDIChildIPClient::Carte() const {
  const int ip[4] = {IP1, IP2, IP3, IP4};
  QVariantMap m = CarteTcp(SorteFenetre::ClientIp, Coeur.Port, ip, Coeur.Reglages);
  m.insert(QStringLiteral("Reconnexion"), Coeur.Reconnexion);
  return m;
}

// The current address is copied in beforehand and read back afterwards, as PoseCarteTcp works on
// an array. Without a "Reconnexion" key, the present choice is kept.
void TMDIChildIPClient::PoseCarte(const QVariantMap &reglages) {
  int ip[4] = {IP1, IP2, IP3, IP4};
  PoseCarteTcp(reglages, Coeur.Port, ip, Coeur.Reglages);
  // Carte contrôlée : la valeur, quand elle y est, est un booléen.
  Coeur.Reconnexion = reglages.value(QStringLiteral("Reconnexion"), Coeur.Reconnexion).toBool();
  IP1 = ip[0];
  IP2 = ip[1];
  IP3 = ip[2];
  IP4 = ip[3];
  Titre();
}

void TMDIChildIPClient::ChargeReglages() {
  // Other windows can open the same dialog without the address fields, so they are asked for again
  // here.
  FenSelIp->MontreAdresse(true);
  FenSelIp->SelIP1->setValue(IP1);
  FenSelIp->SelIP2->setValue(IP2);
  FenSelIp->SelIP3->setValue(IP3);
  FenSelIp->SelIP4->setValue(IP4);
  FenSelIp->EcritReglages(Coeur);
}

void TMDIChildIPClient::btnEcrireClick() {
  QByteArray trame;
  // When preparation fails, nothing is sent and the typed text stays in place.
  if (Coeur.PrepareEmission(eEcritText->text(), trame))
    Coeur.Envoie(*Envoi, trame);
}

namespace {
// Le constructeur est modal : la fenêtre (ou lui) a pu être détruite pendant
// qu'il était ouvert. Rien ne part ici : l'utilisateur envoie avec btnEcrire.
template <class Constructeur> void RepriseTrame(Constructeur *c, QLineEdit *edition) {
  // A visible constructor is already in use, and a second exec() must not be started on it.
  if (!c || c->isVisible())
    return;
  QPointer<Constructeur> source(c);
  QPointer<QLineEdit> cible(edition);
  const int r = c->exec();
  // Both pointers are tested before the result is read; a cancelled dialog leaves the edit line
  // unchanged.
  if (source && cible && r == QDialog::Accepted)
    cible->setText(source->Resultat().Texte());
}
} // namespace

// "Markem" ouvre le constructeur Markem, celui que son nom annonce.
void TMDIChildIPClient::Button1Click() { RepriseTrame(FenMarkem, eEcritText); }

void TMDIChildIPClient::Button2Click() { RepriseTrame(FenEthernetIP, eEcritText); }

void TMDIChildIPClient::EtatChange(QAbstractSocket::SocketState etat) {
  Titre();
  if (etat == QAbstractSocket::ConnectingState)
    ClientConnecting();
  // Coupure ou connexion manquée : la reconnexion, si elle est choisie. Vu
  // au tour suivant, après la ligne de déconnexion ou d'erreur, et seulement
  // si la socket est restée sans connexion (OuvreLien l'abandonne exprès).
  if (etat == QAbstractSocket::UnconnectedState)
    QTimer::singleShot(0, this, [this] {
      // Example: OuvreLien aborts a live connection, which queues this check, then calls
      // connectToHost. When the check runs, the socket has normally left UnconnectedState and
      // LienPerdu() is not called. After a real cut nobody has reconnected, so it is.
      if (Client->state() == QAbstractSocket::UnconnectedState)
        Coeur.LienPerdu();
    });
}

void TMDIChildIPClient::ClientConnecting() {
  Coeur.TraceEvenement(TexteTerminal::ConnexionEnCours);
}

void TMDIChildIPClient::ClientConnect() {
  Coeur.TraceEvenement(TexteTerminal::ConnexionOk);
  Coeur.LienEtabli();
  // Comme la socket du système : prête à envoyer dès la connexion.
  ClientWrite();
}

void TMDIChildIPClient::ClientDisconnect() { Coeur.TraceEvenement(TexteTerminal::Deconnexion); }

void TMDIChildIPClient::ClientRead() {
  const qint64 n = Client->bytesAvailable();
  // With nothing to read, no empty reception line is traced.
  if (n <= 0)
    return;
  TraceReception(Client->read(n), TexteTerminal::ReceptionOk);
}

void TMDIChildIPClient::OctetsEcrits() {
  // Prête à nouveau seulement quand un envoi n'était pas parti d'un coup.
  if (Envoi->OctetsEcrits())
    ClientWrite();
}

// Sends nothing itself: it only traces that the socket is ready, with the number of received bytes
// still unread.
void TMDIChildIPClient::ClientWrite() { Coeur.TraceEcriture(Client->bytesAvailable()); }

void TMDIChildIPClient::ErreurQt(QAbstractSocket::SocketError erreur) {
  // La fin de connexion par le pair n'est pas une erreur du système : seule
  // la déconnexion qui suit la montre.
  if (erreur == QAbstractSocket::RemoteHostClosedError)
    return;
  // Held in a variable because ClientError takes its code by non-const reference.
  int code = CodeErreurSocket(erreur, Client->errorString());
  ClientError(code);
}

void TMDIChildIPClient::ClientError(int &code) { Coeur.TraceErreur(code); }
