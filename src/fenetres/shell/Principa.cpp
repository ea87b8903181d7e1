#include "Principa.h"

#include "Boites.h"
#include "CHILDWIN.h"
#include "CHILDWINIPCLIENT.h"
#include "CHILDWINIPSERVEUR.h"
#include "CHILDWINUDP.h"
#include "COMDRV2.h"
#include "Composants.h"
#include "Descripteurs.h"
#include "FenRechercheEnip.h"
#include "Journal.h"
#include "MemoireReglages.h"
#include "Session.h"
#include "UEthernetIP.h"
#include "UImaje.h"
#include "ULogo.h"
#include "UMarkemImaje.h"
#include "USelCom.h"
#include "USelIp.h"
#include "Version.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHostAddress>
#include <QIcon>
#include <QLibraryInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QTranslator>
#include <algorithm>

TFenPrinc *FenPrinc = nullptr;

TFenPrinc::TFenPrinc(QWidget *parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("FenPrinc"));
  setWindowTitle(QStringLiteral("Application MDI"));
  // Taille laissée au système, comme une fenêtre de cadre Windows : les
  // trois quarts de l'écran plutôt que la petite taille de conception.
  resize(383, 323);
  if (QScreen *ecran = QGuiApplication::primaryScreen())
    resize(ecran->availableSize() * 3 / 4);

  Zone = new QMdiArea(this);
  Zone->setObjectName(QStringLiteral("Zone"));
  Zone->setBackground(palette().brush(QPalette::Dark));
  setCentralWidget(Zone);

  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

  auto action = [](QMenu *menu, const char *nom, const QString &texte) {
    QAction *a = menu->addAction(texte);
    a->setObjectName(QLatin1String(nom));
    return a;
  };

  Fichier1 = MainMenu1->addMenu(QStringLiteral("&Fichier"));
  Fichier1->setObjectName(QStringLiteral("Fichier1"));
  OuvrirSession1 = action(Fichier1, "OuvrirSession1", QStringLiteral("Ouvrir une session..."));
  EnregistrerSession1 =
      action(Fichier1, "EnregistrerSession1", QStringLiteral("Enregistrer la session..."));

  COM1 = MainMenu1->addMenu(QStringLiteral("&COM"));
  COM1->setObjectName(QStringLiteral("COM1"));
  Ouvrir1 = action(COM1, "Ouvrir1", QStringLiteral("&Ouvrir"));
  Ouvrir1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  Fermer1 = action(COM1, "Fermer1", QStringLiteral("&Fermer"));
  COM1->addSeparator();
  Quitter1 = action(COM1, "Quitter1", QStringLiteral("&Quitter"));

  Fenetre1 = MainMenu1->addMenu(QStringLiteral("Fe&nêtre"));
  Fenetre1->setObjectName(QStringLiteral("Fenetre1"));
  Cascade1 = action(Fenetre1, "Cascade1", QStringLiteral("&Cascade"));
  MosaiqueHorizontale1 =
      action(Fenetre1, "MosaiqueHorizontale1", QStringLiteral("Mosaïque &horizontale"));
  MosaiqueVerticale1 =
      action(Fenetre1, "MosaiqueVerticale1", QStringLiteral("Mosaïque &verticale"));
  ToutReduire1 = action(Fenetre1, "ToutReduire1", QStringLiteral("&Tout réduire"));
  ToutReorganiser1 = action(Fenetre1, "ToutReorganiser1", QStringLiteral("Tout ré&organiser"));

  IP1 = MainMenu1->addMenu(QStringLiteral("&IP"));
  IP1->setObjectName(QStringLiteral("IP1"));
  NouvelleIPClient1 =
      action(IP1, "NouvelleIPClient1", QStringLiteral("Nouvelle fenêtre IP Client"));
  NouvelleIPServeur1 =
      action(IP1, "NouvelleIPServeur1", QStringLiteral("Nouvelle fenêtre IP Serveur"));
  NouvelleUdp1 = action(IP1, "NouvelleUdp1", QStringLiteral("Nouvelle fenêtre UDP"));
  IP1->addSeparator();
  RechercheEnip1 =
      action(IP1, "RechercheEnip1", QStringLiteral("Rechercher les équipements EtherNet/IP..."));

  Aide1 = MainMenu1->addMenu(QStringLiteral("&Aide"));
  Aide1->setObjectName(QStringLiteral("Aide1"));
  APropos1 = action(Aide1, "APropos1", QStringLiteral("À propos de Marvesto"));

  connect(Ouvrir1, &QAction::triggered, this, [this] { Ouvrir1Click(); });
  connect(Quitter1, &QAction::triggered, this, &TFenPrinc::Quitter1Click);
  connect(Cascade1, &QAction::triggered, this, &TFenPrinc::Cascade1Click);
  connect(MosaiqueHorizontale1, &QAction::triggered, this, &TFenPrinc::MosaiqueHorizontale1Click);
  connect(MosaiqueVerticale1, &QAction::triggered, this, &TFenPrinc::MosaiqueVerticale1Click);
  connect(ToutReduire1, &QAction::triggered, this, &TFenPrinc::ToutReduire1Click);
  connect(ToutReorganiser1, &QAction::triggered, this, &TFenPrinc::ToutReorganiser1Click);
  connect(NouvelleIPClient1, &QAction::triggered, this, &TFenPrinc::NouvelleIPClient1Click);
  connect(NouvelleIPServeur1, &QAction::triggered, this, &TFenPrinc::NouvelleIPServeur1Click);
  connect(NouvelleUdp1, &QAction::triggered, this, [this] { NouvelleFenetre(SorteFenetre::Udp); });
  connect(RechercheEnip1, &QAction::triggered, this, &TFenPrinc::RechercheEnip1Click);
  connect(OuvrirSession1, &QAction::triggered, this, &TFenPrinc::OuvrirSession1Click);
  connect(EnregistrerSession1, &QAction::triggered, this, &TFenPrinc::EnregistrerSession1Click);
  // Les sessions récentes, comme la liste des fenêtres, sont relues à chaque
  // ouverture du menu.
  connect(Fichier1, &QMenu::aboutToShow, this, &TFenPrinc::RemplitMenuFichier);
  connect(APropos1, &QAction::triggered, this, &TFenPrinc::APropos1Click);
  // La liste des fenêtres ouvertes est refaite à chaque ouverture du menu.
  connect(Fenetre1, &QMenu::aboutToShow, this, &TFenPrinc::RemplitMenuFenetre);

  FormCreate();
}

