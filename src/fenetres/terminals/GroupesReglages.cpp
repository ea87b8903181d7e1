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

void GroupesReglages::CreeGroupes(QWidget *dialogue, Forme f) {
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
  SelLongAttend = Champ(GroupeCapture, "SelLongAttend", 1, 255, 10);
  SelCarFin =
      new TGroupeRadio(GroupeCapture, "SelCarFin", QStringLiteral("Caractère :"),
                       {QStringLiteral("CR"), QStringLiteral("LF"), QStringLiteral("Autre :")});
  SelCarFin->FixeItemIndex(0);
  SelValCarFin = Champ(SelCarFin, "SelValCarFin", 0, 255, 0);
  SelCarFin->Grille()->addWidget(SelValCarFin, 2, 1);
  if (serie)
    SelSiNonVide = Case(GroupeCapture, "SelSiNonVide",
                        QStringLiteral("Ne commencer une réception que si buffer non vide"), true);
  // L'affichage : dans le groupe pour la série, sous lui pour les fenêtres TCP.
  QWidget *affichage = serie ? GroupeCapture : dialogue;
  SelAvecChaine = Case(affichage, "SelAvecChaine", QStringLiteral("Avec affichage chaine"), true);
  SelAvecHexa = Case(affichage, "SelAvecHexa", QStringLiteral("Avec affichage hexadécimal"), true);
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
  SelAvecDebut =
      Case(GroupeEcriture, "SelAvecDebut", QStringLiteral("Envoyer caractère de début"), false);
  SelValDebut = Champ(GroupeEcriture, "SelValDebut", 0, 255, 2);
  SelAvecFin =
      Case(GroupeEcriture, "SelAvecFin", QStringLiteral("Envoyer caractère de fin"), false);
  SelValFin = Champ(GroupeEcriture, "SelValFin", 0, 255, 3);
  SelAvecCRLF = Case(GroupeEcriture, "SelAvecCRLF", QStringLiteral("Envoyer CR LF en fin"), false);
  SelAvecCRC16 =
      Case(GroupeEcriture, "SelAvecCRC16", QStringLiteral("Envoyer CRC16 en fin"), false);
  SelAvecFFSomme =
      Case(GroupeEcriture, "SelAvecFFSomme", QStringLiteral("Envoyer $FF - Somme() en fin"), false);
  SelAvecLRC8 =
      Case(GroupeEcriture, "SelAvecLRC8", QStringLiteral("Envoyer LRC8 ASCII en fin"), false);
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
    gEcr->setRowStretch(6, 1);
  }

  // Options de la trace : le dialogue pose le groupe sous les autres, il
  // grandit avec lui.
  GroupeOptions = new QGroupBox(QStringLiteral("Trace"), dialogue);
  GroupeOptions->setObjectName(QStringLiteral("GroupeOptions"));
  SelHorodatage = Case(GroupeOptions, "SelHorodatage", QStringLiteral("Horodatage"), false);
  SelTempsReponse =
      Case(GroupeOptions, "SelTempsReponse", QStringLiteral("Temps de réponse"), false);
  SelVerifier = Case(GroupeOptions, "SelVerifier", QStringLiteral("Vérifier les réponses"), false);
  SelDecoder = Case(GroupeOptions, "SelDecoder", QStringLiteral("Décoder"), false);
  SelJournal = Case(GroupeOptions, "SelJournal", QStringLiteral("Journal :"), false);
  SelFichierJournal = new QLineEdit(GroupeOptions);
  SelFichierJournal->setObjectName(QStringLiteral("SelFichierJournal"));
  SelFichierJournal->setPlaceholderText(QStringLiteral("fichier par défaut de la fenêtre"));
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
  gOpt->addWidget(SelHorodatage, 0, 0);
  gOpt->addWidget(SelTempsReponse, 0, 1);
  gOpt->addWidget(SelVerifier, 0, 2);
  gOpt->addWidget(SelDecoder, 0, 3);
  gOpt->addWidget(SelJournal, 1, 0);
  gOpt->addWidget(SelFichierJournal, 1, 1, 1, 3);
}

int GroupesReglages::Valeur(const QSpinBox *champ) const {
  // La série lit le texte tapé, même non validé ; les fenêtres TCP la valeur.
  return forme == Forme::Serie ? Fabrique::Nombre(champ) : champ->value();
}

void GroupesReglages::Ecrit(const ReglagesTerminal &r) {
  if (r.SurCar)
    SelSurCar->setChecked(true);
  else
    SelSurLong->setChecked(true);
  if (SelSiNonVide)
    SelSiNonVide->setChecked(r.SiNonVide);
  SelLongAttend->setValue(r.LongAttend);
  SelAvecChaine->setChecked(r.AvecChaine);
  SelAvecHexa->setChecked(r.AvecHexa);
  const Trailers &t = r.Ecriture;
  SelAvecDebut->setChecked(t.AvecDebut);
  SelAvecFin->setChecked(t.AvecFin);
  SelAvecCRLF->setChecked(t.AvecCRLF);
  SelAvecCRC16->setChecked(t.AvecCRC16);
  SelAvecFFSomme->setChecked(t.AvecFFSomme);
  SelAvecLRC8->setChecked(t.AvecLRC8);
  SelValDebut->setValue(t.ValDebut);
  SelValFin->setValue(t.ValFin);
  SelHorodatage->setChecked(r.Horodatage);
  SelTempsReponse->setChecked(r.TempsReponse);
  SelVerifier->setChecked(r.VerifierReponses);
  SelDecoder->setChecked(r.Decoder);
  SelJournal->setChecked(r.Journal);
  SelFichierJournal->setText(r.FichierJournal);
}

void GroupesReglages::Lit(ReglagesTerminal &r) const {
  r.SurCar = SelSurCar->isChecked();
  if (SelSiNonVide)
    r.SiNonVide = SelSiNonVide->isChecked();
  r.LongAttend = Valeur(SelLongAttend);
  r.AvecChaine = SelAvecChaine->isChecked();
  r.AvecHexa = SelAvecHexa->isChecked();
  Trailers &t = r.Ecriture;
  t.AvecDebut = SelAvecDebut->isChecked();
  t.AvecFin = SelAvecFin->isChecked();
  t.AvecCRLF = SelAvecCRLF->isChecked();
  t.AvecCRC16 = SelAvecCRC16->isChecked();
  t.AvecFFSomme = SelAvecFFSomme->isChecked();
  t.AvecLRC8 = SelAvecLRC8->isChecked();
  t.ValDebut = Valeur(SelValDebut);
  t.ValFin = Valeur(SelValFin);
  r.Horodatage = SelHorodatage->isChecked();
  r.TempsReponse = SelTempsReponse->isChecked();
  r.VerifierReponses = SelVerifier->isChecked();
  r.Decoder = SelDecoder->isChecked();
  r.Journal = SelJournal->isChecked();
  r.FichierJournal = SelFichierJournal->text().trimmed();
}
