/*
 * Builds the capture, writing and trace groups shared by the two settings dialogs, and copies
 * values between their controls and a ReglagesTerminal. Check boxes are made from the settings
 * table and kept by key in Cases, so Ecrit and Lit walk the table and handle each common setting
 * that has a box, while the other controls are copied one by one. CreeGroupes has to run first: it
 * sets forme, which decides what is offered and how numbers are read, and it creates the controls
 * that Ecrit and Lit dereference. The stop character controls are created here, but Ecrit and Lit
 * leave them alone, so the dialog has to transfer them.
 */
#include "GroupesReglages.h"

#include "Journal.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

// --- Groupes de réglages ------------------------------------------------------------

bool GroupesReglages::AuDialogue(const DefReglage &d) const {
  // The fenetres member is a set of bits: the setting is offered when the bit of the current form
  // is set and MembreCommun accepts it too.
  const unsigned bits = forme == Forme::Serie ? Fenetres::Serie : Fenetres::Ip;
  return (d.fenetres & bits) && MembreCommun(d);
}

// Searches the table for the key and names the box "Sel" plus that key, so "AvecFin" gives
// "SelAvecFin". A key that is unknown, has no label or is not offered in this form stops a debug
// build at the assertion; a release build gets a null pointer.
QCheckBox *GroupesReglages::CaseReglage(QWidget *parent, const char *cle) {
  for (const DefReglage &d : TousLesReglages()) {
    if (qstrcmp(d.cle, cle) != 0 || !d.libelle || !AuDialogue(d))
      continue;
    QCheckBox *c = Fabrique::Case(parent, qPrintable(QStringLiteral("Sel") + QLatin1String(cle)),
                                  QString::fromUtf8(d.libelle), d.defaut.toBool());
    // This entry is what makes Ecrit and Lit handle the box; without it the box would show but its
    // state would never be copied.
    Cases.insert(QLatin1String(cle), c);
    return c;
  }
  Q_ASSERT_X(false, "CaseReglage", cle);
  return nullptr;
}

// Same search as CaseReglage, but the setting must be an integer and needs no label. The field is
// not put in Cases, so a new one also needs its own line in Ecrit and in Lit.
QSpinBox *GroupesReglages::ChampReglage(QWidget *parent, const char *cle) {
  for (const DefReglage &d : TousLesReglages())
    if (qstrcmp(d.cle, cle) == 0 && d.type == TypeReglage::Entier && AuDialogue(d))
      return Fabrique::Champ(parent, qPrintable(QStringLiteral("Sel") + QLatin1String(cle)),
                             int(d.min), int(d.max), d.defaut.toInt());
  Q_ASSERT_X(false, "ChampReglage", cle);
  return nullptr;
}