void TFenPrinc::FormCreate() {
  setWindowTitle(QStringLiteral("Marvesto - Version : ") + VersionApplication());
}

QWidget *TFenPrinc::EnfantActif() const {
  QMdiSubWindow *s = Zone->activeSubWindow();
  return s ? s->widget() : nullptr;
}

QMdiSubWindow *TFenPrinc::AjouteEnfant(QWidget *fenetre) {
  // Le cadre taillerait la fille à son sizeHint, bien plus petit que la
  // taille de conception : on garde celle que la fenêtre s'est donnée.
  const QSize voulue = fenetre->size();
  QMdiSubWindow *s = Zone->addSubWindow(fenetre);
  s->setAttribute(Qt::WA_DeleteOnClose);
  fenetre->show();
  const QSize bord = s->size() - fenetre->size();
  s->resize((voulue + bord).boundedTo(Zone->viewport()->size()).expandedTo(s->minimumSizeHint()));
  // En cascade depuis le coin du cadre, chaque fille entière dedans : sa barre
  // de titre et sa case de fermeture restent à portée. Au bout de la place,
  // la cascade repart du coin.
  const QRect zone = Zone->viewport()->rect();
  const int pas = std::max(16, s->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, s));
  const int crans = std::max(0, std::min((zone.width() - s->width()) / pas,
                                         (zone.height() - s->height()) / pas)) +
                    1;
  const int rang = int(Zone->subWindowList().size() - 1) % crans;
  s->move(zone.topLeft() + QPoint(rang * pas, rang * pas));
  return s;
}

