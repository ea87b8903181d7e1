/*
 * Runs a terminal window over a single UDP socket bound to a local port: datagrams from any peer
 * are traced, and frames go out to one target at a time. Vise decides that target, either the
 * configured address and port or the last sender, and gives it to Coeur, so it has to run again
 * whenever the settings, the reply box or the last sender change. Lecture receives in short slices
 * and restarts itself through the Suite timer while datagrams remain. OuvreLien can be called
 * again at will, since it closes the socket before binding it.
 */
#include "CHILDWINUDP.h"

#include "Boites.h"
#include "CHILDWINIPSERVEUR.h"
#include "CarteReglages.h"
#include "EditionEnvoi.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QUdpSocket>

namespace {
// Un datagramme tient au plus TailleDatagrammeMax octets, un octet s'écrit
// en trois caractères au plus ("#hh") : l'édition va jusque-là, la limite
// du datagramme se dit alors à l'envoi.
constexpr qsizetype LongueurEditionUdp = 3 * TailleDatagrammeMax;
// Une lecture rend la main au bout de ce temps : une rafale ne fige pas la
// fenêtre, elle reprend au tour suivant.
constexpr int TrancheLectureMs = 20;
} // namespace

TMDIChildUdp::TMDIChildUdp(QWidget *parent)
    : TFenetreIp("MDIChildUdp", QSize(746, 297), EmissionUdp, true, parent) {
  BorneEdition(eEcritText, LongueurEditionUdp);
  lDestination = new QLabel(Panel1);
  lDestination->setObjectName(QStringLiteral("lDestination"));
  lDestination->setTextFormat(Qt::PlainText);
  SelRepondre = new QCheckBox(QStringLiteral("Répondre à l'expéditeur"), Panel1);
  SelRepondre->setObjectName(QStringLiteral("SelRepondre"));
  SelRepondre->setToolTip(
      QStringLiteral("Envoyer au dernier pair dont un datagramme est arrivé, au lieu de la "
                     "destination choisie"));
  Barre->addWidget(lDestination);
  Barre->addWidget(SelRepondre);

  Socket = SocketDirecte<QUdpSocket>(this, "Socket");
  Pairs = std::make_unique<PairsUdp>(Coeur, Socket);
  Pairs->Refus = [this](QAbstractSocket::SocketError e, const QString &texte) {
    TraceErreur(CodeErreurSocket(e, texte), texte);
  };
  SansCible = std::make_unique<LiaisonUdp>(Coeur, Socket);
  // Liaison 0 stands for "no target": Vise falls back on it and the destructor removes it under
  // that number.
  Coeur.PoseLiaison(*SansCible);
  Suite = new QTimer(this);
  Suite->setObjectName(QStringLiteral("Suite"));
  Suite->setSingleShot(true);
  Suite->setInterval(0);

  connect(Socket, &QUdpSocket::readyRead, this, &TMDIChildUdp::Lecture);
  connect(Suite, &QTimer::timeout, this, &TMDIChildUdp::Lecture);
  // Local.Repondre mirrors the box because Carte saves Local, not the widget.
  connect(SelRepondre, &QCheckBox::toggled, this, [this](bool oui) {
    Local.Repondre = oui;
    Vise();
  });

  // These calls come last: Titre reads the socket state, and Vise uses the box, Pairs and
  // SansCible.
  FormCreate();
  Titre();
  Vise();
  Timer1->start();
}

// The socket is a child object, deleted only by the base destructor, so its signals are cut first:
// abort must not call back into a window being destroyed. Liaison 0 leaves Coeur before SansCible
// is freed, as Coeur lives in the base class and outlasts it.
TMDIChildUdp::~TMDIChildUdp() {
  Socket->disconnect(this);
  Socket->abort();
  Coeur.OteLiaison(0);
}

QString TMDIChildUdp::Adresse() const {
  return QStringLiteral("%1.%2.%3.%4").arg(IP[0]).arg(IP[1]).arg(IP[2]).arg(IP[3]);
}

// Returns 0 when the socket is not bound, which Titre takes as "not open".
quint16 TMDIChildUdp::PortLie() const {
  return Socket->state() == QAbstractSocket::BoundState ? Socket->localPort() : 0;
}

void TMDIChildUdp::OuvreLien() {
  Suite->stop();
  Socket->abort();
  QHostAddress local(QHostAddress::AnyIPv4);
  // The condition also fills local. An empty setting keeps AnyIPv4, while "::1" parses correctly
  // but is refused by the protocol test.
  if (!Local.AdresseLocale.isEmpty() && (!local.setAddress(Local.AdresseLocale) ||
                                         local.protocol() != QAbstractSocket::IPv4Protocol)) {
    Coeur.Trace.Evenement(TexteTerminal::Erreur, Couleur::Vert,
                          {{QStringLiteral("adresse locale « %1 » : attendu une adresse IPv4")
                                .arg(Local.AdresseLocale),
                            Couleur::Rouge}});
    Titre();
    return;
  }
  // Sans partage : un port déjà pris le dit, au lieu de voler ses datagrammes.
  if (!Socket->bind(local, quint16(Local.PortLocal), QAbstractSocket::DontShareAddress)) {
    const QAbstractSocket::SocketError e = Socket->error();
    const int code = CodeErreurSocket(e, Socket->errorString());
    const QString texte = TexteErreurEcoute(code, QStringLiteral("bind"));
    TraceErreur(code, texte);
    Titre();
    Vise();
    ErreurApplication(texte);
    return;
  }
  TailleReception = PrepareSocketUdp(Socket, TailleReceptionVoulue);
  Coeur.TraceEvenement(QStringLiteral("Socket UDP ouverte sur "),
                       TexteAdresse(Socket->localAddress(), Socket->localPort()));
  Titre();
  Vise();
}

