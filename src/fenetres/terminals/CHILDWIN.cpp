#include "CHILDWIN.h"

#include "BarreEnvois.h"
#include "Boites.h"
#include "Bornes.h"
#include "COMDRV2.h"
#include "CarteReglages.h"
#include "Composants.h"
#include "EditionEnvoi.h"
#include "MemoireReglages.h"
#include "RenduTrace.h"
#include "UImaje.h"
#include "ULogo.h"
#include "USelCom.h"
#include "VueTrace.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {
QToolButton *BoutonPlat(const char *nom, QStyle::StandardPixmap image, const QString &bulle,
                        int cote, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setObjectName(QLatin1String(nom));
  b->setAutoRaise(true);
  b->setIcon(parent->style()->standardIcon(image));
  b->setIconSize(QSize(cote - 8, cote - 8));
  b->setFixedSize(cote, cote);
  b->setToolTip(bulle);
  return b;
}
} // namespace

TMDIChild::TMDIChild(int voie, QWidget *parent) : TFenetreTerminal(parent), Voie(voie) {
  setObjectName(QStringLiteral("MDIChild"));
  resize(978, 500);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::StyledPanel);
  btnReglage = BoutonPlat("btnReglage", QStyle::SP_FileDialogDetailedView,
                          QStringLiteral("Options"), 30, Panel1);
  btnEcrire = BoutonPlat("btnEcrire", QStyle::SP_ArrowForward, QStringLiteral("Envoyer la trame"),
                         48, Panel1);
  BitBtn1 = new QPushButton(Panel1);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
  BitBtn1->setFixedSize(30, 30);
  Button1 = BoutonPlat("Button1", QStyle::SP_FileIcon, QStringLiteral("Trame Imaje"), 24, Panel1);
  Button2 = BoutonPlat("Button2", QStyle::SP_DesktopIcon, QStringLiteral("Logo"), 24, Panel1);
  // Une icône générique ne dit pas quel constructeur s'ouvre : son nom est
  // écrit à côté.
  Button1->setText(QStringLiteral("Imaje"));
  Button2->setText(QStringLiteral("Logo"));
  for (QToolButton *b : {Button1, Button2}) {
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(16, 16));
    b->setMinimumWidth(0);
    b->setMaximumWidth(QWIDGETSIZE_MAX);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  eEcritText = new TEditionEnvoi(LongueurEditionSerie, Panel1);
  eEcritText->setObjectName(QStringLiteral("eEcritText"));
  QFont police;
  police.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("Nimbus Mono PS"), QStringLiteral("DejaVu Sans Mono")});
  police.setStyleHint(QFont::TypeWriter);
  police.setPixelSize(13);
  police.setBold(true);
  eEcritText->setFont(police);
  eEcritText->setPlainText(QStringLiteral("eEcritText"));
  // Sans retour à la ligne : sa mise en page par mots coûte le carré de la
  // longueur d'une ligne sans espace, et une trame en notation n'en a pas.
  eEcritText->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Sa taille suit le panneau, que le séparateur règle.
  eEcritText->setMinimumHeight(20);
  BrancheClavierEnvoi(eEcritText, SorteFenetre::Serie, [this] { btnEcrireClick(); });

  auto *g = new QGridLayout(Panel1);
  g->setContentsMargins(2, 2, 2, 2);
  g->setSpacing(2);
  g->addWidget(btnReglage, 0, 0);
  g->addWidget(BitBtn1, 1, 0);
  g->addWidget(btnEcrire, 0, 1, 2, 1, Qt::AlignCenter);
  g->addWidget(Button1, 0, 2);
  g->addWidget(Button2, 1, 2);
  g->addWidget(eEcritText, 0, 3, 2, 1);
  g->setColumnStretch(3, 1);
  // Répétition et trames enregistrées à droite de l'édition, sur deux
  // lignes : le panneau garde sa hauteur.
  CreeEnvois(Panel1, true);
  Envois->setMinimumWidth(380);
  g->addWidget(Envois, 0, 4, 2, 1);

  Affiche = new TVueTrace(this);
  connect(Affiche, &TVueTrace::NoteFinie, this,
          [this](const QString &t) { Commun().Trace.Note(t); });

  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(8);
  Splitter1->setChildrenCollapsible(false);
  Splitter1->addWidget(Panel1);
  Splitter1->addWidget(Affiche);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({73, 500 - 73 - 8});

  BarreLigne = new QFrame(this);
  BarreLigne->setObjectName(QStringLiteral("BarreLigne"));
  // Deux rangées : les lignes de modem, puis l'envoi d'un fichier ; sur une
  // seule, la fenêtre à sa taille de dessin rognerait leurs textes.
  auto *barre = new QVBoxLayout(BarreLigne);
  barre->setContentsMargins(4, 1, 4, 1);
  barre->setSpacing(1);
  auto *bl = new QHBoxLayout;
  bl->setSpacing(6);
  auto *bf = new QHBoxLayout;
  bf->setSpacing(6);
  barre->addLayout(bl);
  barre->addLayout(bf);
  SelDTR = new QCheckBox(QStringLiteral("DTR"), BarreLigne);
  SelDTR->setObjectName(QStringLiteral("SelDTR"));
  SelRTS = new QCheckBox(QStringLiteral("RTS"), BarreLigne);
  SelRTS->setObjectName(QStringLiteral("SelRTS"));
  btnBreak = new QPushButton(QStringLiteral("BREAK"), BarreLigne);
  btnBreak->setObjectName(QStringLiteral("btnBreak"));
  SelDureeBreak = Fabrique::Champ(BarreLigne, "SelDureeBreak", 1, 10000, 250);
  SelDureeBreak->setSuffix(QStringLiteral(" ms"));
  auto temoin = [&](const char *nom, const QString &texte) {
    auto *l = new QLabel(texte, BarreLigne);
    l->setObjectName(QLatin1String(nom));
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(texte) + 10);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
  };
  lCTS = temoin("lCTS", QStringLiteral("CTS"));
  lDSR = temoin("lDSR", QStringLiteral("DSR"));
  lDCD = temoin("lDCD", QStringLiteral("DCD"));
  lRI = temoin("lRI", QStringLiteral("RI"));
  lLignes = new QLabel(BarreLigne);
  lLignes->setObjectName(QStringLiteral("lLignes"));
  SelTracerLignes = new QCheckBox(QStringLiteral("Tracer les lignes de modem"), BarreLigne);
  SelTracerLignes->setObjectName(QStringLiteral("SelTracerLignes"));
  btnFichier = new QPushButton(QStringLiteral("Envoyer un fichier..."), BarreLigne);
  btnFichier->setObjectName(QStringLiteral("btnFichier"));
  ProgresFichier = new QProgressBar(BarreLigne);
  ProgresFichier->setObjectName(QStringLiteral("ProgresFichier"));
  ProgresFichier->setRange(0, 1000);
  ProgresFichier->setFixedWidth(200);
  btnArretFichier = new QPushButton(QStringLiteral("Arrêter"), BarreLigne);
  btnArretFichier->setObjectName(QStringLiteral("btnArretFichier"));
  SelTraceMorceaux = new QCheckBox(QStringLiteral("Une ligne par morceau"), BarreLigne);
  SelTraceMorceaux->setObjectName(QStringLiteral("SelTraceMorceaux"));
  for (QWidget *w : std::initializer_list<QWidget *>{SelDTR, SelRTS, btnBreak, SelDureeBreak, lCTS,
                                                     lDSR, lDCD, lRI, lLignes, SelTracerLignes})
    bl->addWidget(w);
  bl->addStretch(1);
  for (QWidget *w : std::initializer_list<QWidget *>{btnFichier, SelTraceMorceaux, ProgresFichier,
                                                     btnArretFichier})
    bf->addWidget(w);
  bf->addStretch(1);
  ProgresFichier->hide();
  btnArretFichier->hide();

  auto *tout = new QGridLayout(this);
  tout->setContentsMargins(0, 0, 0, 0);
  tout->setSpacing(0);
  tout->addWidget(Splitter1, 0, 0);
  tout->addWidget(BarreLigne, 1, 0);

  const std::pair<QAbstractButton *, void (TMDIChild::*)()> commandes[] = {
      {btnEcrire, &TMDIChild::btnEcrireClick},
      {btnReglage, &TMDIChild::btnReglageClick},
      {BitBtn1, &TMDIChild::BitBtn1Click},
      {Button1, &TMDIChild::Button1Click},
      {Button2, &TMDIChild::Button2Click}};
  for (const auto &[bouton, commande] : commandes)
    connect(bouton, &QAbstractButton::clicked, this, commande);

  Coeur = new AutomateSerie(Voie, *this, this);
  connect(btnBreak, &QPushButton::clicked, this, &TMDIChild::btnBreakClick);
  connect(btnFichier, &QPushButton::clicked, this, &TMDIChild::btnFichierClick);
  connect(btnArretFichier, &QPushButton::clicked, this, [this] { Coeur->Fichier.Arreter(); });
  // clicked, pas toggled : seul l'utilisateur commande, le tic ne fait que montrer.
  connect(SelDTR, &QCheckBox::clicked, this, [this](bool c) {
    LigneCommandee(c ? CommandeLigne::MonteDTR : CommandeLigne::BaisseDTR);
  });
  connect(SelRTS, &QCheckBox::clicked, this, [this](bool c) {
    LigneCommandee(c ? CommandeLigne::MonteRTS : CommandeLigne::BaisseRTS);
  });
  connect(SelTracerLignes, &QCheckBox::toggled, this, [this](bool c) { Coeur->Modem.Tracer = c; });
  connect(SelTraceMorceaux, &QCheckBox::toggled, this,
          [this](bool c) { Coeur->Fichier.ParMorceau = c; });
  connect(SelDureeBreak, &QSpinBox::valueChanged, this,
          [this](int v) { Coeur->Modem.DureeBreakMs = v; });
  MontreLigne();
  Timer1->start();
}