bool TFenPrinc::LivreTrameSerie(const QString &texte) {
  auto *serie = qobject_cast<TMDIChild *>(EnfantActif());
  if (!serie)
    return false;
  // La fenêtre convertit le texte et ajoute ses propres trailers.
  serie->eEcritText->setPlainText(texte);
  serie->btnEcrireClick();
  return true;
}

QList<QWidget *> TFenPrinc::Enfants() const {
  QList<QWidget *> r;
  for (QMdiSubWindow *s : Zone->subWindowList(QMdiArea::CreationOrder))
    if (s->widget())
      r.append(s->widget());
  return r;
}

TFenetreTerminal *TFenPrinc::NouvelleFenetre(SorteFenetre sorte) {
  TFenetreTerminal *f = nullptr;
  switch (sorte) {
  case SorteFenetre::Serie: {
    const int voie = VoieLibre();
    if (voie == 0)
      return nullptr;
    // Réservée dès la création : deux fenêtres ne partagent jamais une voie.
    Voies[voie].Occupee = true;
    f = new TMDIChild(voie);
    f->setWindowTitle(QStringLiteral("Suivi de la voie %1").arg(voie));
    break;
  }
  case SorteFenetre::ClientIp:
    f = new TMDIChildIPClient;
    f->setWindowTitle(QStringLiteral("Fenêtre de suivi TCP-IP"));
    break;
  case SorteFenetre::ServeurIp:
    f = new TMDIChildIPServeur;
    f->setWindowTitle(QStringLiteral("Fenêtre de suivi TCP-IP"));
    break;
  case SorteFenetre::Udp:
    f = new TMDIChildUdp;
    break;
  }
  AjouteEnfant(f);
  return f;
}

int TFenPrinc::Ouvrir1Click() {
  auto *f = static_cast<TMDIChild *>(NouvelleFenetre(SorteFenetre::Serie));
  return f ? f->Voie : 0;
}

void TFenPrinc::Quitter1Click() { close(); }

bool TFenPrinc::DemandeAvantDeQuitter() const {
  if (QuitteSansDemander)
    return false;
  const QList<QWidget *> filles = Enfants();
  if (std::none_of(filles.cbegin(), filles.cend(),
                   [](QWidget *w) { return qobject_cast<TFenetreTerminal *>(w) != nullptr; }))
    return false;
  const MemoireReglages *m = MemoireCourante();
  return !m || m->DemandeSessionEnQuittant();
}

void TFenPrinc::closeEvent(QCloseEvent *e) {
  if (DemandeAvantDeQuitter()) {
    e->ignore();
    ProposeSession();
    return;
  }
  if (MemoireReglages *m = MemoireCourante()) {
    m->RetientCadre(Place());
    m->Synchronise();
  }
  QMainWindow::closeEvent(e);
}

