/*
 * Builds the modal dialog that sets the network parameters of a TCP client, a TCP server or a UDP
 * window, and carries them to and from a CoeurTcp or a key/value map. One set of controls serves
 * these uses: MontreAdresse, then MontreUdp for UDP, chooses what shows, EcritReglages or
 * PoseCarte fills the controls, Montre runs the modal loop, and LitReglages or Carte reads the
 * result. The controls themselves hold the state between two uses, so what a caller doesn't write
 * again stays as it was left. The four address boxes act as one field: a dotted address entered in
 * one spreads over the next ones.
 */
#include "USelIp.h"

#include "CarteReglages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <climits>

TFenSelIp *FenSelIp = nullptr;

namespace {
// Hands its argument back, so a widget is created, named and stored in one expression.
template <class T> T *Nomme(T *w, const char *nom) {
  w->setObjectName(QLatin1String(nom));
  return w;
}

// Une case de l'adresse. Elle laisse passer une adresse pointée, tapée ou
// collée ("192.168.1.20", "10.") le temps que le dialogue la répartisse sur
// les cases ; une partie au-delà de 255 refuse le tout.
class TCaseOctet : public QSpinBox {
public:
  TCaseOctet(QWidget *parent, const char *nom, int valeur) : QSpinBox(parent) {
    setObjectName(QLatin1String(nom));
    setRange(0, 255);
    setValue(valeur);
  }

protected:
  QValidator::State validate(QString &texte, int &pos) const override {
    // Without a dot the spin box applies its own rule, hence the range 0 to 255.
    if (!texte.contains(QLatin1Char('.')))
      return QSpinBox::validate(texte, pos);
    static const QRegularExpression pointee(QStringLiteral("^\\s*\\d{0,3}(\\.\\d{0,3}){1,3}\\s*$"));
    if (!pointee.match(texte).hasMatch())
      return QValidator::Invalid;
    for (const QString &partie : texte.trimmed().split(QLatin1Char('.')))
      if (partie.toInt() > 255)
        return QValidator::Invalid;
    // Intermediate keeps the text in the field without making it a value of the box. Invalid would
    // refuse the keystroke or the paste, and RepartitAdresse would have nothing to spread.
    return QValidator::Intermediate;
  }
};

QLabel *Point(QWidget *parent) {
  auto *l = new QLabel(QStringLiteral("."), parent);
  QFont f = l->font();
  f.setBold(true);
  f.setPointSize(f.pointSize() + 6);
  l->setFont(f);
  return l;
}
} // namespace

