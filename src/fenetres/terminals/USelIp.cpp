#include "USelIp.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <climits>

TFenSelIp *FenSelIp = nullptr;

Trailers ReglagesIp::TrailersChoisis() const { return TrailersDe(*this); }

namespace {
template <class T> T *Nomme(T *w, const char *nom) {
  w->setObjectName(QLatin1String(nom));
  return w;
}

QSpinBox *Spin(QWidget *parent, const char *nom, int min, int max, int valeur) {
  auto *s = Nomme(new QSpinBox(parent), nom);
  s->setRange(min, max);
  s->setValue(valeur);
  return s;
}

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
  SelIP1 = Spin(this, "SelIP1", 0, 255, 192);
  SelIP2 = Spin(this, "SelIP2", 0, 255, 168);
  SelIP3 = Spin(this, "SelIP3", 0, 255, 1);
  SelIP4 = Spin(this, "SelIP4", 0, 255, 100);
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
  SelPort = Spin(this, "SelPort", 0, 65535, 44818);

  GroupeTimeOuts = Nomme(new QGroupBox(QStringLiteral("Time outs"), this), "GroupeTimeOuts");
  SelTimeOut = Spin(GroupeTimeOuts, "SelTimeOut", INT_MIN, INT_MAX, 1000);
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
  gauche->addWidget(GroupeTimeOuts);
  gauche->addStretch();

  // --- colonne du milieu : capture et affichage ---
  GroupeCapture = Nomme(new QGroupBox(QStringLiteral("Mode de capture"), this), "GroupeCapture");
  SelSurLong =
      Nomme(new QRadioButton(QStringLiteral("Sur longueur :"), GroupeCapture), "SelSurLong");
  SelSurCar = Nomme(new QRadioButton(QStringLiteral("Sur caractère de stop :"), GroupeCapture),
                    "SelSurCar");
  SelSurLong->setChecked(true);
  SelLongAttend = Spin(GroupeCapture, "SelLongAttend", 1, 255, 10);
  SelCarFin = Nomme(new QGroupBox(QStringLiteral("Caractère :"), GroupeCapture), "SelCarFin");
  ItemsCarFin = new QButtonGroup(SelCarFin);
  auto *cr = new QRadioButton(QStringLiteral("CR"), SelCarFin);
  auto *lf = new QRadioButton(QStringLiteral("LF"), SelCarFin);
  auto *autre = new QRadioButton(QStringLiteral("Autre :"), SelCarFin);
  ItemsCarFin->addButton(cr, 0);
  ItemsCarFin->addButton(lf, 1);
  ItemsCarFin->addButton(autre, 2);
  cr->setChecked(true);
  SelValCarFin = Spin(SelCarFin, "SelValCarFin", 0, 255, 0);
  auto *gCar = new QGridLayout(SelCarFin);
  gCar->addWidget(cr, 0, 0);
  gCar->addWidget(lf, 1, 0);
  gCar->addWidget(autre, 2, 0);
  gCar->addWidget(SelValCarFin, 2, 1);
  auto *gCap = new QGridLayout(GroupeCapture);
  gCap->addWidget(SelSurLong, 0, 0);
  gCap->addWidget(SelLongAttend, 0, 1);
  gCap->addWidget(SelSurCar, 1, 0, 1, 2);
  gCap->addWidget(SelCarFin, 2, 0, 1, 2);

  SelAvecChaine =
      Nomme(new QCheckBox(QStringLiteral("Avec affichage chaine"), this), "SelAvecChaine");
  SelAvecHexa =
      Nomme(new QCheckBox(QStringLiteral("Avec affichage hexadécimal"), this), "SelAvecHexa");
  SelAvecChaine->setChecked(true);
  SelAvecHexa->setChecked(true);
  auto *milieu = new QVBoxLayout;
  milieu->addWidget(GroupeCapture);
  milieu->addWidget(SelAvecChaine);
  milieu->addWidget(SelAvecHexa);
  milieu->addStretch();