void TFenPrinc::ProposeSession() {
  if (QuestionQuitter) {
    QuestionQuitter->raise();
    QuestionQuitter->activateWindow();
    return;
  }
  auto *b = new QMessageBox(
      QMessageBox::Question, QStringLiteral("Quitter Marvesto"),
      QStringLiteral("Des fenêtres sont ouvertes. Enregistrer la session avant de quitter ?"),
      QMessageBox::NoButton, this);
  b->setObjectName(QStringLiteral("QuestionQuitter"));
  QPushButton *enregistrer =
      b->addButton(QStringLiteral("Enregistrer la session..."), QMessageBox::AcceptRole);
  enregistrer->setObjectName(QStringLiteral("Enregistrer"));
  QPushButton *quitter =
      b->addButton(QStringLiteral("Quitter sans enregistrer"), QMessageBox::DestructiveRole);
  quitter->setObjectName(QStringLiteral("Quitter"));
  QPushButton *annuler = b->addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
  annuler->setObjectName(QStringLiteral("Annuler"));
  b->setDefaultButton(enregistrer);
  b->setEscapeButton(annuler);
  auto *plusDemander = new QCheckBox(QStringLiteral("Ne plus demander"), b);
  plusDemander->setObjectName(QStringLiteral("NePlusDemander"));
  b->setCheckBox(plusDemander);
  b->setAttribute(Qt::WA_DeleteOnClose);
  // Sans attendre : la réponse arrive par le signal, la boîte déjà fermée.
  connect(b, &QMessageBox::finished, this, [this, b, enregistrer, quitter] {
    QAbstractButton *choix = b->clickedButton();
    if (choix != enregistrer && choix != quitter)
      return;
    if (b->checkBox()->isChecked())
      if (MemoireReglages *m = MemoireCourante()) {
        m->RetientDemandeSessionEnQuittant(false);
        m->Synchronise();
      }
    // Un enregistrement annulé ou refusé laisse tout ouvert.
    if (choix == enregistrer && !DemandeEnregistrementSession())
      return;
    QuitteSansDemander = true;
    QTimer::singleShot(0, this, &QWidget::close);
  });
  QuestionQuitter = b;
  b->open();
}

PlaceCadre TFenPrinc::Place() const {
  PlaceCadre p;
  p.agrandi = isMaximized();
  p.geometrie = geometry();
  if ((p.agrandi || isMinimized()) && normalGeometry().isValid())
    p.geometrie = normalGeometry();
  if (!PlaceCadreValide(p.geometrie))
    p = PlaceCadre();
  return p;
}