TMDIChild::~TMDIChild() {
  // Détruite sans être fermée (fin de l'application) : le port est rendu
  // quand même.
  if (!Liberee) {
    Liberee = true;
    FermeVoie(Voie);
  }
}

// --- Commandes ------------------------------------------------------------------

void TMDIChild::btnEcrireClick() { Coeur->Emet(eEcritText->toPlainText()); }

void TMDIChild::btnReglageClick() {
  // Le dialogue partagé sert déjà une autre fenêtre.
  if (!FenSelCom || !FenSelCom->Disponible())
    return;
  ChargeReglages();
  QPointer<TMDIChild> moi(this);
  const int r = FenSelCom->Execute();
  if (!moi)
    return;
  if (r == QDialog::Accepted) {
    AppliqueReglages();
    RetientReglages();
    ReglagesChanges();
  }
  Coeur->Reconfigurer = true;
}

void TMDIChild::BitBtn1Click() {
  ProprietesPort p;
  if (!ProprietesVoie(Voie, p)) {
    MessageSimple(QStringLiteral("Erreur dans GetCommConfig :") + Voies[Voie].NomPort);
    return;
  }
  const QList<std::pair<const char *, std::uint32_t>> lignes = {
      {"wPacketLength      :", p.wPacketLength},    {"wPacketVersion     :", p.wPacketVersion},
      {"dwServiceMask      :", p.dwServiceMask},    {"dwMaxTxQueue       :", p.dwMaxTxQueue},
      {"dwMaxRxQueue       :", p.dwMaxRxQueue},     {"dwMaxBaud          :", p.dwMaxBaud},
      {"dwProvSubType      :", p.dwProvSubType},    {"dwProvCapabilities :", p.dwProvCapabilities},
      {"dwSettableParams   :", p.dwSettableParams}, {"dwSettableBaud     :", p.dwSettableBaud},
      {"wSettableData      :", p.wSettableData},    {"wSettableStopParity:", p.wSettableStopParity},
      {"dwCurrentTxQueue   :", p.dwCurrentTxQueue}, {"dwCurrentRxQueue   :", p.dwCurrentRxQueue},
      {"dwProvSpec1        :", p.dwProvSpec1},      {"dwProvSpec2        :", p.dwProvSpec2},
  };
  QStringList texte;
  for (const auto &[etiquette, valeur] : lignes)
    texte.append(QLatin1String(etiquette) + QString::number(valeur));
  MessageSimple(texte.join(QLatin1Char('\r')));
}