TFenSelIp::TFenSelIp(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FenSelIp"));
  setWindowTitle(QStringLiteral("Sélection des paramètres d'un client IP"));
  setModal(true);
  QFont police(QStringLiteral("MS Sans Serif"));
  police.setStyleHint(QFont::SansSerif);
  police.setPointSize(8);
  setFont(police);

  // --- colonne de gauche : adresse, port, time-out ---
  lAdresse = Nomme(new QLabel(QStringLiteral("Adresse IP distante :"), this), "lAdresse");
  // Adresse d'un réseau privé, jamais jointe par les tests.
  SelIP1 = new TCaseOctet(this, "SelIP1", 192);
  SelIP2 = new TCaseOctet(this, "SelIP2", 168);
  SelIP3 = new TCaseOctet(this, "SelIP3", 1);
  SelIP4 = new TCaseOctet(this, "SelIP4", 100);
  // The dot is watched on the line edit inside each spin box. textEdited fires for user input, not
  // for setValue, so RepartitAdresse can write the boxes without being called again by its own
  // changes.
  for (int i = 0; i < 4; ++i)
    connect(CaseIp(i)->findChild<QLineEdit *>(), &QLineEdit::textEdited, this,
            [this, i](const QString &texte) {
              if (texte.contains(QLatin1Char('.')))
                RepartitAdresse(i, texte);
            });
  // Cachées pour un serveur, elles gardent leur place : les points aussi.
  for (QSpinBox *s : {SelIP1, SelIP2, SelIP3, SelIP4}) {
    QSizePolicy p = s->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    s->setSizePolicy(p);
  }
  auto *ligneIp = new QHBoxLayout;
  ligneIp->setSpacing(2);
  ligneIp->addWidget(SelIP1);
  ligneIp->addWidget(Point(this));
  ligneIp->addWidget(SelIP2);
  ligneIp->addWidget(Point(this));
  ligneIp->addWidget(SelIP3);
  ligneIp->addWidget(Point(this));
  ligneIp->addWidget(SelIP4);
  ligneIp->addStretch();

  auto *lPort = Nomme(new QLabel(QStringLiteral("Port IP utilisé :"), this), "lPort");
  SelPort = Fabrique::Champ(this, "SelPort", 0, 65535, 44818);

  SelReconnexion =
      Fabrique::Case(this, "SelReconnexion", QStringLiteral("Reconnexion automatique"), false);
  SelReconnexion->setToolTip(
      QStringLiteral("Après une coupure ou un échec, reconnecte au bout de 1 s, puis 2, 4... "
                     "jusqu'à 30 s entre deux essais"));

  GroupeLocal = Nomme(new QGroupBox(QStringLiteral("Socket locale"), this), "GroupeLocal");
  SelPortLocal = Fabrique::Champ(GroupeLocal, "SelPortLocal", 0, 65535, 0);
  // Qt shows this text instead of the number when the box is at its minimum; value() still returns
  // the number, which is what Carte stores.
  SelPortLocal->setSpecialValueText(QStringLiteral("au choix du système"));
  SelPortLocal->setToolTip(QStringLiteral("Le port où la fenêtre reçoit ; 0 : un port libre"));
  SelAdresseLocale = Nomme(new QLineEdit(GroupeLocal), "SelAdresseLocale");
  SelAdresseLocale->setPlaceholderText(QStringLiteral("toutes"));
  SelAdresseLocale->setMaxLength(15);
  // Une IPv4 pointée, ou rien pour toutes les adresses de la machine.
  SelAdresseLocale->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("^(\\d{1,3}(\\.\\d{0,3}){0,3})?$")), SelAdresseLocale));
  auto *gLocal = new QGridLayout(GroupeLocal);
  gLocal->addWidget(new QLabel(QStringLiteral("Port local :"), GroupeLocal), 0, 0);
  gLocal->addWidget(SelPortLocal, 0, 1);
  gLocal->addWidget(new QLabel(QStringLiteral("Adresse locale :"), GroupeLocal), 1, 0);
  gLocal->addWidget(SelAdresseLocale, 1, 1);

  GroupeTimeOuts = Nomme(new QGroupBox(QStringLiteral("Time outs"), this), "GroupeTimeOuts");
  SelTimeOut = Fabrique::Champ(GroupeTimeOuts, "SelTimeOut", INT_MIN, INT_MAX, 1000);
  auto *gTo = new QHBoxLayout(GroupeTimeOuts);
  gTo->addWidget(new QLabel(QStringLiteral("Global"), GroupeTimeOuts));
  gTo->addWidget(SelTimeOut);
  gTo->addStretch();

  auto *gauche = new QVBoxLayout;
  gauche->addWidget(lAdresse);
  gauche->addLayout(ligneIp);
  auto *lignePort = new QHBoxLayout;
  lignePort->addWidget(lPort);
  lignePort->addWidget(SelPort);
  lignePort->addStretch();
  gauche->addLayout(lignePort);
  gauche->addWidget(SelReconnexion);
  gauche->addWidget(GroupeLocal);
  gauche->addWidget(GroupeTimeOuts);
  gauche->addStretch();

  // --- colonne du milieu : capture et affichage ; à droite l'écriture ---
  CreeGroupes(this, Forme::Ip);
  // The widgets placed here and in the right-hand column come from the GroupesReglages base, so
  // CreeGroupes has to run before the layouts take them.
  auto *milieu = new QVBoxLayout;
  milieu->addWidget(GroupeCapture);
  milieu->addWidget(SelAvecChaine);
  milieu->addWidget(SelAvecHexa);
  milieu->addStretch();

  BitBtn1 = Nomme(
      new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this),
      "BitBtn1");
  BitBtn2 = Nomme(new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                  QStringLiteral("Annuler"), this),
                  "BitBtn2");
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  auto *colonnes = new QHBoxLayout;
  colonnes->addLayout(gauche);
  colonnes->addLayout(milieu);
  colonnes->addWidget(GroupeEcriture);
  auto *boutons = new QHBoxLayout;
  boutons->addStretch();
  boutons->addWidget(BitBtn1);
  boutons->addWidget(BitBtn2);
  // Layouts created without a parent get one when added here; Qt then destroys them with the
  // dialog.
  auto *tout = new QVBoxLayout(this);
  tout->addLayout(colonnes);
  tout->addWidget(GroupeOptions);
  tout->addLayout(boutons);

  // Bord fixe : la taille de conception, agrandie si la police l'exige.
  const QSize voulue = QSize(611, 263).expandedTo(sizeHint());
  // The hint is taken before MontreAdresse or MontreUdp hides anything, so the local socket group
  // and the reconnection box both count, and the fixed size suits each form of the dialog.
  setFixedSize(voulue);
}

// Clears the shared pointer when it designates this object; destroying another instance leaves it
// alone.
TFenSelIp::~TFenSelIp() {
  if (FenSelIp == this)
    FenSelIp = nullptr;
}

int TFenSelIp::Montre() {
  // A second request gets the same answer as Annuler, and the window already being served keeps
  // the dialog.
  if (EnUsage)
    return QDialog::Rejected;
  // exec runs a nested event loop in which another window can ask for the dialog. The flag covers
  // the whole call, including the moment when the dialog is hidden but exec hasn't returned.
  EnUsage = true;
  const int r = exec();
  EnUsage = false;
  return r;
}

// i must be 0 to 3, as no check is made: the constructor loop and RepartitAdresse both stop before
// 4. The four boxes must already exist.
QSpinBox *TFenSelIp::CaseIp(int i) const {
  QSpinBox *const cases[4] = {SelIP1, SelIP2, SelIP3, SelIP4};
  return cases[i];
}