void TFenPrinc::PosePlace(const PlaceCadre &place) {
  if (!PlaceCadreValide(place.geometrie))
    return;
  QRect g = place.geometrie;
  // Retenue sur un écran débranché depuis : ramenée sur l'écran principal,
  // entière et barre de titre visible.
  QScreen *ecran = QGuiApplication::screenAt(g.center());
  if (!ecran)
    ecran = QGuiApplication::primaryScreen();
  if (ecran) {
    const QRect r = ecran->availableGeometry();
    const int titre = std::max(0, geometry().top() - frameGeometry().top());
    g.setSize(g.size().boundedTo(r.size() - QSize(0, titre)));
    g.moveLeft(std::clamp(g.left(), r.left(), std::max(r.left(), r.right() + 1 - g.width())));
    g.moveTop(std::clamp(g.top(), r.top() + titre,
                         std::max(r.top() + titre, r.bottom() + 1 - g.height())));
  }
  setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
  setGeometry(g);
  if (place.agrandi)
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TFenPrinc::Cascade1Click() { Zone->cascadeSubWindows(); }

void TFenPrinc::Mosaique(Qt::Orientation sens) {
  QList<QMdiSubWindow *> fenetres;
  for (QMdiSubWindow *s : Zone->subWindowList(QMdiArea::CreationOrder))
    if (s->isVisible() && !s->isMinimized())
      fenetres.append(s);
  if (fenetres.isEmpty())
    return;
  const QRect r = Zone->viewport()->rect();
  const int n = int(fenetres.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow *s = fenetres[i];
    if (s->isMaximized())
      s->showNormal();
    QRect place;
    if (sens == Qt::Horizontal) {
      // Les unes au-dessus des autres, chacune sur toute la largeur.
      const int y0 = r.top() + r.height() * i / n;
      const int y1 = r.top() + r.height() * (i + 1) / n;
      place = QRect(r.left(), y0, r.width(), y1 - y0);
    } else {
      const int x0 = r.left() + r.width() * i / n;
      const int x1 = r.left() + r.width() * (i + 1) / n;
      place = QRect(x0, r.top(), x1 - x0, r.height());
    }
    s->setGeometry(place);
  }
}

void TFenPrinc::MosaiqueHorizontale1Click() { Mosaique(Qt::Horizontal); }

void TFenPrinc::MosaiqueVerticale1Click() { Mosaique(Qt::Vertical); }

void TFenPrinc::ToutReduire1Click() {
  // De la dernière fille à la première dans l'ordre d'empilement du cadre
  // (la première est celle du dessus).
  const QList<QMdiSubWindow *> pile = Zone->subWindowList(QMdiArea::StackingOrder);
  for (QMdiSubWindow *s : pile)
    s->showMinimized();
}

void TFenPrinc::ToutReorganiser1Click() {
  const QRect r = Zone->viewport()->rect();
  int x = r.left();
  int y = r.bottom() + 1;
  for (QMdiSubWindow *s : Zone->subWindowList(QMdiArea::CreationOrder)) {
    if (!s->isMinimized())
      continue;
    const QSize t = s->size();
    if (x > r.left() && x + t.width() > r.right() + 1) {
      x = r.left();
      y -= t.height();
    }
    s->move(x, y - t.height());
    x += t.width();
  }
}

void TFenPrinc::NouvelleIPClient1Click() { NouvelleFenetre(SorteFenetre::ClientIp); }

void TFenPrinc::NouvelleIPServeur1Click() { NouvelleFenetre(SorteFenetre::ServeurIp); }

void TFenPrinc::RechercheEnip1Click() {
  if (FenRecherche) {
    if (auto *cadre = qobject_cast<QMdiSubWindow *>(FenRecherche->parentWidget())) {
      if (cadre->isMinimized())
        cadre->showNormal();
      Zone->setActiveSubWindow(cadre);
    }
    return;
  }
  auto *f = new TFenRechercheEnip;
  connect(f, &TFenRechercheEnip::OuvreClient, this, &TFenPrinc::NouveauClientVers);
  FenRecherche = f;
  AjouteEnfant(f);
}

TFenetreTerminal *TFenPrinc::NouveauClientVers(const QString &adresse, quint16 port) {
  const QHostAddress a(adresse);
  bool ok = false;
  const quint32 v = a.toIPv4Address(&ok);
  if (!ok)
    return nullptr;
  auto *f = static_cast<TMDIChildIPClient *>(NouvelleFenetre(SorteFenetre::ClientIp));
  // posé avant le premier tic : le dialogue de départ s'ouvre dessus
  f->PreRegle({{QStringLiteral("IP1"), int(v >> 24)},
               {QStringLiteral("IP2"), int((v >> 16) & 0xFF)},
               {QStringLiteral("IP3"), int((v >> 8) & 0xFF)},
               {QStringLiteral("IP4"), int(v & 0xFF)},
               {QStringLiteral("Port"), int(port)}});
  return f;
}

namespace {
const QString FiltreSessions = QStringLiteral("Sessions Marvesto (*.mvs);;Tous les fichiers (*)");

QString NomCourt(const QString &chemin) { return QFileInfo(chemin).fileName(); }
} // namespace

void TFenPrinc::OuvrirSession1Click() {
  const QString chemin = QFileDialog::getOpenFileName(this, QStringLiteral("Ouvrir une session"),
                                                      Fabrique::DossierDepart(), FiltreSessions);
  if (!chemin.isEmpty())
    OuvreSession(chemin);
}

void TFenPrinc::EnregistrerSession1Click() { DemandeEnregistrementSession(); }

bool TFenPrinc::DemandeEnregistrementSession() {
  QString chemin = QFileDialog::getSaveFileName(this, QStringLiteral("Enregistrer la session"),
                                                Fabrique::DossierDepart(), FiltreSessions);
  if (chemin.isEmpty())
    return false;
  if (QFileInfo(chemin).suffix().isEmpty())
    chemin += QStringLiteral(".mvs");
  return EnregistreSession(chemin);
}

bool TFenPrinc::OuvreSession(const QString &chemin) {
  Session session;
  QString erreur;
  if (LitSession(chemin, session, erreur)) {
    // Les voies série se comptent avant d'ouvrir quoi que ce soit.
    int libres = 0;
    for (int v = 1; v <= MaxVoies; ++v)
      libres += Voies[v].Occupee ? 0 : 1;
    const auto series =
        std::count_if(session.fenetres.cbegin(), session.fenetres.cend(),
                      [](const FenetreSession &f) { return f.sorte == SorteFenetre::Serie; });
    if (series > libres)
      erreur = QStringLiteral("elle demande %1 voies série et il n'en reste que %2 de libres")
                   .arg(series)
                   .arg(libres);
  }
  if (!erreur.isEmpty()) {
    ErreurApplication(
        QStringLiteral("La session « %1 » ne s'ouvre pas : %2").arg(NomCourt(chemin), erreur));
    return false;
  }
  // Le cadre d'abord : les filles se posent dans la zone qu'il donne.
  PosePlace(session.cadre);
  for (const FenetreSession &f : std::as_const(session.fenetres)) {
    TFenetreTerminal *fenetre = NouvelleFenetre(f.sorte);
    if (!fenetre)
      continue;
    if (f.geometrie.isValid())
      if (auto *cadre = qobject_cast<QMdiSubWindow *>(fenetre->parentWidget()))
        cadre->setGeometry(f.geometrie);
    fenetre->RestaureSession(f);
  }
  if (MemoireReglages *m = MemoireCourante()) {
    m->RetientSession(QFileInfo(chemin).absoluteFilePath());
    m->Synchronise();
  }
  return true;
}

bool TFenPrinc::EnregistreSession(const QString &chemin) {
  Session session;
  session.cadre = Place();
  for (QMdiSubWindow *s : Zone->subWindowList(QMdiArea::CreationOrder)) {
    FenetreSession f;
    if (auto *t = qobject_cast<TFenetreTerminal *>(s->widget()); t && t->EtatSession(f))
      session.fenetres.append(f);
  }
  QString erreur;
  if (!EcritSession(chemin, session, erreur)) {
    ErreurApplication(
        QStringLiteral("La session « %1 » ne s'enregistre pas : %2").arg(NomCourt(chemin), erreur));
    return false;
  }
  if (MemoireReglages *m = MemoireCourante()) {
    m->RetientSession(QFileInfo(chemin).absoluteFilePath());
    m->Synchronise();
  }
  return true;
}

void TFenPrinc::RemplitMenuFichier() {
  for (QAction *a : ListeSessions) {
    Fichier1->removeAction(a);
    delete a;
  }
  ListeSessions.clear();
  const MemoireReglages *m = MemoireCourante();
  const QStringList recentes = m ? m->SessionsRecentes() : QStringList();
  if (recentes.isEmpty())
    return;
  ListeSessions.append(Fichier1->addSeparator());
  int n = 1;
  for (const QString &chemin : recentes) {
    // Le nom du fichier est un texte du dehors : « & » y reste un caractère.
    QAction *a = Fichier1->addAction(QStringLiteral("&%1 %2").arg(n).arg(
        NomCourt(chemin).replace(QLatin1Char('&'), QStringLiteral("&&"))));
    a->setToolTip(chemin);
    a->setData(chemin);
    connect(a, &QAction::triggered, this, [this, chemin] { OuvreSession(chemin); });
    ListeSessions.append(a);
    ++n;
  }
}

QString TexteAPropos() {
  // Le fichier des réglages : QSettings au format INI, organisation Marvesto.
  const QString organisation = QCoreApplication::organizationName().isEmpty()
                                   ? QStringLiteral("Marvesto")
                                   : QCoreApplication::organizationName();
  const QString reglages = QSettings(QSettings::IniFormat, QSettings::UserScope, organisation,
                                     QCoreApplication::applicationName())
                               .fileName();
  // Le dossier où les journaux s'écrivent vraiment : sous Windows, il n'est pas
  // à côté des réglages (AppData\Local, et non Roaming).
  const QString journaux =
      QFileInfo(TJournal::CheminDefaut(QString(), QDate::currentDate())).path();
  return QStringLiteral("Marvesto, version %1\n"
                        "Terminal de test des liaisons industrielles.\n\n"
                        "Qt %2 (construit avec Qt %3)\n\n"
                        "Réglages : %4\n"
                        "Journaux : %5")
      .arg(QStringLiteral(MARVESTO_VERSION), QString::fromLatin1(qVersion()),
           QStringLiteral(QT_VERSION_STR), QDir::toNativeSeparators(reglages),
           QDir::toNativeSeparators(journaux));
}

void TFenPrinc::APropos1Click() {
  if (BoiteAPropos) {
    BoiteAPropos->raise();
    BoiteAPropos->activateWindow();
    return;
  }
  auto *b = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("À propos de Marvesto"),
                            TexteAPropos(), QMessageBox::Ok, this);
  b->setObjectName(QStringLiteral("APropos"));
  b->setIconPixmap(windowIcon().pixmap(64, 64));
  // Les chemins se copient ; un chemin n'est jamais pris pour du HTML.
  b->setTextFormat(Qt::PlainText);
  b->setTextInteractionFlags(Qt::TextSelectableByMouse);
  b->setAttribute(Qt::WA_DeleteOnClose);
  BoiteAPropos = b;
  b->open();
}