void TMDIChild::Button1Click() {
  // Fenêtre outil non modale : elle reste devant pendant que la voie tourne.
  if (!FenImaje)
    return;
  FenImaje->show();
  FenImaje->raise();
  FenImaje->activateWindow();
}

void TMDIChild::Button2Click() {
  // Les tics continuent pendant la boucle modale : l'automate reçoit et
  // envoie, y compris la trame que le dialogue livre. Rien n'est lu ici au
  // retour, la fenêtre a pu être détruite entre-temps.
  if (!FenLogo || FenLogo->isVisible())
    return;
  FenLogo->exec();
}

// --- Vie de la fenêtre -----------------------------------------------------------

void TMDIChild::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  // Une fenêtre réduite puis rétablie est remontrée : le départ ne se fait
  // qu'une fois.
  if (!Montree) {
    Montree = true;
    FormShow();
  }
}

void TMDIChild::FormShow() { Coeur->FixeEtat(EtatSerie::Demarrage); }

void TMDIChild::FormClose() {
  if (Liberee)
    return;
  Liberee = true;
  Coeur->Arrete();
  Timer1->stop();
  FermeVoie(Voie);
  // Dans le cadre MDI, c'est la sous-fenêtre qui se détruit et nous avec.
  if (!qobject_cast<QMdiSubWindow *>(parentWidget()))
    deleteLater();
}

