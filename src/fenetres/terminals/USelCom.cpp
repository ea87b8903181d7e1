/*
 * Dialog that chooses a serial port and its settings. On showing, FormShow either displays the
 * port already open as fixed text, or fills an editable list and starts a timer that refreshes it
 * when the set of ports changes. Settings travel as a QVariantMap: PoseCarte puts one into the
 * controls and Carte reads them back, both relying on the inherited Lit for the common part. The
 * port is read separately, by PortChoisi. Execute runs the dialog modally and keeps EnService set
 * meanwhile.
 */
#include "USelCom.h"

#include "COMDRV2.h"
#include "CarteReglages.h"
#include "MemoireReglages.h"
#include "PortSerie.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <optional>

// The constructor does not set this pointer; the destructor clears it if it designates the dialog
// being destroyed.
TFenSelCom *FenSelCom = nullptr;

namespace {
// One line per known detail, with the USB identifiers as four hexadecimal digits: a vid of 1027
// shows as 0403. The result is empty when nothing is known, and RemplitPorts then sets no tooltip.
QString Infobulle(const PortDecouvert &p) {
  QStringList l;
  if (!p.description.isEmpty())
    l.append(p.description);
  if (!p.fabricant.isEmpty())
    l.append(p.fabricant);
  if (p.avecIds)
    l.append(QStringLiteral("USB %1:%2")
                 .arg(p.vid, 4, 16, QLatin1Char('0'))
                 .arg(p.pid, 4, 16, QLatin1Char('0')));
  return l.join(QLatin1Char('\n'));
}

} // namespace

// --- Dialogue -----------------------------------------------------------------