void TFenSelIp::RepartitAdresse(int depuis, const QString &texte) {
  const QStringList parties = texte.trimmed().split(QLatin1Char('.'));
  int derniere = depuis;
  for (int k = 0; k < parties.size() && depuis + k < 4; ++k) {
    QSpinBox *c = CaseIp(depuis + k);
    // Une partie vide laisse la case telle qu'elle était.
    if (!parties[k].isEmpty())
      c->setValue(parties[k].toInt());
    else if (k == 0)
      c->setValue(c->value()); // le point tapé seul s'efface
    // Counted even when the part is empty: that is how a trailing dot moves the focus one box on.
    derniere = depuis + k;
  }
  // Le point final tapé passe à la case suivante, comme une tabulation.
  QSpinBox *suite = CaseIp(derniere);
  // With the content selected, the next digit typed replaces the old value instead of being added
  // to it.
  suite->setFocus();
  suite->selectAll();
}

void TFenSelIp::MontreAdresse(bool visible) {
  // Le libellé et les points restent : seules les valeurs disparaissent.
  SelIP1->setVisible(visible);
  SelIP2->setVisible(visible);
  SelIP3->setVisible(visible);
  SelIP4->setVisible(visible);
  // Un serveur ne se reconnecte pas : l'option est celle du client.
  SelReconnexion->setVisible(visible);
  // The instance is shared, so the traces of an earlier UDP use are undone here. For this reason
  // MontreUdp comes after this call, not before.
  GroupeLocal->setVisible(false);
  setWindowTitle(QStringLiteral("Sélection des paramètres d'un client IP"));
}

// Sets each control that MontreAdresse touches, so the result doesn't depend on the value given to
// it.
void TFenSelIp::MontreUdp() {
  SelIP1->setVisible(true);
  SelIP2->setVisible(true);
  SelIP3->setVisible(true);
  SelIP4->setVisible(true);
  SelReconnexion->setVisible(false);
  GroupeLocal->setVisible(true);
  setWindowTitle(QStringLiteral("Sélection des paramètres d'une socket UDP"));
}

void TFenSelIp::LitReglages(CoeurTcp &c) const {
  c.Port = SelPort->value();
  // isHidden tells whether the box itself was hidden by MontreAdresse or MontreUdp. isVisible
  // would also be false once the dialog has closed, and the client's choice would be lost. For a
  // hidden box c.Reconnexion keeps its value.
  if (!SelReconnexion->isHidden())
    c.Reconnexion = SelReconnexion->isChecked();
  Lit(c.Reglages);
}

// The reconnection box follows c even when hidden. The address boxes aren't touched here.
void TFenSelIp::EcritReglages(const CoeurTcp &c) {
  SelPort->setValue(c.Port);
  SelReconnexion->setChecked(c.Reconnexion);
  Ecrit(c.Reglages);
}

QVariantMap TFenSelIp::Carte(SorteFenetre sorte) const {
  ReglagesTerminal r;
  Lit(r);
  const int ip[4] = {SelIP1->value(), SelIP2->value(), SelIP3->value(), SelIP4->value()};
  const bool avecIp = sorte == SorteFenetre::ClientIp || sorte == SorteFenetre::Udp;
  // A null address is passed for a sort that has no remote end, so the hidden boxes' values aren't
  // handed over.
  QVariantMap m = CarteTcp(sorte, SelPort->value(), avecIp ? ip : nullptr, r);
  if (sorte == SorteFenetre::ClientIp)
    m.insert(QStringLiteral("Reconnexion"), SelReconnexion->isChecked());
  if (sorte == SorteFenetre::Udp) {
    m.insert(QStringLiteral("PortLocal"), SelPortLocal->value());
    m.insert(QStringLiteral("AdresseLocale"), SelAdresseLocale->text());
  }
  return m;
}

void TFenSelIp::PoseCarte(const QVariantMap &carte) {
  // The settings, the port and the address start from what the controls hold now. PoseCarteTcp
  // changes them from the map, and writing them back leaves a control unchanged when its key is
  // absent.
  ReglagesTerminal r;
  Lit(r);
  int port = SelPort->value();
  int ip[4] = {SelIP1->value(), SelIP2->value(), SelIP3->value(), SelIP4->value()};
  PoseCarteTcp(carte, port, ip, r);
  SelPort->setValue(port);
  SelIP1->setValue(ip[0]);
  SelIP2->setValue(ip[1]);
  SelIP3->setValue(ip[2]);
  SelIP4->setValue(ip[3]);
  // value() gives an invalid QVariant for a missing key, which separates "absent" from a stored
  // false, 0 or empty text.
  if (const auto v = carte.value(QStringLiteral("Reconnexion")); v.isValid())
    SelReconnexion->setChecked(v.toBool());
  if (const auto v = carte.value(QStringLiteral("PortLocal")); v.isValid())
    SelPortLocal->setValue(v.toInt());
  if (const auto v = carte.value(QStringLiteral("AdresseLocale")); v.isValid())
    SelAdresseLocale->setText(v.toString());
  Ecrit(r);
}
