/*
 * Lays out the dialog in which an EtherNet/IP message is prepared, and moves text between its
 * fields and the functions that compose the message. The constructor fills the fields with
 * starting values and connects the buttons. Each calculation button then follows one path:
 * LitChamps gathers the inputs, a composing function turns them into a MessageEthernetIP, and
 * Affiche writes the outcome back. The send button only accepts the dialog, after which Resultat
 * gives the two final texts as they stand on screen.
 */
#include "UEthernetIP.h"

#include "Boites.h"
#include "Composants.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Fabrique;

// Null while no window is registered here, and null again once the registered window is destroyed,
// so test it before use.
TFenEthernetIP *FenEthernetIP = nullptr;

namespace {
// Une grille de libellés et de valeurs ; chaque appel ajoute une ligne.
class Grille {
public:
  // The layout belongs to the group widget, so a Grille can be a local variable: the layout and
  // its rows outlive it.
  explicit Grille(QWidget *groupe) : g(new QGridLayout(groupe)), parent(groupe) {
    // Column 0 holds labels, 1 the values and 2 the optional help; spare width goes to the values.
    g->setColumnStretch(1, 1);
    g->setVerticalSpacing(4);
  }
  // Returns the widget with its own type, so a call can create a field, place it and store it in
  // its member in one expression. An empty help text leaves column 2 free on that row.
  template <class W> W *ligne(const QString &libelle, W *w, const QString &aide = QString()) {
    g->addWidget(Libelle(parent, libelle), n, 0);
    g->addWidget(w, n, 1);
    if (!aide.isEmpty())
      g->addWidget(Libelle(parent, aide), n, 2);
    ++n;
    return w;
  }
  // Call it after the last row: n is then the first unused row, which takes the spare height and
  // keeps the others packed at the top. After the eight CPF rows, 0 to 7, row 8 stretches.
  void fin() { g->setRowStretch(n, 1); }
  // Public because the constructor also sets margins on the layout and places a button in it
  // directly.
  QGridLayout *g;

private:
  QWidget *parent;
  // Next free row, moved on by each call to ligne.
  int n = 0;
};
} // namespace