void GroupesReglages::CreeGroupes(QWidget *dialogue, Forme f) {
  // Must be set before any control is made, since CaseReglage and ChampReglage filter on it
  // through AuDialogue.
  forme = f;
  using namespace Fabrique;
  const bool serie = forme == Forme::Serie;
  // Les libellés sont ceux du système ("chaine" sans accent, "Ecriture") :
  // gardés tels quels exprès.

  GroupeCapture = new QGroupBox(QStringLiteral("Mode de capture"), dialogue);
  GroupeCapture->setObjectName(QStringLiteral("GroupeCapture"));
  SelSurLong = Radio(GroupeCapture, "SelSurLong", QStringLiteral("Sur longueur :"));
  SelSurLong->setChecked(true);
  SelSurCar = Radio(GroupeCapture, "SelSurCar", QStringLiteral("Sur caractère de stop :"));
  SelLongAttend = ChampReglage(GroupeCapture, "LongAttend");
  SelCarFin =
      new TGroupeRadio(GroupeCapture, "SelCarFin", QStringLiteral("Caractère :"),
                       {QStringLiteral("CR"), QStringLiteral("LF"), QStringLiteral("Autre :")});
  SelCarFin->FixeItemIndex(0);
  SelValCarFin = Champ(SelCarFin, "SelValCarFin", 0, 255, 0);
  SelCarFin->Grille()->addWidget(SelValCarFin, 2, 1);
  if (serie)
    SelSiNonVide = CaseReglage(GroupeCapture, "SiNonVide");
  // L'affichage : dans le groupe pour la série, sous lui pour les fenêtres TCP.
  QWidget *affichage = serie ? GroupeCapture : dialogue;
  SelAvecChaine = CaseReglage(affichage, "AvecChaine");
  SelAvecHexa = CaseReglage(affichage, "AvecHexa");
  auto *gCap = new QGridLayout(GroupeCapture);
  gCap->addWidget(SelSurLong, 0, 0);
  if (serie) {
    gCap->setContentsMargins(4, 2, 4, 2);
    gCap->setVerticalSpacing(0);
    gCap->addWidget(SelLongAttend, 0, 1, Qt::AlignLeft);
    gCap->addWidget(SelSurCar, 1, 0, Qt::AlignTop);
    gCap->addWidget(SelCarFin, 1, 1);
    gCap->addWidget(SelSiNonVide, 2, 0, 1, 2);
    gCap->addWidget(SelAvecChaine, 3, 0, 1, 2);
    gCap->addWidget(SelAvecHexa, 4, 0, 1, 2);
  } else {
    gCap->addWidget(SelLongAttend, 0, 1);
    gCap->addWidget(SelSurCar, 1, 0, 1, 2);
    gCap->addWidget(SelCarFin, 2, 0, 1, 2);
  }

  GroupeEcriture = new QGroupBox(QStringLiteral("Ecriture"), dialogue);
  GroupeEcriture->setObjectName(QStringLiteral("GroupeEcriture"));
  SelAvecDebut = CaseReglage(GroupeEcriture, "AvecDebut");
  SelValDebut = ChampReglage(GroupeEcriture, "ValDebut");
  SelAvecFin = CaseReglage(GroupeEcriture, "AvecFin");
  SelValFin = ChampReglage(GroupeEcriture, "ValFin");
  SelAvecCRLF = CaseReglage(GroupeEcriture, "AvecCRLF");
  SelAvecCRC16 = CaseReglage(GroupeEcriture, "AvecCRC16");
  SelAvecFFSomme = CaseReglage(GroupeEcriture, "AvecFFSomme");
  SelAvecLRC8 = CaseReglage(GroupeEcriture, "AvecLRC8");
  auto *gEcr = new QGridLayout(GroupeEcriture);
  gEcr->addWidget(SelAvecDebut, 0, 0);
  gEcr->addWidget(SelValDebut, 0, 1);
  gEcr->addWidget(SelAvecFin, 1, 0);
  gEcr->addWidget(SelValFin, 1, 1);
  gEcr->addWidget(SelAvecCRLF, 2, 0, 1, 2);
  gEcr->addWidget(SelAvecCRC16, 3, 0, 1, 2);
  gEcr->addWidget(SelAvecFFSomme, 4, 0, 1, 2);
  gEcr->addWidget(SelAvecLRC8, 5, 0, 1, 2);

  if (serie) {
    // Le dialogue série est compact : lignes serrées, chaque contrôle à la
    // hauteur que sa police demande.
    gEcr->setContentsMargins(4, 2, 4, 2);
    gEcr->setVerticalSpacing(0);
    SelCarFin->Serre();
    for (QSpinBox *s : {SelLongAttend, SelValDebut, SelValFin})
      s->setMinimumHeight(18);
  } else {
    // The six rows above are 0 to 5; the empty row 6 takes the spare height and keeps them
    // together at the top.
    gEcr->setRowStretch(6, 1);
  }

  // Options de la trace : le dialogue pose le groupe sous les autres, il
  // grandit avec lui.
  GroupeOptions = new QGroupBox(QStringLiteral("Trace"), dialogue);
  GroupeOptions->setObjectName(QStringLiteral("GroupeOptions"));
  // Les options de la table, à la suite, quatre par ligne ; le journal et son
  // fichier sur la dernière.
  QList<QCheckBox *> options;
  // Boxes follow the order of the table, both on screen and in the tab order. A setting added to
  // the table for the trace therefore appears here without any change to this code.
  for (const DefReglage &d : TousLesReglages())
    if (d.place == PlaceReglage::Trace && AuDialogue(d))
      options << CaseReglage(GroupeOptions, d.cle);
  // These pointers are shortcuts into Cases. They are null when the table offers no such box in
  // this form, so test them before use.
  SelHorodatage = Cases.value(QStringLiteral("Horodatage"));
  SelTempsReponse = Cases.value(QStringLiteral("TempsReponse"));
  SelVerifierReponses = Cases.value(QStringLiteral("VerifierReponses"));
  SelDecoder = Cases.value(QStringLiteral("Decoder"));
  SelJournal = CaseReglage(GroupeOptions, "Journal");
  SelFichierJournal = new QLineEdit(GroupeOptions);
  SelFichierJournal->setObjectName(QStringLiteral("SelFichierJournal"));
  SelFichierJournal->setPlaceholderText(QStringLiteral("fichier par défaut de la fenêtre"));
  // The name "x" is a dummy: only the folder of the resulting path is kept, to be shown in the
  // tooltip.
  const QString dossier =
      QFileInfo(TJournal::CheminDefaut(QStringLiteral("x"), QDate::currentDate())).path();
  SelFichierJournal->setToolTip(QStringLiteral("Un fichier .log ; vide : %1/<fenêtre>-<date>.log")
                                    .arg(QDir::toNativeSeparators(dossier)));
  SelFichierJournal->setMaxLength(4096);
  SelFichierJournal->setMinimumWidth(200);
  auto *gOpt = new QGridLayout(GroupeOptions);
  if (serie) {
    gOpt->setContentsMargins(4, 2, 4, 2);
    gOpt->setVerticalSpacing(0);
  }
  constexpr int ParLigne = 4;
  for (int i = 0; i < options.size(); ++i)
    gOpt->addWidget(options[i], i / ParLigne, i % ParLigne);
  // Rounds up to the first free row: 4 options fill row 0 and give 1, 5 options spill onto row 1
  // and give 2. The file field then spans the three columns left beside the box.
  const int derniere = int((options.size() + ParLigne - 1) / ParLigne);
  gOpt->addWidget(SelJournal, derniere, 0);
  gOpt->addWidget(SelFichierJournal, derniere, 1, 1, ParLigne - 1);
}