void TFenPrinc::RemplitMenuFenetre() {
  for (QAction *a : ListeFenetres) {
    Fenetre1->removeAction(a);
    delete a;
  }
  ListeFenetres.clear();
  const QList<QMdiSubWindow *> fenetres = Zone->subWindowList(QMdiArea::CreationOrder);
  if (fenetres.isEmpty())
    return;
  ListeFenetres.append(Fenetre1->addSeparator());
  int n = 1;
  for (QMdiSubWindow *s : fenetres) {
    const QString titre = s->windowTitle().replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction *a = Fenetre1->addAction(n <= 9 ? QStringLiteral("&%1 %2").arg(n).arg(titre)
                                            : QStringLiteral("%1 %2").arg(n).arg(titre));
    a->setCheckable(true);
    a->setChecked(s == Zone->activeSubWindow());
    QPointer<QMdiSubWindow> cible(s);
    connect(a, &QAction::triggered, this, [this, cible] {
      if (!cible)
        return;
      if (cible->isMinimized())
        cible->showNormal();
      Zone->setActiveSubWindow(cible);
    });
    ListeFenetres.append(a);
    ++n;
  }
}

void InstalleBoitesQt() {
  InstalleBoites([](TypeBoite type, const QString &texte) {
    QWidget *parent = FenPrinc;
    // Les boîtes ne diffèrent que par l'icône et le titre.
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QString titre = QApplication::applicationName();
    switch (type) {
    case TypeBoite::ErreurVoie:
      icone = QMessageBox::Critical;
      titre = QStringLiteral("Erreur");
      break;
    case TypeBoite::ErreurApplication:
      icone = QMessageBox::Critical;
      break;
    case TypeBoite::Message:
      break;
    }
    QMessageBox b(icone, titre, texte, QMessageBox::Ok, parent);
    b.setTextFormat(Qt::PlainText);
    b.exec();
  });
}