TFenEthernetIP::TFenEthernetIP(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FenEthernetIP"));
  setWindowTitle(QStringLiteral("Construction d'un message pour Controllogix sur  EthernetIP"));
  // CustomizeWindowHint drops the default title bar buttons, leaving the title and the close
  // button listed here.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  // A default ChampsEthernetIP supplies the starting text of the input fields. Calculated ones,
  // such as eCPFail or eMRSize, start from a literal instead and are written by Affiche.
  const ChampsEthernetIP d;
  auto *principal = new QVBoxLayout(this);
  principal->setContentsMargins(0, 0, 0, 0);
  Defilement = new QScrollArea(this);
  Defilement->setObjectName(QStringLiteral("Defilement"));
  // The content follows the size of the scroll area but not below its own minimum. Since the
  // dialog has a fixed size, a long calculated value that widens the content makes it scroll.
  Defilement->setWidgetResizable(true);
  Defilement->setFrameShape(QFrame::NoFrame);
  principal->addWidget(Defilement);
  // Created without a parent because setWidget takes ownership of it.
  auto *contenu = new QWidget;
  Defilement->setWidget(contenu);
  auto *pile = new QVBoxLayout(contenu);

  // Paramètres communs
  auto *communs = new QGroupBox(QStringLiteral("Paramètres communs"), contenu);
  {
    auto *g = new QGridLayout(communs);
    // Puts the label in column c and its field in c + 1, so the pairs starting at 0 and 2 have
    // their fields in columns 1 and 3, the two that stretch below.
    auto place = [&](int l, int c, const QString &libelle, QWidget *w) {
      g->addWidget(Libelle(communs, libelle), l, c);
      g->addWidget(w, l, c + 1);
    };
    place(0, 0, QStringLiteral("Session (4 octets)"),
          eSession = Edition(communs, "eSession", d.eSession));
    place(0, 2, QStringLiteral("Status"), eStatus = Valeur(communs, "eStatus", d.eStatus));
    place(1, 0, QStringLiteral("Contexte (8 octets)"),
          eContexte = Edition(communs, "eContexte", d.eContexte));
    place(1, 2, QStringLiteral("Option (4 octets)"),
          eOptions = Edition(communs, "eOptions", d.eOptions));
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
  }
  pile->addWidget(communs);

  // Trame d'ouverture de session
  auto *session = new QGroupBox(QStringLiteral("Trame d'ouverture de session"), contenu);
  {
    auto *h = new QHBoxLayout(session);
    h->addWidget(Libelle(session, QStringLiteral("Protocol (2 Octets)")));
    h->addWidget(eSessionP = Edition(session, "eSessionP", d.eSessionP), 1);
    h->addWidget(Libelle(session, QStringLiteral("Options (2 Octets)")));
    h->addWidget(eSessionO = Edition(session, "eSessionO", d.eSessionO), 1);
    h->addWidget(BitBtn3 = Bouton(session, "BitBtn3", QStringLiteral("Recalculer")));
  }
  pile->addWidget(session);

  // Trame NOP
  auto *nop = new QGroupBox(QStringLiteral("Trame NOP"), contenu);
  {
    auto *h = new QHBoxLayout(nop);
    h->addStretch(1);
    h->addWidget(BitBtn5 = Bouton(nop, "BitBtn5", QStringLiteral("Recalculer")));
  }
  pile->addWidget(nop);

  // Trame sendRRdata : CPF et connection manager en haut, puis Read, Write, SLC.
  auto *rr = new QGroupBox(QStringLiteral("Trame sendRRdata"), contenu);
  auto *rrPile = new QVBoxLayout(rr);
  {
    auto *haut = new QHBoxLayout;
    auto *cpf = new QWidget(rr);
    Grille g(cpf);
    // This is a bare widget and not a group box, so its own margins would only add to those of the
    // enclosing group.
    g.g->setContentsMargins(0, 0, 0, 0);
    eInterface =
        g.ligne(QStringLiteral("Interface (4 Octets)"), Edition(cpf, "eInterface", d.eInterface));
    eTimeOut = g.ligne(QStringLiteral("Timeout (2 Octets)"), Edition(cpf, "eTimeOut", d.eTimeOut));
    eCPFcount = g.ligne(QStringLiteral("CPF items count (2 Octets)"),
                        Valeur(cpf, "eCPFcount", d.eCPFcount));
    eCPFait = g.ligne(QStringLiteral("Adresse item type"), Edition(cpf, "eCPFait", d.eCPFait),
                      QStringLiteral("(Normalement doit être NULL)"));
    // Shown through Valeur, so the user can select and copy a calculated length but cannot type
    // over it; only Affiche changes it.
    eCPFail = g.ligne(QStringLiteral("Adresse item length"),
                      Valeur(cpf, "eCPFail", QStringLiteral("#02#00")));
    eCPFaid = g.ligne(QStringLiteral("Adresse item data"), Edition(cpf, "eCPFaid", d.eCPFaid),
                      QStringLiteral("(Normalement vide)"));
    eCPFdit = g.ligne(QStringLiteral("Data item type"), Valeur(cpf, "eCPFdit", d.eCPFdit),
                      QStringLiteral("(Trame en mode non connecté)"));
    eCPFdil = g.ligne(QStringLiteral("Data item length"),
                      Valeur(cpf, "eCPFdil", QStringLiteral("#02#00")));
    g.fin();
    // Stretch factors 3 here and 2 for the connection manager share the width; the column of
    // buttons has none.
    haut->addWidget(cpf, 3);

    auto *cm = new QGroupBox(QStringLiteral("Connection manager"), rr);
    Grille c(cm);
    eCMCode = c.ligne(QStringLiteral("CM code message "), Valeur(cm, "eCMCode", d.eCMCode));
    eCMPathSize = c.ligne(QStringLiteral("CM path size"), Valeur(cm, "eCMPathSize", d.eCMPathSize));
    eCMPath1 = c.ligne(QStringLiteral("CM path "), Valeur(cm, "eCMPath1", d.eCMPath1));
    eCMTicks = c.ligne(QStringLiteral("Ticks"), Valeur(cm, "eCMTicks", d.eCMTicks));
    eCMTimeOut = c.ligne(QStringLiteral("Timeout"), Valeur(cm, "eCMTimeOut", d.eCMTimeOut));
    eMRSize =
        c.ligne(QStringLiteral("MR service size"), Valeur(cm, "eMRSize", QStringLiteral("#02#00")));
    eMRPad =
        c.ligne(QStringLiteral("MR pad si impair"), Valeur(cm, "eMRPad", QStringLiteral("#7E")));
    eRouteSize = c.ligne(QStringLiteral("Route size"), Valeur(cm, "eRouteSize", d.eRouteSize));
    eRoutePort =
        c.ligne(QStringLiteral("Route port et slot"), Valeur(cm, "eRoutePort", d.eRoutePort));
    // The one editable field of this group; its other rows are labels.
    eRouteSlot = c.ligne(QStringLiteral("Route slot"), Edition(cm, "eRouteSlot", d.eRouteSlot));
    c.fin();
    haut->addWidget(cm, 2);

    auto *boutons = new QVBoxLayout;
    boutons->addWidget(BitBtn6 = Bouton(rr, "BitBtn6", QStringLiteral("Recalculer Read")));
    boutons->addWidget(BitBtn1 = Bouton(rr, "BitBtn1", QStringLiteral("Recalculer Write")));
    boutons->addWidget(BitBtn2 = Bouton(rr, "BitBtn2", QStringLiteral("SLC Read")));
    boutons->addStretch(1);
    haut->addLayout(boutons);
    rrPile->addLayout(haut);

    // Les longues suites d'octets ont une ligne à elles.
    auto *longues = new QGridLayout;
    // Only the value column stretches, as in Grille, whose rows are not used here because this
    // layout has no widget of its own.
    longues->setColumnStretch(1, 1);
    longues->addWidget(Libelle(rr, QStringLiteral("MR message")), 0, 0);
    longues->addWidget(eMRMessage = Valeur(rr, "eMRMessage", QStringLiteral("#07#07")), 0, 1);
    longues->addWidget(Libelle(rr, QStringLiteral("Data item data")), 1, 0);
    longues->addWidget(eCPFdid = Valeur(rr, "eCPFdid", QStringLiteral("#07#07")), 1, 1);
    rrPile->addLayout(longues);

    auto *bas = new QHBoxLayout;
    auto *lecture = new QGroupBox(QStringLiteral("CIP Read Data Service"), rr);
    Grille l(lecture);
    eCIPCode = l.ligne(QStringLiteral("Service"), Valeur(lecture, "eCIPCode", d.eCIPCode));
    eCIPLength = l.ligne(QStringLiteral("CIP IOI length (words)"),
                         Valeur(lecture, "eCIPLength", QStringLiteral("#7E")));
    eCIPType = l.ligne(QStringLiteral("Tag type"), Edition(lecture, "eCIPType", d.eCIPType));
    eCIPSize = l.ligne(QStringLiteral("Tag size (octets)"),
                       Valeur(lecture, "eCIPSize", QStringLiteral("#7E")));
    eCIPTag = l.ligne(QStringLiteral("Tag"), Edition(lecture, "eCIPTag", d.eCIPTag));
    eCIPPad = l.ligne(QStringLiteral("Pad si impaire"),
                      Valeur(lecture, "eCIPPad", QStringLiteral("#7E")));
    eIndice = l.ligne(QStringLiteral("Indice"), Edition(lecture, "eIndice", d.eIndice));
    eCIPIOI = l.ligne(QStringLiteral("CIP IOI Adresse"),
                      Valeur(lecture, "eCIPIOI", QStringLiteral("CIP IOI Adresse")));
    eCIPNombre =
        l.ligne(QStringLiteral("Nombre éléments"), Edition(lecture, "eCIPNombre", d.eCIPNombre));
    l.fin();
    bas->addWidget(lecture, 1);

    auto *ecriture = new QGroupBox(QStringLiteral("CIP Write Data Service"), rr);
    Grille w(ecriture);
    eCIPCode2 = w.ligne(QStringLiteral("Service"), Valeur(ecriture, "eCIPCode2", d.eCIPCode2));
    // An empty label keeps this row in the grid: the address is not shown twice, and the caption
    // sends the user to the Read group.
    w.ligne(QStringLiteral("CIP IOI Adresse (idem Read)"), Libelle(ecriture, QString()));
    ewritetype =
        w.ligne(QStringLiteral("Adreviated type"), Edition(ecriture, "ewritetype", d.ewritetype));
    eWriteSize = w.ligne(QStringLiteral("Size"), Edition(ecriture, "eWriteSize", d.eWriteSize));
    eWriteData = w.ligne(QStringLiteral("Data"), Edition(ecriture, "eWriteData", d.eWriteData));
    w.fin();
    bas->addWidget(ecriture, 1);

    auto *slc = new QGroupBox(QStringLiteral("Execute PCCC"), rr);
    Grille s(slc);
    eCMCode2 = s.ligne(QStringLiteral("CM code message "), Valeur(slc, "eCMCode2", d.eCMCode2));
    eCMPath2 = s.ligne(QStringLiteral("CM path "), Valeur(slc, "eCMPath2", d.eCMPath2));
    eRequestor = s.ligne(QStringLiteral("RequestorID"), Valeur(slc, "eRequestor", d.eRequestor));
    eSLCCode = s.ligne(QStringLiteral("SLC commande"), Valeur(slc, "eSLCCode", d.eSLCCode));
    esLCstatus = s.ligne(QStringLiteral("SLC status"), Valeur(slc, "esLCstatus", d.esLCstatus));
    eSLCtns = s.ligne(QStringLiteral("SLC TNS"), Edition(slc, "eSLCtns", d.eSLCtns));
    eSLCCommande =
        s.ligne(QStringLiteral("SLC Read command"), Edition(slc, "eSLCCommande", d.eSLCCommande));
    s.fin();
    bas->addWidget(slc, 1);
    rrPile->addLayout(bas);
  }
  pile->addWidget(rr);

  // Trame finale
  auto *finale = new QGroupBox(QStringLiteral("Trame finale"), contenu);
  {
    Grille g(finale);
    eTrameEntete = g.ligne(QStringLiteral("Entête"),
                           Edition(finale, "eTrameEntete", QStringLiteral("eTrameEntete")));
    eTrameData = g.ligne(QStringLiteral("Data"),
                         Edition(finale, "eTrameData", QStringLiteral("eTrameData")));
    BitBtn4 = Bouton(finale, "BitBtn4", QStringLiteral("Envoyer"));
    // Spans rows 0 and 1 in the help column, which is free because neither row above was given a
    // help text. Adding one would put it under the button.
    g.g->addWidget(BitBtn4, 0, 2, 2, 1);
  }
  pile->addWidget(finale);
  // Takes the height left over when the window is taller than the groups need.
  pile->addStretch(1);

  connect(BitBtn3, &QPushButton::clicked, this, &TFenEthernetIP::BitBtn3Click);
  connect(BitBtn5, &QPushButton::clicked, this, &TFenEthernetIP::BitBtn5Click);
  connect(BitBtn6, &QPushButton::clicked, this, &TFenEthernetIP::BitBtn6Click);
  connect(BitBtn1, &QPushButton::clicked, this, &TFenEthernetIP::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TFenEthernetIP::BitBtn2Click);
  // "Envoyer" ne compose rien : il ferme avec OK.
  connect(BitBtn4, &QPushButton::clicked, this, &QDialog::accept);

  // La taille de conception ne montre pas la trame finale ni son bouton :
  // assez haute pour tout voir quand l'écran le permet, le défilement
  // restant pour les petits écrans.
  QSize voulue = QSize(1230, 746);
  // Must come after the groups are all built, as the size hint counts them. For content 900 high,
  // a screen with 1040 available keeps 900, since 1040 - 40 is 1000; one with 768 gives 728 and
  // the rest is reached by scrolling.
  voulue.setHeight(std::max(voulue.height(), contenu->sizeHint().height()));
  // Sous un petit écran, la barre de titre passe avant la hauteur de conception.
  if (QScreen *ecran = QGuiApplication::primaryScreen())
    voulue.setHeight(
        std::min(std::max(746, voulue.height()), ecran->availableSize().height() - 40));
  setFixedSize(voulue);
  // Comes after setFixedSize because centring reads the width and height of the window.
  CentreSurEcran(this);
}