// --- Réglages ---------------------------------------------------------------------

void TMDIChild::ChargeReglages() {
  FenSelCom->PortOuvert = Voies[Voie].NomPort;
  FenSelCom->PoseCarte(CarteVoie(Voies[Voie], Coeur->Reglages));
}

void TMDIChild::AppliqueReglages() {
  PoseCarteVoie(FenSelCom->Carte(), Voies[Voie], Coeur->Reglages);
}

void TMDIChild::RetientReglages() const {
  MemoireReglages *m = MemoireCourante();
  if (!m)
    return;
  QVariantMap c = CarteVoie(Voies[Voie], Coeur->Reglages);
  if (!Coeur->Identite.chemin.isEmpty())
    c.insert(QStringLiteral("IdentitePort"), TexteIdentite(Coeur->Identite));
  m->RetientReglages(SorteFenetre::Serie, c);
  m->RetientPort(Voies[Voie].NomPort);
  m->Synchronise();
}

// --- Vue de l'automate -------------------------------------------------------------

ReponseDepart TMDIChild::DialogueDepart() {
  // Le dialogue partagé sert une autre fenêtre (il peut être déjà caché sans
  // qu'exec soit revenu) : on réessaie au tic suivant.
  if (!FenSelCom || !FenSelCom->Disponible())
    return ReponseDepart::PasPret;
  FenSelCom->PortOuvert.clear();
  // Une nouvelle fenêtre part des derniers réglages acceptés pour une voie.
  const QVariantMap retenus =
      MemoireCourante() ? MemoireCourante()->Reglages(SorteFenetre::Serie) : QVariantMap();
  FenSelCom->PoseCarte(retenus);
  // Un port qu'une autre fenêtre tient déjà ne sert à rien à celle-ci.
  QString port = retenus.value(QStringLiteral("Port")).toString();
  for (int v = 1; v <= MaxVoies; ++v)
    if (v != Voie && Voies[v].Occupee && Voies[v].NomPort == port)
      port.clear();
  FenSelCom->PortPropose = port;
  QPointer<TMDIChild> moi(this);
  const int r = FenSelCom->Execute();
  if (!moi || Liberee || r != QDialog::Accepted)
    return ReponseDepart::Refuse;
  // Le nom choisi reste, jamais le chemin où il mène : un lien est ce qui
  // retrouve l'adaptateur, le chemin résolu peut échoir à un autre.
  FixeNomPort(Voie, FenSelCom->PortChoisi());
  Coeur->Identite = IdentitePort();
  if (QFileInfo(Voies[Voie].NomPort).isSymLink())
    Coeur->Identite = IdentifiePort(Voies[Voie].NomPort);
  AppliqueReglages();
  RetientReglages();
  Titre();
  return ReponseDepart::Accepte;
}

void TMDIChild::Titre() {
  setWindowTitle(
      QStringLiteral("Suivi de la voie %1 port : %2").arg(Voie).arg(Voies[Voie].NomPort));
}

void TMDIChild::VoieRetrouvee() { Titre(); }

bool TMDIChild::ReglagesSession(QVariantMap &reglages) const {
  // Une voie dont le dialogue de départ n'est pas accepté n'a rien à rouvrir.
  if (Liberee || !Voies[Voie].Occupee || Voies[Voie].NomPort.isEmpty() ||
      Coeur->Etat() <= EtatSerie::DialogueDemarrage)
    return false;
  reglages = CarteVoie(Voies[Voie], Coeur->Reglages);
  if (!Coeur->Identite.chemin.isEmpty())
    reglages.insert(QStringLiteral("IdentitePort"), TexteIdentite(Coeur->Identite));
  return true;
}