QIcon IconeApplication() {
  QIcon icone;
  for (int t : {48, 256})
    icone.addFile(QStringLiteral(":/icones/marvesto-%1.png").arg(t), QSize(t, t));
  return icone;
}

namespace {
// Les textes de Qt lui-même (menus contextuels, dialogues de fichiers) en
// français ; sans le catalogue, une ligne sur la sortie d'erreur.
void ChargeTraductionsQt() {
  // Une fois par processus : les essais redémarrent l'application.
  static QTranslator *traducteur = nullptr;
  if (traducteur)
    return;
#ifdef Q_OS_WIN
  // Le zip porte le catalogue à côté de l'exécutable ; le chemin compilé
  // dans Qt6Core est celui de la machine qui l'a construit.
  const QString dossier = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
#else
  const QString dossier = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
  auto *t = new QTranslator(qApp);
  // L'interface est en français quelle que soit la langue du système.
  if (!t->load(QStringLiteral("qtbase_fr"), dossier)) {
    qWarning("Marvesto : textes de Qt en anglais, qtbase_fr.qm absent de %s",
             qPrintable(QDir::toNativeSeparators(dossier)));
    delete t;
    return;
  }
  QCoreApplication::installTranslator(t);
  traducteur = t;
}
} // namespace

void DemarreApplication(const QStringList &arguments) {
  QApplication::setApplicationName(QStringLiteral("Marvesto"));
  // Menus contextuels, dialogues de fichiers, boutons standard en français.
  ChargeTraductionsQt();
  // Toutes les fenêtres la prennent, le cadre, ses filles et les dialogues ;
  // le nom du fichier .desktop relie les fenêtres à l'entrée de menu.
  QApplication::setWindowIcon(IconeApplication());
  QGuiApplication::setDesktopFileName(QStringLiteral("org.marvesto.marvesto"));
  InstalleBoitesQt();
  // Un serveur aux nombreux clients ne doit pas buter sur la limite douce.
  RelevePlafondDescripteurs();
  // 1. le pilote teste la plate-forme et libère ses 20 voies
  InitialiseVoies();
  // Les réglages retenus de l'exécution précédente ; un fichier abîmé donne
  // les valeurs par défaut.
  if (!MemoireCourante())
    InstalleMemoire(new MemoireReglages);
  // 3. le cadre, première fenêtre créée
  FenPrinc = new TFenPrinc;
  // Là où l'utilisateur l'a laissé, agrandi ou non.
  if (const MemoireReglages *m = MemoireCourante())
    FenPrinc->PosePlace(m->Cadre());
  // 4. les fenêtres à instance unique, cachées, dans l'ordre
  FenSelCom = new TFenSelCom(FenPrinc);
  FenSelIp = new TFenSelIp(FenPrinc);
  FenImaje = new TFenImaje(FenPrinc);
  FenLogo = new TFenLogo(FenPrinc);
  FenEthernetIP = new TFenEthernetIP(FenPrinc);
  FenMarkem = new TFenMarkem(FenPrinc);
  // Seule une fenêtre série reçoit les trames Imaje et logo.
  QObject::connect(FenImaje, &TFenImaje::TrameAEnvoyer, FenPrinc, &TFenPrinc::LivreTrameSerie);
  QObject::connect(FenLogo, &TFenLogo::TrameAEnvoyer, FenPrinc, &TFenPrinc::LivreTrameSerie);
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, FenPrinc, [] {
    if (MemoireReglages *m = MemoireCourante())
      m->Synchronise();
  });
  FenPrinc->show();
  // La session donnée en argument s'ouvre une fois la boucle d'événements
  // partie : une boîte de refus y est alors une boîte comme une autre.
  if (!arguments.isEmpty()) {
    const QString chemin = arguments.constFirst();
    QTimer::singleShot(0, FenPrinc, [chemin] { FenPrinc->OuvreSession(chemin); });
  }
}

void ArreteApplication() {
  delete FenPrinc;
  FenPrinc = nullptr;
  if (MemoireReglages *m = MemoireCourante()) {
    m->Synchronise();
    InstalleMemoire(nullptr);
    delete m;
  }
}