TFenEthernetIP::~TFenEthernetIP() {
  // Le global ne doit pas survivre à la fenêtre (arrêt puis redémarrage).
  if (FenEthernetIP == this)
    FenEthernetIP = nullptr;
}

// Reads the edits at the time of the call and composes nothing. Changes typed in the edits are
// therefore included, but an input field altered since the last calculation has no effect. Call it
// while the window still exists.
ResultatTrame TFenEthernetIP::Resultat() const {
  return {eTrameEntete->text(), eTrameData->text()};
}

// Copies the texts as typed, with no check or conversion. Read-only values are taken too, while
// the calculated ones are left out because they are outputs. An input added to ChampsEthernetIP
// has to be copied here as well, otherwise the composing functions keep receiving its default.
ChampsEthernetIP TFenEthernetIP::LitChamps() const {
  ChampsEthernetIP c;
  c.eSession = eSession->text();
  c.eStatus = eStatus->text();
  c.eContexte = eContexte->text();
  c.eOptions = eOptions->text();
  c.eSessionP = eSessionP->text();
  c.eSessionO = eSessionO->text();
  c.eInterface = eInterface->text();
  c.eTimeOut = eTimeOut->text();
  c.eCPFcount = eCPFcount->text();
  c.eCPFait = eCPFait->text();
  c.eCPFaid = eCPFaid->text();
  c.eCPFdit = eCPFdit->text();
  c.eCMCode = eCMCode->text();
  c.eCMPathSize = eCMPathSize->text();
  c.eCMPath1 = eCMPath1->text();
  c.eCMTicks = eCMTicks->text();
  c.eCMTimeOut = eCMTimeOut->text();
  c.eRouteSize = eRouteSize->text();
  c.eRoutePort = eRoutePort->text();
  c.eRouteSlot = eRouteSlot->text();
  c.eCIPCode = eCIPCode->text();
  c.eCIPType = eCIPType->text();
  c.eCIPTag = eCIPTag->text();
  c.eIndice = eIndice->text();
  c.eCIPNombre = eCIPNombre->text();
  c.eCIPCode2 = eCIPCode2->text();
  c.ewritetype = ewritetype->text();
  c.eWriteSize = eWriteSize->text();
  c.eWriteData = eWriteData->text();
  c.eCMCode2 = eCMCode2->text();
  c.eCMPath2 = eCMPath2->text();
  c.eRequestor = eRequestor->text();
  c.eSLCCode = eSLCCode->text();
  c.esLCstatus = esLCstatus->text();
  c.eSLCtns = eSLCtns->text();
  c.eSLCCommande = eSLCCommande->text();
  return c;
}