void TMDIChild::DemarreAvec(const QVariantMap &reglages) {
  PoseCarteVoie(reglages, Voies[Voie], Coeur->Reglages);
  FixeNomPort(Voie, reglages.value(QStringLiteral("Port")).toString());
  // Rouvert par son identité : quand le nom retenu ne mène plus au même
  // périphérique que le lien stable, c'est le lien qui sert.
  Coeur->Identite = IdentiteDeTexte(reglages.value(QStringLiteral("IdentitePort")).toString());
  if (!Coeur->Identite.lien.isEmpty()) {
    const QString la = QFileInfo(Coeur->Identite.lien).canonicalFilePath();
    if (!la.isEmpty() && QFileInfo(Voies[Voie].NomPort).canonicalFilePath() != la)
      FixeNomPort(Voie, Coeur->Identite.lien);
  }
  Titre();
  Coeur->DemarreSansDialogue();
}

QString TMDIChild::TexteEnvoi() const { return eEcritText->toPlainText(); }

void TMDIChild::PoseTexteEnvoi(const QString &texte) { eEcritText->setPlainText(texte); }

void TMDIChild::EmissionLibre(bool libre) { btnEcrire->setEnabled(libre); }

void TMDIChild::AfficheEntree(const EntreeTerminal &e) { DessineEntree(*Affiche, e); }

void TMDIChild::Timer1Timer() {
  if (Liberee)
    return;
  QPointer<TMDIChild> moi(this);
  Coeur->Pas();
  if (moi && !Liberee)
    MontreLigne();
}

// --- Ligne ---------------------------------------------------------------------------

void TMDIChild::btnBreakClick() { Coeur->Break(); }

void TMDIChild::btnFichierClick() {
  QPointer<TMDIChild> moi(this);
  const QString chemin = QFileDialog::getOpenFileName(this, QStringLiteral("Envoyer un fichier"));
  if (moi && !Liberee && !chemin.isEmpty())
    EnvoieFichier(chemin);
}

bool TMDIChild::EnvoieFichier(const QString &chemin) {
  QString erreur;
  if (Coeur->EnvoieFichier(chemin, erreur))
    return true;
  ErreurApplication(erreur);
  return false;
}

void TMDIChild::LigneCommandee(CommandeLigne c) {
  if (Coeur->LigneOuverte())
    CommandeVoie(Voie, c);
  MontreLigne();
}

void TMDIChild::MontreLigne() {
  const ModemSerie &m = Coeur->Modem;
  const bool ouverte = Coeur->LigneOuverte();
  const bool lignes = ouverte && m.Lues() && m.Disponibles();
  const ControleFlux flux = FluxVoie(Voies[Voie]);
  // Une ligne que le contrôle de flux mène n'est pas à l'utilisateur.
  SelDTR->setEnabled(lignes && flux != ControleFlux::DtrDsr);
  SelRTS->setEnabled(lignes && flux != ControleFlux::RtsCts && !Voies[Voie].Rs485);
  if (lignes) {
    SelDTR->setChecked(m.Lignes().Dtr);
    SelRTS->setChecked(m.Lignes().Rts);
  }
  const QString allume = QStringLiteral("background-color: #30c030; color: black;");
  const std::pair<QLabel *, bool> temoins[] = {
      {lCTS, m.Lignes().Cts}, {lDSR, m.Lignes().Dsr}, {lDCD, m.Lignes().Dcd}, {lRI, m.Lignes().Ri}};
  for (const auto &[l, etat] : temoins) {
    const QString style = lignes && etat ? allume : QString();
    if (l->styleSheet() != style)
      l->setStyleSheet(style);
    l->setEnabled(lignes);
  }
  const QString texte =
      ouverte && m.Lues() && !m.Disponibles() ? TexteLigne::NonDisponibles : QString();
  if (lLignes->text() != texte)
    lLignes->setText(texte);
  btnBreak->setEnabled(ouverte && !m.BreakEnCours());

  const EnvoiFichier &f = Coeur->Fichier;
  btnFichier->setEnabled(ouverte && !f.Actif());
  ProgresFichier->setVisible(f.Actif());
  btnArretFichier->setVisible(f.Actif());
  if (f.Actif())
    ProgresFichier->setValue(f.Total() > 0 ? int(f.Envoyes() * 1000 / f.Total()) : 0);
}