  // --- colonne de droite : trailers d'écriture ---
  GroupeEcriture = Nomme(new QGroupBox(QStringLiteral("Ecriture"), this), "GroupeEcriture");
  SelAvecDebut = Nomme(new QCheckBox(QStringLiteral("Envoyer caractère de début"), GroupeEcriture),
                       "SelAvecDebut");
  SelValDebut = Spin(GroupeEcriture, "SelValDebut", 0, 255, 2);
  SelAvecFin = Nomme(new QCheckBox(QStringLiteral("Envoyer caractère de fin"), GroupeEcriture),
                     "SelAvecFin");
  SelValFin = Spin(GroupeEcriture, "SelValFin", 0, 255, 3);
  SelAvecCRLF =
      Nomme(new QCheckBox(QStringLiteral("Envoyer CR LF en fin"), GroupeEcriture), "SelAvecCRLF");
  SelAvecCRC16 =
      Nomme(new QCheckBox(QStringLiteral("Envoyer CRC16 en fin"), GroupeEcriture), "SelAvecCRC16");
  SelAvecFFSomme =
      Nomme(new QCheckBox(QStringLiteral("Envoyer $FF - Somme() en fin"), GroupeEcriture),
            "SelAvecFFSomme");
  SelAvecLRC8 = Nomme(new QCheckBox(QStringLiteral("Envoyer LRC8 ASCII en fin"), GroupeEcriture),
                      "SelAvecLRC8");
  auto *gEcr = new QGridLayout(GroupeEcriture);
  gEcr->addWidget(SelAvecDebut, 0, 0);
  gEcr->addWidget(SelValDebut, 0, 1);
  gEcr->addWidget(SelAvecFin, 1, 0);
  gEcr->addWidget(SelValFin, 1, 1);
  gEcr->addWidget(SelAvecCRLF, 2, 0, 1, 2);
  gEcr->addWidget(SelAvecCRC16, 3, 0, 1, 2);
  gEcr->addWidget(SelAvecFFSomme, 4, 0, 1, 2);
  gEcr->addWidget(SelAvecLRC8, 5, 0, 1, 2);
  gEcr->setRowStretch(6, 1);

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
  auto *tout = new QVBoxLayout(this);
  tout->addLayout(colonnes);
  tout->addLayout(boutons);

  // Bord fixe : la taille de conception, agrandie si la police l'exige.
  const QSize voulue = QSize(611, 263).expandedTo(sizeHint());
  setFixedSize(voulue);
}

TFenSelIp::~TFenSelIp() {
  if (FenSelIp == this)
    FenSelIp = nullptr;
}

int TFenSelIp::Montre() {
  if (EnUsage)
    return QDialog::Rejected;
  EnUsage = true;
  const int r = exec();
  EnUsage = false;
  return r;
}

int TFenSelIp::ItemCarFin() const { return ItemsCarFin->checkedId(); }

void TFenSelIp::ChoisitCarFin(int item) {
  if (QAbstractButton *b = ItemsCarFin->button(item))
    b->setChecked(true);
}

void TFenSelIp::MontreAdresse(bool visible) {
  // Le libellé et les points restent : seules les valeurs disparaissent.
  SelIP1->setVisible(visible);
  SelIP2->setVisible(visible);
  SelIP3->setVisible(visible);
  SelIP4->setVisible(visible);
}

void TFenSelIp::LitReglages(ReglagesIp &r) const {
  r.Port = SelPort->value();
  r.SurCar = SelSurCar->isChecked();
  r.LongAttend = SelLongAttend->value();
  r.AvecChaine = SelAvecChaine->isChecked();
  r.AvecHexa = SelAvecHexa->isChecked();
  r.AvecDebut = SelAvecDebut->isChecked();
  r.AvecFin = SelAvecFin->isChecked();
  r.AvecCRLF = SelAvecCRLF->isChecked();
  r.AvecCRC16 = SelAvecCRC16->isChecked();
  r.AvecFFSomme = SelAvecFFSomme->isChecked();
  r.AvecLRC8 = SelAvecLRC8->isChecked();
  r.ValDebut = SelValDebut->value();
  r.ValFin = SelValFin->value();
}

void TFenSelIp::EcritReglages(const ReglagesIp &r) {
  if (r.SurCar)
    SelSurCar->setChecked(true);
  else
    SelSurLong->setChecked(true);
  SelPort->setValue(r.Port);
  SelLongAttend->setValue(r.LongAttend);
  SelAvecChaine->setChecked(r.AvecChaine);
  SelAvecHexa->setChecked(r.AvecHexa);
  SelAvecDebut->setChecked(r.AvecDebut);
  SelAvecFin->setChecked(r.AvecFin);
  SelAvecCRLF->setChecked(r.AvecCRLF);
  SelAvecCRC16->setChecked(r.AvecCRC16);
  SelAvecFFSomme->setChecked(r.AvecFFSomme);
  SelAvecLRC8->setChecked(r.AvecLRC8);
  SelValDebut->setValue(r.ValDebut);
  SelValFin->setValue(r.ValFin);
}