// Shows the outcome of a calculation. On error only the message appears: the return comes before
// the first write, so the fields and the previous frame stay as they were.
void TFenEthernetIP::Affiche(const MessageEthernetIP &m) {
  if (!m.erreur.isEmpty()) {
    ErreurApplication(m.erreur);
    return;
  }
  // Generic because it serves both QLineEdit and QLabel, which have no common setText. An absent
  // value leaves the field alone, so one left by an earlier calculation can remain on display; a
  // present but empty string clears it.
  auto ecrit = [](auto *composant, const std::optional<QString> &texte) {
    if (texte)
      composant->setText(*texte);
  };
  // The only field in this list that LitChamps also reads: a session written here becomes an input
  // of the next calculation.
  ecrit(eSession, m.eSession);
  ecrit(eCIPSize, m.eCIPSize);
  ecrit(eCIPPad, m.eCIPPad);
  ecrit(eCIPLength, m.eCIPLength);
  ecrit(eCIPIOI, m.eCIPIOI);
  ecrit(eMRMessage, m.eMRMessage);
  ecrit(eMRPad, m.eMRPad);
  ecrit(eMRSize, m.eMRSize);
  ecrit(eCPFdid, m.eCPFdid);
  ecrit(eCPFail, m.eCPFail);
  ecrit(eCPFdil, m.eCPFdil);
  // These two are not optional: each successful calculation replaces them, along with any change
  // made by hand.
  eTrameEntete->setText(m.eTrameEntete);
  eTrameData->setText(m.eTrameData);
  // Le début d'une trame longue reste visible.
  eTrameEntete->home(false);
  eTrameData->home(false);
}

// The inputs are read again at each click, so nothing has to be kept between calculations. The
// button numbers do not follow the screen order: 3 opens a session, 5 is NOP, 6 reads a tag, 1
// writes one and 2 is the SLC read.
void TFenEthernetIP::BitBtn3Click() { Affiche(RegisterSession(LitChamps())); }
void TFenEthernetIP::BitBtn5Click() { Affiche(Nop(LitChamps())); }
void TFenEthernetIP::BitBtn6Click() { Affiche(LectureTag(LitChamps())); }
void TFenEthernetIP::BitBtn1Click() { Affiche(EcritureTag(LitChamps())); }
void TFenEthernetIP::BitBtn2Click() { Affiche(LectureSLC(LitChamps())); }