// Never returns null: without a target the result is SansCible. The label and the liaison chosen
// in Coeur change together here, so what is displayed is what gets used. A destination port of 0
// means no destination, and a DernierExpediteur of 0 means nobody has written yet.
LiaisonUdp &TMDIChildUdp::Vise() {
  LiaisonUdp *l = nullptr;
  if (SelRepondre->isChecked()) {
    l = DernierExpediteur ? Pairs->Trouve(DernierExpediteur) : nullptr;
    lDestination->setText(l ? QStringLiteral("vers ") +
                                  TexteAdresse(l->Cible().adresse, l->Cible().port)
                            : QStringLiteral("vers : aucun expéditeur encore"));
  } else if (Coeur.Port) {
    l = &Pairs->De(QHostAddress(Adresse()), quint16(Coeur.Port));
    lDestination->setText(QStringLiteral("vers ") +
                          TexteAdresse(l->Cible().adresse, l->Cible().port));
  } else {
    lDestination->setText(QStringLiteral("vers : aucune destination"));
  }
  Coeur.ChoisitLiaison(l ? l->Numero() : 0);
  return l ? *l : *SansCible;
}

void TMDIChildUdp::Lecture() {
  const LectureUdp l = LitDatagrammes(Socket, TrancheLectureMs);
  for (const DatagrammeLu &d : l.datagrammes) {
    const std::uint64_t n = Pairs->De(d.de.adresse, d.de.port).Numero();
    // The last datagram of the batch wins: senders A, B, A leave A as the one to answer.
    DernierExpediteur = n;
    ArriveeOctets a;
    a.Lien = n;
    TraceReception(
        d.octets, QStringLiteral("<DE ") + TexteAdresse(d.de.adresse, d.de.port) + QLatin1Char('>'),
        a);
  }
  for (const ErreurUdp &e : l.erreurs) {
    // A zero code means no system error number came with the error, so it is derived from the Qt
    // error and its text.
    const int code = e.code ? e.code : CodeErreurSocket(e.sorte, e.texte);
    QString texte = e.texte;
    if (!e.vers.adresse.isNull())
      texte = (e.sorte == QAbstractSocket::ConnectionRefusedError
                   ? QStringLiteral("port injoignable : rien n'écoute sur %1 (%2)")
                   : QStringLiteral("%2, vers %1"))
                  .arg(TexteAdresse(e.vers.adresse, e.vers.port), e.texte);
    TraceErreur(code, texte);
  }
  // The zero-delay timer lets the window handle other events before reading the rest.
  if (l.reste)
    Suite->start();
  if (!l.datagrammes.isEmpty() && SelRepondre->isChecked())
    Vise();
}

void TMDIChildUdp::TraceErreur(int code, const QString &texte) {
  Coeur.TraceErreur(code, QLatin1Char(' ') + texte);
}

void TMDIChildUdp::btnEcrireClick() {
  // La liaison prise juste avant l'envoi : la boîte d'une trame fautive
  // laisse arriver des datagrammes, et d'autres pairs.
  QByteArray trame;
  if (Coeur.PrepareEmission(eEcritText->text(), trame))
    Coeur.Envoie(Vise(), trame);
}

// Asks SansCible whoever the target is, since the peers' liaisons are built on the same socket.
bool TMDIChildUdp::EnvoiLibre() const { return SansCible->Libre(); }

// Only stores the values; a new local port or address takes effect at the next OuvreLien.
void TMDIChildUdp::AppliqueReglages() {
  IP[0] = FenSelIp->SelIP1->value();
  IP[1] = FenSelIp->SelIP2->value();
  IP[2] = FenSelIp->SelIP3->value();
  IP[3] = FenSelIp->SelIP4->value();
  Local.PortLocal = FenSelIp->SelPortLocal->value();
  Local.AdresseLocale = FenSelIp->SelAdresseLocale->text();
  FenSelIp->LitReglages(Coeur);
  Titre();
  Vise();
}

void TMDIChildUdp::ChargeReglages() {
  FenSelIp->MontreAdresse(true);
  FenSelIp->MontreUdp();
  FenSelIp->SelIP1->setValue(IP[0]);
  FenSelIp->SelIP2->setValue(IP[1]);
  FenSelIp->SelIP3->setValue(IP[2]);
  FenSelIp->SelIP4->setValue(IP[3]);
  FenSelIp->SelPortLocal->setValue(Local.PortLocal);
  FenSelIp->SelAdresseLocale->setText(Local.AdresseLocale);
  FenSelIp->EcritReglages(Coeur);
}

// The bound port comes first: with 5000 bound and 6000 just entered, the title still says 5000. If
// the setting is 0, the system picks the port and the title shows the real one.
QString TMDIChildUdp::TitreOuvert() const {
  return QStringLiteral("UDP sur port local %1 vers %2: %3")
      .arg(PortLie() ? PortLie() : Local.PortLocal)
      .arg(Adresse())
      .arg(Coeur.Port);
}

void TMDIChildUdp::Titre() {
  setWindowTitle(PortLie() ? TitreOuvert()
                           : QStringLiteral("UDP non ouverte, port local %1").arg(Local.PortLocal));
}

QVariantMap TMDIChildUdp::Carte() const { return CarteUdp(Coeur.Port, IP, Local, Coeur.Reglages); }

void TMDIChildUdp::PoseCarte(const QVariantMap &reglages) {
  PoseCarteUdp(reglages, Coeur.Port, IP, Local, Coeur.Reglages);
  // toggled fires only if the box changes, so Vise is still called below for a new address or
  // port.
  SelRepondre->setChecked(Local.Repondre);
  Titre();
  Vise();
}