TFenSelCom::TFenSelCom(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FenSelCom"));
  setWindowTitle(QStringLiteral("Sélection des paramètres d'une voie"));
  QFont police;
  police.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Nimbus Sans")});
  police.setPixelSize(11);
  setFont(police);
  // Source of the port list for RemplitPorts and RelevePorts; both take an empty function to mean
  // that there are no ports.
  Decouverte = [] { return Plateforme().Decouvre(); };

  // Port, en haut
  Label1 = new QLabel(QStringLiteral("Nom du port Windows à ouvrir :"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  SelPort = new QComboBox(this);
  SelPort->setObjectName(QStringLiteral("SelPort"));
  // Éditable : un port que la liste ne montre pas (pseudo-terminal, lien
  // /dev/serial/by-id/...) se tape.
  SelPort->setEditable(true);
  // Without this, confirming a typed name with Enter would add it to the list as if it had been
  // discovered.
  SelPort->setInsertPolicy(QComboBox::NoInsert);
  SelPort->setMinimumWidth(300);
  Releve = new QTimer(this);
  Releve->setObjectName(QStringLiteral("Releve"));
  Releve->setInterval(IntervalleReleveMs);
  connect(Releve, &QTimer::timeout, this, &TFenSelCom::RelevePorts);
  // Takes the place of the list when a port is already open; FormShow displays one or the other.
  lSelPort = new QLabel(this);
  lSelPort->setObjectName(QStringLiteral("lSelPort"));
  lSelPort->setMinimumWidth(300);
  lSelPort->hide();
  auto *lignePort = new QHBoxLayout;
  lignePort->addWidget(Label1);
  lignePort->addWidget(SelPort);
  lignePort->addWidget(lSelPort);
  lignePort->addStretch(1);

  // The labels are data: Carte converts the chosen one to a number and PoseCarte searches for the
  // speed among them. They may come in any order, but each must stay a bare number and "Autre"
  // must stay last, since both methods find it by that position.
  SelVitesse = new TGroupeRadio(
      this, "SelVitesse", QStringLiteral("Vitesse"),
      {QStringLiteral("110"), QStringLiteral("300"), QStringLiteral("600"), QStringLiteral("1200"),
       QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
       QStringLiteral("14400"), QStringLiteral("19200"), QStringLiteral("38400"),
       QStringLiteral("56000"), QStringLiteral("57600"), QStringLiteral("115200"),
       QStringLiteral("128000"), QStringLiteral("256000"), QStringLiteral("230400"),
       QStringLiteral("460800"), QStringLiteral("921600"), QStringLiteral("Autre")});
  SelVitesse->FixeItemIndex(6);
  SelVitesse->Serre();
  // Dix-neuf choix sur deux colonnes, la vitesse libre sous « Autre ».
  SelVitesseAutre = Fabrique::Champ(SelVitesse, "SelVitesseAutre", 1, INT_MAX, 9600);
  SelVitesseAutre->setMinimumHeight(18);
  {
    QGridLayout *g = SelVitesse->Grille();
    // Lays the buttons out in columns of ten. Index 9 (38400) ends the first column, index 10
    // (56000) starts the second, and index 18 ("Autre") lands on row 8, which leaves row 9 of that
    // column for the free speed.
    for (int i = 0; i < SelVitesse->Items().size(); ++i) {
      g->removeWidget(SelVitesse->Bouton(i));
      g->addWidget(SelVitesse->Bouton(i), i % 10, i / 10);
    }
    g->addWidget(SelVitesseAutre, 9, 1);
  }
  // The position counts from 5 bits: Carte adds 5 to the index and PoseCarte subtracts it, so the
  // choices must stay consecutive.
  SelLong = new TGroupeRadio(this, "SelLong", QStringLiteral("Longueur"),
                             {QStringLiteral("5 bits"), QStringLiteral("6 bits"),
                              QStringLiteral("7 bits"), QStringLiteral("8 bits")});
  SelLong->FixeItemIndex(3);
  // The index itself is the value stored under "Parite". Reordering the choices would change the
  // meaning of maps already saved; the same holds for the stop bits and the flow control below.
  SelParite =
      new TGroupeRadio(this, "SelParite", QStringLiteral("Parité"),
                       {QStringLiteral("Sans"), QStringLiteral("Impaire"), QStringLiteral("Paire"),
                        QStringLiteral("Marque"), QStringLiteral("Espace")});
  SelParite->FixeItemIndex(0);
  SelStop = new TGroupeRadio(
      this, "SelStop", QStringLiteral("Arrêt"),
      {QStringLiteral("1 stop"), QStringLiteral("1,5 stop"), QStringLiteral("2 stops")});
  SelStop->FixeItemIndex(0);
  SelFlux = new TGroupeRadio(this, "SelFlux", QStringLiteral("Contrôle de flux"),
                             {QStringLiteral("Aucun"), QStringLiteral("RTS/CTS"),
                              QStringLiteral("XON/XOFF"), QStringLiteral("DTR/DSR")},
                             Qt::Horizontal);
  SelFlux->FixeItemIndex(0);
  SelFlux->Serre();

  // Cadence pour les appareils lents et demi-duplex RS-485, en ms.
  auto champMs = [](QWidget *parent, const char *nom, int max) {
    QSpinBox *c = Fabrique::Champ(parent, nom, 0, max, 0);
    c->setMinimumHeight(18);
    return c;
  };
  GroupeCadence = new QGroupBox(QStringLiteral("Cadence d'émission (ms)"), this);
  GroupeCadence->setObjectName(QStringLiteral("GroupeCadence"));
  SelEntreCar = champMs(GroupeCadence, "SelEntreCar", 60000);
  SelFinLigne = champMs(GroupeCadence, "SelFinLigne", 60000);
  SelFinTrame = champMs(GroupeCadence, "SelFinTrame", 60000);
  {
    auto *g = new QGridLayout(GroupeCadence);
    g->setContentsMargins(4, 2, 4, 2);
    g->setVerticalSpacing(2);
    g->addWidget(new QLabel(QStringLiteral("Entre caractères"), GroupeCadence), 0, 0);
    g->addWidget(SelEntreCar, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Après fin de ligne"), GroupeCadence), 0, 2);
    g->addWidget(SelFinLigne, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Après trame"), GroupeCadence), 0, 4);
    g->addWidget(SelFinTrame, 0, 5);
  }
  GroupeRs485 = new QGroupBox(QStringLiteral("RS-485"), this);
  GroupeRs485->setObjectName(QStringLiteral("GroupeRs485"));
  SelRs485 = new QCheckBox(QStringLiteral("Demi-duplex"), GroupeRs485);
  SelRs485->setObjectName(QStringLiteral("SelRs485"));
  SelRs485Avant = champMs(GroupeRs485, "SelRs485Avant", 1000);
  SelRs485Apres = champMs(GroupeRs485, "SelRs485Apres", 1000);
  SelSansEcho = new QCheckBox(QStringLiteral("Retirer l'écho"), GroupeRs485);
  SelSansEcho->setObjectName(QStringLiteral("SelSansEcho"));
  {
    auto *g = new QGridLayout(GroupeRs485);
    g->setContentsMargins(4, 2, 4, 2);
    g->setVerticalSpacing(2);
    g->addWidget(SelRs485, 0, 0);
    g->addWidget(new QLabel(QStringLiteral("RTS avant"), GroupeRs485), 0, 1);
    g->addWidget(SelRs485Avant, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("après"), GroupeRs485), 0, 3);
    g->addWidget(SelRs485Apres, 0, 4);
    g->addWidget(SelSansEcho, 0, 5);
  }
  // Lignes serrées : le dialogue reste compact.
  for (TGroupeRadio *g : {SelLong, SelParite, SelStop})
    g->Serre();

  GroupeTimeOuts = new QGroupBox(QStringLiteral("Time outs"), this);
  GroupeTimeOuts->setObjectName(QStringLiteral("GroupeTimeOuts"));
  // The bounds are those of int, so negative values can be typed and reach the map unchanged.
  SelTimeOut = Fabrique::Champ(GroupeTimeOuts, "SelTimeOut", INT_MIN, INT_MAX, 1000);
  SelTimeOutCar = Fabrique::Champ(GroupeTimeOuts, "SelTimeOutCar", INT_MIN, INT_MAX, 0);
  SelTimeOut->setMinimumHeight(18);
  SelTimeOutCar->setMinimumHeight(18);
  {
    auto *g = new QGridLayout(GroupeTimeOuts);
    g->setContentsMargins(4, 2, 4, 2);
    g->setVerticalSpacing(2);
    g->addWidget(new QLabel(QStringLiteral("Global"), GroupeTimeOuts), 0, 0);
    g->addWidget(SelTimeOut, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Caractère"), GroupeTimeOuts), 1, 0);
    g->addWidget(SelTimeOutCar, 1, 1);
  }

  // Called at this point so that the common controls come after the port and line controls and
  // before the buttons in the tab order. The layouts below also need the groups it creates.
  CreeGroupes(this, Forme::Serie);

  BitBtn1 =
      new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                            QStringLiteral("Annuler"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  // Vitesse à gauche sur toute la hauteur ; au milieu les trois petits
  // groupes puis le mode de capture ; à droite les time outs puis l'écriture.
  auto *petits = new QHBoxLayout;
  petits->setSpacing(4);
  petits->addWidget(SelLong);
  petits->addWidget(SelParite);
  petits->addWidget(SelStop);
  auto *milieu = new QVBoxLayout;
  milieu->setSpacing(2);
  milieu->addLayout(petits);
  milieu->addWidget(GroupeCapture, 1);
  auto *boutons = new QHBoxLayout;
  boutons->addStretch(1);
  boutons->addWidget(BitBtn1);
  boutons->addWidget(BitBtn2);
  auto *droite = new QVBoxLayout;
  droite->setSpacing(2);
  droite->addWidget(GroupeTimeOuts);
  droite->addWidget(GroupeEcriture, 1);
  droite->addLayout(boutons);
  auto *corps = new QHBoxLayout;
  corps->setSpacing(4);
  corps->addWidget(SelVitesse);
  corps->addLayout(milieu, 1);
  corps->addLayout(droite);
  auto *tout = new QVBoxLayout(this);
  tout->setContentsMargins(6, 2, 6, 4);
  tout->setSpacing(2);
  tout->addLayout(lignePort);
  tout->addLayout(corps, 1);
  auto *ligne = new QHBoxLayout;
  ligne->setSpacing(4);
  ligne->addWidget(SelFlux);
  ligne->addWidget(GroupeCadence);
  ligne->addWidget(GroupeRs485);
  ligne->addStretch(1);
  tout->addLayout(ligne);
  tout->addWidget(GroupeOptions);

  // Bord fixe : la taille de conception, agrandie si les textes l'exigent
  // (la police de remplacement est plus large que celle d'origine).
  setFixedSize(QSize(611, 263).expandedTo(sizeHint()));
}

// The test protects the global pointer when it designates another instance of the dialog.
TFenSelCom::~TFenSelCom() {
  if (FenSelCom == this)
    FenSelCom = nullptr;
}

// Returns -1 without showing anything when Disponible refuses, otherwise the result of exec: 1 for
// OK, 0 for cancel. Callers must therefore compare with the accepted code, not just test for a
// non-zero value.
int TFenSelCom::Execute() {
  if (!Disponible())
    return -1;
  EnService = true;
  // exec runs its own event loop, during which the dialog can be destroyed, for instance along
  // with its parent. The guarded pointer then becomes null and EnService, a member of the dead
  // object, is not written.
  QPointer<TFenSelCom> moi(this);
  const int r = exec();
  if (moi)
    EnService = false;
  return r;
}

void TFenSelCom::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  // A spontaneous event comes from the window system, such as a window being restored. Running
  // FormShow then would replace the port being typed with the proposed one.
  if (!e->spontaneous())
    FormShow();
}

// Prepares the port row for one of two cases. With a port already open, the name is shown as text
// and neither the discovery nor the timer is started; otherwise the list is filled and the
// proposed port is offered for editing.
void TFenSelCom::FormShow() {
  if (!PortOuvert.isEmpty()) {
    lSelPort->setText(PortOuvert);
    SelPort->hide();
    lSelPort->show();
    return;
  }
  RemplitPorts();
  // Adding items to an empty list selects the first one, so the selection is removed to avoid
  // offering a port nobody chose. It has to come before the text is set, because index -1 also
  // clears the edit field.
  SelPort->setCurrentIndex(-1);
  SelPort->setEditText(PortPropose);
  lSelPort->hide();
  SelPort->show();
  Releve->start();
}

// A hidden dialog has no list to keep up to date, so the periodic discovery stops with it.
void TFenSelCom::hideEvent(QHideEvent *e) {
  Releve->stop();
  QDialog::hideEvent(e);
}

namespace {
// Sorted, so that two discoveries returning the same ports in a different order compare as equal.
// Only paths count: a new description alone does not make the list change.
QStringList Chemins(const QList<PortDecouvert> &ports) {
  QStringList c;
  for (const PortDecouvert &p : ports)
    c.append(p.chemin);
  c.sort();
  return c;
}
} // namespace

// Runs at each tick of Releve and refills the list only when the discovered paths differ from
// those of the last fill. A port that merely becomes busy does not trigger a refill.
void TFenSelCom::RelevePorts() {
  // Liste déroulée : on ne la change pas sous les yeux de l'utilisateur.
  if (!SelPort->isVisible() || SelPort->view()->isVisible())
    return;
  // Ni la découverte ni l'état des ports n'ouvrent de port : ouvrir lève DTR
  // et fait redémarrer bien des cartes. La liste ne change que si les ports
  // changent.
  const QList<PortDecouvert> ports = Decouverte ? Decouverte() : QList<PortDecouvert>();
  if (Chemins(ports) == cheminsListes)
    return;
  // Le choix en cours (ou le texte tapé) reste.
  const QString texte = SelPort->currentText();
  RemplitPorts();
  // An exact match selects the entry again. Otherwise the index is -1, which empties the field,
  // and the text is put back by hand: "/dev/ttyUSB0" is no longer found once its entry reads
  // "/dev/ttyUSB0 (Occupé)", yet it stays in the field.
  const int i = SelPort->findText(texte);
  SelPort->setCurrentIndex(i);
  if (i < 0)
    SelPort->setEditText(texte);
}

// Rebuilds the list from a new discovery: natural order first, then recent ports moved ahead, then
// one entry per port that is present. It leaves the selection for the caller to restore.
void TFenSelCom::RemplitPorts() {
  SelPort->clear();
  QList<PortDecouvert> ports = Decouverte ? Decouverte() : QList<PortDecouvert>();
  // Records the whole discovery, including ports skipped below as absent. RelevePorts compares
  // against a whole discovery too; if absent ports were left out here, one of them would cause a
  // refill at every tick.
  cheminsListes = Chemins(ports);
  QCollator ordre;
  ordre.setNumericMode(true); // ttyUSB2 avant ttyUSB10
  std::sort(ports.begin(), ports.end(), [&](const PortDecouvert &a, const PortDecouvert &b) {
    return ordre.compare(a.chemin, b.chemin) < 0;
  });
  // Les ports utilisés récemment d'abord.
  if (const MemoireReglages *m = MemoireCourante()) {
    QStringList chemins;
    for (const PortDecouvert &p : ports)
      chemins.append(p.chemin);
    const QStringList ordreRecent = PortsRecentsEnTete(chemins, m->PortsRecents());
    // The rank of a port is its position in ordreRecent. The stable sort keeps the natural order
    // from the first sort between ports of equal rank.
    std::stable_sort(ports.begin(), ports.end(),
                     [&](const PortDecouvert &a, const PortDecouvert &b) {
                       return ordreRecent.indexOf(a.chemin) < ordreRecent.indexOf(b.chemin);
                     });
  }
  for (const PortDecouvert &p : ports) {
    QString texte;
    // A busy port stays in the list and can be chosen. Its mark must begin with a space, because
    // PortChoisi cuts the text there to recover the path.
    switch (EtatSansOuvrir(p.chemin)) {
    case EtatPort::Libre:
      texte = p.chemin;
      break;
    case EtatPort::Occupe:
      texte = p.chemin + QStringLiteral(" (Occupé)");
      break;
    case EtatPort::Absent:
      // Moves on to the next port of the outer loop, so an absent port gets neither entry nor
      // tooltip.
      continue;
    }
    SelPort->addItem(texte);
    const QString bulle = Infobulle(p);
    if (!bulle.isEmpty())
      SelPort->setItemData(SelPort->count() - 1, bulle, Qt::ToolTipRole);
  }
}

// Keeps what comes before the first space, so "/dev/ttyS0 (Occupé)" gives "/dev/ttyS0". Trimming
// comes first, otherwise a leading space would leave nothing. A typed path is cut at a space in
// the same way, and an empty field gives an empty string.
QString TFenSelCom::PortChoisi() const {
  QString texte = SelPort->currentText().trimmed();
  const qsizetype espace = texte.indexOf(QLatin1Char(' '));
  if (espace >= 0)
    texte.truncate(espace);
  return texte;
}

// Reads the controls into a map, starting with the common settings. A radio group with no choice
// leaves its key out instead of storing a false value, and PoseCarte then leaves the matching
// control as it is.
QVariantMap TFenSelCom::Carte() const {
  ReglagesTerminal r;
  Lit(r);
  QVariantMap c = CarteCommuns(SorteFenetre::Serie, r);
  bool ok = false;
  // The conversion succeeds for the numbered speeds, so "9600" is stored as 9600. It fails for
  // "Autre", recognised as the last item, whose speed comes from the free field, and also when
  // nothing is chosen.
  const int vitesse = SelVitesse->TexteChoisi().toInt(&ok);
  if (ok)
    c.insert(QStringLiteral("Vitesse"), vitesse);
  else if (SelVitesse->ItemIndex() == SelVitesse->Items().size() - 1)
    c.insert(QStringLiteral("Vitesse"), Nombre(SelVitesseAutre));
  if (SelParite->ItemIndex() >= 0)
    c.insert(QStringLiteral("Parite"), SelParite->ItemIndex());
  // Stores the number of bits, not the index: index 3 gives 8.
  if (SelLong->ItemIndex() >= 0)
    c.insert(QStringLiteral("Longueur"), 5 + SelLong->ItemIndex());
  if (SelStop->ItemIndex() >= 0)
    c.insert(QStringLiteral("Stop"), SelStop->ItemIndex()); // 0 un, 1 un et demi, 2 deux
  if (SelFlux->ItemIndex() >= 0)
    c.insert(QStringLiteral("Flux"), SelFlux->ItemIndex());
  c.insert(QStringLiteral("EntreCaracteres"), Nombre(SelEntreCar));
  c.insert(QStringLiteral("FinLigne"), Nombre(SelFinLigne));
  c.insert(QStringLiteral("FinTrame"), Nombre(SelFinTrame));
  c.insert(QStringLiteral("Rs485"), SelRs485->isChecked());
  c.insert(QStringLiteral("Rs485Avant"), Nombre(SelRs485Avant));
  c.insert(QStringLiteral("Rs485Apres"), Nombre(SelRs485Apres));
  c.insert(QStringLiteral("SansEcho"), SelSansEcho->isChecked());
  c.insert(QStringLiteral("TimeOut"), Nombre(SelTimeOut));
  c.insert(QStringLiteral("TimeOutCar"), Nombre(SelTimeOutCar));
  // The stop character is stored as its code: CR gives 13, LF gives 10, and the third choice takes
  // the number in the field.
  switch (SelCarFin->ItemIndex()) {
  case 0:
    c.insert(QStringLiteral("CarFin"), 13);
    break;
  case 1:
    c.insert(QStringLiteral("CarFin"), 10);
    break;
  case 2:
    // The mask keeps the code within one byte, whatever number is read: 256 would give 0.
    c.insert(QStringLiteral("CarFin"), Nombre(SelValCarFin) & 0xFF);
    break;
  default:
    break;
  }
  return c;
}

// Puts a map into the controls, as the reverse of Carte. For the settings specific to the serial
// port, a missing key leaves its control alone, so a partial map can be laid over what is shown.
void TFenSelCom::PoseCarte(const QVariantMap &c) {
  ReglagesTerminal r;
  // Starting from the current state of the controls means that whatever PoseCommuns does not set
  // is written back unchanged by Ecrit.
  Lit(r);
  PoseCommuns(c, r);
  Ecrit(r);
  // Tells a missing key from a stored 0, which is a valid value for several settings, such as no
  // parity or a zero delay.
  auto entier = [&](const char *cle) -> std::optional<int> {
    const auto it = c.constFind(QLatin1String(cle));
    if (it == c.constEnd())
      return std::nullopt;
    return it->toInt();
  };
  if (const auto v = entier("Vitesse")) {
    // 115200 is in the list and selects its button; 250000 is not, so "Autre" is selected and the
    // free field receives 250000. Zero or a negative speed changes nothing.
    const qsizetype i = SelVitesse->Items().indexOf(QString::number(*v));
    if (i >= 0) {
      SelVitesse->FixeItemIndex(int(i));
    } else if (*v > 0) {
      // Une vitesse hors liste est celle de « Autre ».
      SelVitesse->FixeItemIndex(int(SelVitesse->Items().size() - 1));
      SelVitesseAutre->setValue(*v);
    }
  }
  // The bounds match the five parity choices, 0 to 4; any other value keeps the current one.
  if (const auto v = entier("Parite"); v && *v >= 0 && *v <= 4)
    SelParite->FixeItemIndex(*v);
  if (const auto v = entier("Longueur"))
    SelLong->FixeItemIndex(*v - 5);
  if (const auto v = entier("Stop"))
    SelStop->FixeItemIndex(*v);
  if (const auto v = entier("Flux"))
    SelFlux->FixeItemIndex(*v);
  // Keys and fields must pair up as in Carte. setValue limits each number to the bounds of its
  // field: 70000 under "FinTrame" would show as 60000.
  const std::pair<const char *, QSpinBox *> champs[] = {{"EntreCaracteres", SelEntreCar},
                                                        {"FinLigne", SelFinLigne},
                                                        {"FinTrame", SelFinTrame},
                                                        {"Rs485Avant", SelRs485Avant},
                                                        {"Rs485Apres", SelRs485Apres}};
  for (const auto &[cle, champ] : champs)
    if (const auto v = entier(cle))
      champ->setValue(*v);
  // Read without entier because the value is a boolean; a missing key keeps the box as it is.
  if (const auto it = c.constFind(QStringLiteral("Rs485")); it != c.constEnd())
    SelRs485->setChecked(it->toBool());
  if (const auto it = c.constFind(QStringLiteral("SansEcho")); it != c.constEnd())
    SelSansEcho->setChecked(it->toBool());
  if (const auto v = entier("TimeOut"))
    SelTimeOut->setValue(*v);
  if (const auto v = entier("TimeOutCar"))
    SelTimeOutCar->setValue(*v);
  if (const auto v = entier("CarFin")) {
    // 13 selects CR, 10 selects LF and any other code the third choice: 3 gives index 2 with 3 in
    // the field. The field is set in all three cases, so moving to "Autre" by hand starts from the
    // current character.
    SelCarFin->FixeItemIndex(*v == 10 ? 1 : *v == 13 ? 0 : 2);
    SelValCarFin->setValue(*v);
  }
}