int GroupesReglages::Valeur(const QSpinBox *champ) const {
  // La série lit le texte tapé, même non validé ; les fenêtres TCP la valeur.
  return forme == Forme::Serie ? Fabrique::Nombre(champ) : champ->value();
}

// Shows r in the controls. Spin boxes bring a value outside their bounds back to the nearest one,
// so a later Lit may return something other than what was written.
void GroupesReglages::Ecrit(const ReglagesTerminal &r) {
  if (r.SurCar)
    SelSurCar->setChecked(true);
  else
    SelSurLong->setChecked(true);
  SelLongAttend->setValue(r.LongAttend);
  // A setting without a box in this form gives a null pointer here and is skipped.
  for (const DefReglage &d : TousLesReglages())
    if (QCheckBox *c = Cases.value(QLatin1String(d.cle)); c && MembreCommun(d))
      c->setChecked(LitMembre(d, r).toBool());
  SelValDebut->setValue(r.Ecriture.ValDebut);
  SelValFin->setValue(r.Ecriture.ValFin);
  SelFichierJournal->setText(r.FichierJournal);
}

// Overwrites only the members that have a control here; the others keep what the caller had put in
// r.
void GroupesReglages::Lit(ReglagesTerminal &r) const {
  r.SurCar = SelSurCar->isChecked();
  r.LongAttend = Valeur(SelLongAttend);
  for (const DefReglage &d : TousLesReglages())
    if (QCheckBox *c = Cases.value(QLatin1String(d.cle)); c && MembreCommun(d))
      PoseMembre(d, c->isChecked(), r);
  r.Ecriture.ValDebut = Valeur(SelValDebut);
  r.Ecriture.ValFin = Valeur(SelValFin);
  // Trimming makes a name of blanks only count as empty, which means the default path.
  r.FichierJournal = SelFichierJournal->text().trimmed();
}
