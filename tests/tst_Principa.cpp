/*
 * Drives the application's main frame, its dialogs and its child windows through Qt Test, by
 * triggering menu actions, sending events and comparing geometry, texts and saved settings. The
 * tests share the global objects that DemarreApplication sets up, FenPrinc above all, so a test
 * that moves or hides the frame puts it back before it ends. Between tests, cleanup closes the
 * children and frees the channels. The event loop is mostly left idle: a test delivers just the
 * posted events it needs with sendPostedEvents, because the children's timers would open dialogs.
 * The main function redirects the user folders before QApplication exists, then runs the class.
 */
#include "CHILDWINIPCLIENT.h"
#include "COMDRV2.h"
#include "MemoireReglages.h"
#include "Principa.h"
#include "UEthernetIP.h"
#include "UImaje.h"
#include "ULogo.h"
#include "UMarkemImaje.h"
#include "USelCom.h"
#include "USelIp.h"
#include "VueTrace.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

// Qt Test runs the private slots in declaration order and pairs a slot with the one of the same
// name ending in _data, which supplies its rows. Q_OBJECT inside a .cpp is why the .moc file is
// included at the very end.
class TstPrincipa : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanupTestCase();
  // Runs after each test function and after each data row, failed ones included, so rows start
  // without children left by the row before.
  void cleanup();
  void titreEtMenus();
  void allocationDesVoies();
  void menuFenetreListeLesFilles();
  void mosaiques();
  void toutReduireEtReorganiser();
  void limiteDesDescripteursRelevee();
  void taillesDesFilles_data();
  void taillesDesFilles();
  void fenetresOuvertes_data();
  void fenetresOuvertes();
  void aPropos();
  void textesDeQtEnFrancais();
  void adresseRepartie_data();
  void adresseRepartie();
  void adresseTapee();
  void fillesEnCascadeDansLeCadre();
  void constructeursSurEcran();
  void imajeSeFermeParEchap();
  void placeDuCadreRetenue();
  void sessionRendLeCadre();
  void quitterProposeLaSession();

private:
  // Kept out of the slots section so that Qt Test doesn't run it as a test.
  QList<QMdiSubWindow *> troisFilles();
};

// The 1280 x 800 size gives the tiling and cascade tests a known area to lay children out in; a
// test that changes the frame's geometry returns to this size.
void TstPrincipa::initTestCase() {
  DemarreApplication();
  FenPrinc->resize(1280, 800);
}

void TstPrincipa::cleanupTestCase() { ArreteApplication(); }

// Closing children may only schedule their deletion, and deferred deletes aren't handled until
// control returns to an event loop, so they are flushed by hand. The channels are reset last, once
// the children are gone, so that the next test is given numbers from 1 again.
void TstPrincipa::cleanup() {
  FenPrinc->Zone->closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  InitialiseVoies();
}

void TstPrincipa::titreEtMenus() {
  QCOMPARE(FenPrinc->windowTitle(), QStringLiteral("Marvesto - Version : 1.0.0.0"));
  QCOMPARE(FenPrinc->windowIcon().availableSizes(), (QList<QSize>{{48, 48}, {256, 256}}));
  QStringList menus;
  for (QAction *a : FenPrinc->menuBar()->actions())
    menus << a->text();
  QCOMPARE(menus, (QStringList{"&Fichier", "&COM", "Fe&nêtre", "&IP", "&Aide"}));
  // Separators are turned into "-" so that one list comparison checks the texts, their order and
  // their grouping.
  auto textes = [](QMenu *m) {
    QStringList r;
    for (QAction *a : m->actions())
      r << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return r;
  };
  QCOMPARE(textes(FenPrinc->COM1), (QStringList{"&Ouvrir", "&Fermer", "-", "&Quitter"}));
  // No child is open at this point, so the window menu holds its five fixed commands and no list
  // of children.
  QCOMPARE(textes(FenPrinc->Fenetre1),
           (QStringList{"&Cascade", "Mosaïque &horizontale", "Mosaïque &verticale", "&Tout réduire",
                        "Tout ré&organiser"}));
  QCOMPARE(textes(FenPrinc->IP1),
           (QStringList{"Nouvelle fenêtre IP Client", "Nouvelle fenêtre IP Serveur",
                        "Nouvelle fenêtre UDP", "-", "Rechercher les équipements EtherNet/IP..."}));
  QCOMPARE(textes(FenPrinc->Aide1), QStringList{"À propos de Marvesto"});
  QCOMPARE(FenPrinc->Ouvrir1->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  QVERIFY(FenPrinc->Fermer1->shortcut().isEmpty());
  // The action must also be reachable by its object name: taillesDesFilles and fenetresOuvertes
  // find their menu entries that way.
  QCOMPARE(FenPrinc->findChild<QAction *>(QStringLiteral("Ouvrir1")), FenPrinc->Ouvrir1);
  // "&Fermer" ne fait rien
  FenPrinc->Fermer1->trigger();
  QVERIFY(FenPrinc->isVisible());
}

// Ouvrir1Click returns the channel number it took, the lowest free one, or 0 when none is left.
// Here 1 to 5 are taken, 3 is released and handed out again before 6, then the rest is filled up
// to MaxVoies and the next call gives 0.
void TstPrincipa::allocationDesVoies() {
  for (int attendu = 1; attendu <= 5; ++attendu)
    QCOMPARE(FenPrinc->Ouvrir1Click(), attendu);
  RazVoie(3); // la fenêtre de la voie 3 s'est fermée
  QCOMPARE(FenPrinc->Ouvrir1Click(), 3);
  for (int i = 6; i <= MaxVoies; ++i)
    QCOMPARE(FenPrinc->Ouvrir1Click(), i);
  QCOMPARE(FenPrinc->Ouvrir1Click(), 0);
}

// Returns the MDI frames made by AjouteEnfant, not the plain widgets inside them, in creation
// order, so index 0 is "Fille 1". The layout tests rely on that order to compare a child with its
// neighbour.
QList<QMdiSubWindow *> TstPrincipa::troisFilles() {
  QList<QMdiSubWindow *> r;
  for (int i = 1; i <= 3; ++i) {
    auto *w = new QWidget;
    w->setWindowTitle(QStringLiteral("Fille %1").arg(i));
    w->resize(200, 120);
    r << FenPrinc->AjouteEnfant(w);
  }
  return r;
}

void TstPrincipa::menuFenetreListeLesFilles() {
  const QList<QMdiSubWindow *> f = troisFilles();
  FenPrinc->Zone->setActiveSubWindow(f[0]);
  // The list of children is rebuilt when the menu announces that it is about to show. Emitting the
  // signal by hand gets the same update without popping up a menu, which would need user input to
  // close.
  emit FenPrinc->Fenetre1->aboutToShow();
  QStringList liste;
  QAction *deuxieme = nullptr;
  for (QAction *a : FenPrinc->Fenetre1->actions())
    if (a->isCheckable()) {
      // Being checkable is what tells the entries for children from the fixed commands in the same
      // menu.
      liste << a->text();
      if (a->text().contains(QStringLiteral("Fille 2")))
        deuxieme = a;
    }
  QCOMPARE(liste, (QStringList{"&1 Fille 1", "&2 Fille 2", "&3 Fille 3"}));
  QVERIFY(deuxieme);
  deuxieme->trigger();
  QCOMPARE(FenPrinc->Zone->activeSubWindow(), f[1]);
  // EnfantActif gives the widget inside the MDI frame, whereas activeSubWindow gives the frame
  // itself.
  QCOMPARE(FenPrinc->EnfantActif(), f[1]->widget());
  // refait sans doublons
  emit FenPrinc->Fenetre1->aboutToShow();
  int n = 0;
  for (QAction *a : FenPrinc->Fenetre1->actions())
    n += a->isCheckable() ? 1 : 0;
  QCOMPARE(n, 3);
}

// Horizontal tiling stacks children of full width from top to bottom; vertical tiling sets
// children of full height side by side. QRect::bottom() is y + height - 1, hence the + 1: a child
// at y 0 with height 200 has its bottom at 199 and the next must start at 200, with neither gap
// nor overlap. The same holds for right().
void TstPrincipa::mosaiques() {
  const QList<QMdiSubWindow *> f = troisFilles();
  const QRect zone = FenPrinc->Zone->viewport()->rect();
  FenPrinc->MosaiqueHorizontale1->trigger();
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(f[i]->width(), zone.width());
    QCOMPARE(f[i]->x(), 0);
    if (i > 0)
      QCOMPARE(f[i]->y(), f[i - 1]->geometry().bottom() + 1);
  }
  FenPrinc->MosaiqueVerticale1->trigger();
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(f[i]->height(), zone.height());
    QCOMPARE(f[i]->y(), 0);
    if (i > 0)
      QCOMPARE(f[i]->x(), f[i - 1]->geometry().right() + 1);
  }
}

void TstPrincipa::toutReduireEtReorganiser() {
  const QList<QMdiSubWindow *> f = troisFilles();
  FenPrinc->ToutReduire1->trigger();
  for (QMdiSubWindow *s : f)
    QVERIFY(s->isMinimized());
  // Minimised children must line up along the bottom edge of the area, touching each other from
  // left to right in creation order.
  FenPrinc->ToutReorganiser1->trigger();
  const QRect zone = FenPrinc->Zone->viewport()->rect();
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(f[i]->geometry().bottom(), zone.bottom());
    if (i > 0)
      QCOMPARE(f[i]->x(), f[i - 1]->geometry().right() + 1);
  }
}

void TstPrincipa::limiteDesDescripteursRelevee() {
#ifdef Q_OS_UNIX
  rlimit r{};
  QCOMPARE(::getrlimit(RLIMIT_NOFILE, &r), 0);
  // With a hard limit of 256 or less, the lowered soft limit would already equal or exceed it, and
  // the final comparison would prove nothing.
  if (r.rlim_max <= 256)
    QSKIP("limite dure trop basse pour la baisser ici");
  rlimit bas = r;
  // Only the soft limit goes down. An ordinary process may raise it again up to the hard limit,
  // but couldn't win back a lowered hard limit.
  bas.rlim_cur = 256;
  QCOMPARE(::setrlimit(RLIMIT_NOFILE, &bas), 0);
  // Le démarrage relève la limite douce à la limite dure.
  ArreteApplication();
  DemarreApplication();
  // The restart goes through DemarreApplication alone, so the size given in initTestCase has to be
  // set again for the tests that follow.
  FenPrinc->resize(1280, 800);
  rlimit apres{};
  QCOMPARE(::getrlimit(RLIMIT_NOFILE, &apres), 0);
  // The first limits are put back before the comparison, because a failing QCOMPARE returns from
  // the function at once and would leave the process with changed limits.
  const rlimit remise = r;
  ::setrlimit(RLIMIT_NOFILE, &remise);
  QCOMPARE(apres.rlim_cur, r.rlim_max);
#else
  QSKIP("pas de limite douce des descripteurs ici");
#endif
}

// Chaque fille s'ouvre à sa taille de conception, pas au sizeHint du cadre.
void TstPrincipa::taillesDesFilles_data() {
  // Holds the object name of the action that opens the child; the size in the next column is that
  // of the inner widget, without the title bar and borders of its MDI frame.
  QTest::addColumn<QString>("menu");
  QTest::addColumn<QSize>("taille");
  QTest::newRow("série") << "Ouvrir1" << QSize(978, 500);
  QTest::newRow("client TCP") << "NouvelleIPClient1" << QSize(746, 297);
  QTest::newRow("serveur TCP") << "NouvelleIPServeur1" << QSize(450, 297);
  QTest::newRow("UDP") << "NouvelleUdp1" << QSize(746, 297);
}

void TstPrincipa::taillesDesFilles() {
  QFETCH(QString, menu);
  QFETCH(QSize, taille);
  FenPrinc->findChild<QAction *>(menu)->trigger();
  const QList<QMdiSubWindow *> filles = FenPrinc->Zone->subWindowList();
  // Exactly one child is expected because cleanup emptied the area after the previous row.
  QCOMPARE(filles.size(), 1);
  QCOMPARE(filles[0]->widget()->size(), taille);
}

namespace {
// Les textes qu'une fenêtre montre rognés : un libellé, une case, un bouton ou
// un titre de groupe plus étroit ou plus bas que ce que son texte demande.
QStringList Rognes(QWidget *fenetre) {
  // Gathers one line per cut-off text, and an empty list means that the window is fine. Callers
  // join the lines into the failure message, so one run reports every cut-off text in the window.
  QStringList r;
  for (QWidget *w : fenetre->findChildren<QWidget *>()) {
    // Visibility is judged relative to the window examined, so children hidden on purpose, such as
    // fields that don't apply to the current mode, aren't reported.
    if (!w->isVisibleTo(fenetre) || w->width() <= 0)
      continue;
    QString texte;
    QSize voulu;
    if (auto *l = qobject_cast<QLabel *>(w)) {
      // A label that wraps can take more lines instead of more width, so its width hint says
      // nothing about cut-off text.
      if (l->wordWrap() || l->text().isEmpty())
        continue;
      texte = l->text();
      voulu = l->minimumSizeHint();
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
      // A QToolButton is a QAbstractButton too and lands in this branch, where it is skipped.
      if (b->text().isEmpty() || qobject_cast<QToolButton *>(w))
        continue;
      texte = b->text();
      voulu = b->sizeHint();
    } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
      if (g->title().isEmpty())
        continue;
      texte = g->title();
      voulu = g->minimumSizeHint();
    } else {
      continue;
    }
    // En hauteur, les lignes serrées des dialogues d'origine sont voulues :
    // seul compte que le texte y tienne.
    if (w->width() < voulu.width() || w->height() < w->fontMetrics().height())
      r << QStringLiteral("%1 « %2 » %3x%4 < %5x%6")
               .arg(w->objectName(), texte)
               .arg(w->width())
               .arg(w->height())
               .arg(voulu.width())
               .arg(w->fontMetrics().height());
  }
  return r;
}
} // namespace

// Chaque dialogue, constructeur et fenêtre fille tel qu'il s'ouvre : avec
// l'icône de l'application, sans texte rogné ni partie cachée. Avec
// MARVESTO_CAPTURES=dossier, l'image de chacun y est laissée pour être vue.
void TstPrincipa::fenetresOuvertes_data() {
  QTest::addColumn<QString>("nom");
  for (const char *n : {"FenSelCom", "FenSelIpClient", "FenSelIpServeur", "FenSelIpUdp", "FenImaje",
                        "FenLogo", "FenEthernetIP", "FenMarkem", "Ouvrir1", "NouvelleIPClient1",
                        "NouvelleIPServeur1", "NouvelleUdp1", "RechercheEnip1"})
    QTest::newRow(n) << n;
}

// The name decides how the window is obtained. FenSelCom is taken directly, and the three FenSelIp
// names are modes of one dialog. Any other name is looked up first as a menu action, which opens a
// child, then as a widget under the frame. A name that matches nothing leaves f null and fails at
// QVERIFY.
void TstPrincipa::fenetresOuvertes() {
  QFETCH(QString, nom);
  QWidget *f = nullptr;
  if (nom == QStringLiteral("FenSelCom")) {
    // An empty port list stands in for the real search, so the dialog looks the same whatever
    // serial ports the machine has.
    FenSelCom->Decouverte = [] { return QList<PortDecouvert>(); };
    f = FenSelCom;
  } else if (nom.startsWith(QStringLiteral("FenSelIp"))) {
    // The address is shown for the client and UDP modes and left out for the server. MontreUdp is
    // applied on top of the mode with an address.
    FenSelIp->MontreAdresse(!nom.endsWith(QStringLiteral("Serveur")));
    if (nom.endsWith(QStringLiteral("Udp")))
      FenSelIp->MontreUdp();
    f = FenSelIp;
  } else if (QAction *menu = FenPrinc->findChild<QAction *>(nom)) {
    // Une fille dans le cadre ; la boucle ne tourne pas, sa minuterie
    // n'ouvre donc pas son dialogue.
    menu->trigger();
    // The list is in creation order by default, so the last entry is the child just opened.
    QMdiSubWindow *s = FenPrinc->Zone->subWindowList().last();
    // Une trame de 20 octets se lit entière sur la largeur de conception.
    if (auto *ip = qobject_cast<TFenetreIp *>(s->widget())) {
      ip->Affiche->Ajoute(EntreeOctets(QStringLiteral("20:"), QByteArray(20, 'A'), true, true,
                                       QStringLiteral("<RECEPTION>"), Couleur::Bleu));
      // Delivers only the calls queued for the display, which lets the added line appear without
      // running the loop and firing the child's timer.
      QCoreApplication::sendPostedEvents(ip->Affiche, QEvent::MetaCall);
    }
    f = s;
  } else {
    f = FenPrinc->findChild<QWidget *>(nom);
  }
  QVERIFY(f);
  f->show();
  const QImage image = f->grab().toImage();
  const QString captures = qEnvironmentVariable("MARVESTO_CAPTURES");
  if (!captures.isEmpty())
    QVERIFY(image.save(captures + QLatin1Char('/') + nom + QStringLiteral(".png")));
  QVERIFY(f->windowIcon().availableSizes().contains(QSize(256, 256)));
  QStringList rognes = Rognes(f);
  // Ce qui défile est caché aussi, quand l'écran aurait la place de le montrer.
  if (auto *defile = f->findChild<QScrollArea *>()) {
    // Hidden content counts only if the screen could show it with 40 pixels to spare. Content 700
    // high in a viewport of 600 is reported when 1040 pixels are available, since 740 fits, but
    // not when only 720 are.
    const int besoin = defile->widget()->sizeHint().height();
    if (besoin + 40 <= f->screen()->availableSize().height() &&
        defile->viewport()->height() < besoin)
      rognes << QStringLiteral("%1 : %2 px de haut pour %3")
                    .arg(defile->objectName())
                    .arg(defile->viewport()->height())
                    .arg(besoin);
  }
  // Top-level dialogs live on after the test and are hidden here, before the check that may return
  // early. MDI children are left to cleanup.
  if (!f->inherits("QMdiSubWindow"))
    f->hide();
  QVERIFY2(rognes.isEmpty(), qPrintable(rognes.join(QLatin1Char('\n'))));
}

void TstPrincipa::aPropos() {
  FenPrinc->APropos1->trigger();
  FenPrinc->APropos1->trigger(); // la même boîte, pas une seconde
  const QList<QMessageBox *> boites = FenPrinc->findChildren<QMessageBox *>();
  QCOMPARE(boites.size(), 1);
  QMessageBox *b = boites.first();
  // Had the action run a blocking dialog, trigger would not have returned and this line would
  // never be reached.
  QVERIFY(b->isVisible()); // ouverte, et la main est revenue
  QCOMPARE(b->windowTitle(), QStringLiteral("À propos de Marvesto"));
  QCOMPARE(b->textFormat(), Qt::PlainText);
  const QStringList lignes = b->text().split(QLatin1Char('\n'));
  QCOMPARE(lignes.first(), QStringLiteral("Marvesto, version 1.0.0.0"));
  // The running Qt library and the one compiled against may differ, so the box states both:
  // qVersion() is read at run time, QT_VERSION_STR is fixed at build time.
  QVERIFY(lignes.contains(QStringLiteral("Qt %1 (construit avec Qt %2)")
                              .arg(QString::fromLatin1(qVersion()), QT_VERSION_STR)));
#ifdef Q_OS_WIN
  // Les essais posent leurs réglages dans un dossier à eux (QSettings::setPath) ;
  // les journaux restent sur la machine, comme pour l'utilisateur.
  const QString reglages =
      QDir::toNativeSeparators(QSettings(QSettings::IniFormat, QSettings::UserScope,
                                         QStringLiteral("Marvesto"), QStringLiteral("Marvesto"))
                                   .fileName());
  const QString journaux =
      qEnvironmentVariable("LOCALAPPDATA") + QStringLiteral("\\Marvesto\\journaux");
#else
  // Both variables were set by main to a temporary folder, so the expected paths follow from them
  // and not from the user's own folders.
  const QString reglages =
      qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Marvesto/Marvesto.ini");
  const QString journaux =
      qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Marvesto/journaux");
#endif
  QVERIFY2(lignes.contains(QStringLiteral("Réglages : ") + reglages), qPrintable(b->text()));
  QVERIFY2(lignes.contains(QStringLiteral("Journaux : ") + journaux), qPrintable(b->text()));
  QVERIFY(!b->iconPixmap().isNull());
  const QString captures = qEnvironmentVariable("MARVESTO_CAPTURES");
  if (!captures.isEmpty())
    QVERIFY(b->grab().save(captures + QStringLiteral("/APropos.png")));
  const QStringList rognes = Rognes(b);
  QVERIFY2(rognes.isEmpty(), qPrintable(rognes.join(QLatin1Char('\n'))));
  b->accept();
  // The box is deleted after it closes, through a deferred delete that has to be flushed before
  // checking that none remains under the frame.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(FenPrinc->findChildren<QMessageBox *>().isEmpty());
}

void TstPrincipa::textesDeQtEnFrancais() {
  // Le menu contextuel de toute édition vient de Qt, comme ses boutons.
  QLineEdit edition(QStringLiteral("abc"));
  edition.selectAll();
  // createStandardContextMenu hands ownership to the caller, hence the unique_ptr.
  std::unique_ptr<QMenu> menu(edition.createStandardContextMenu());
  QStringList textes;
  // An action text may carry a mnemonic and a shortcut after a tab: "&Copier\tCtrl+C" becomes
  // "Copier" once cut at the tab and stripped of the ampersand.
  for (QAction *a : menu->actions())
    if (!a->isSeparator())
      textes << a->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
  QVERIFY2(textes.contains(QStringLiteral("Copier")), qPrintable(textes.join(QLatin1Char('|'))));
  const QString captures = qEnvironmentVariable("MARVESTO_CAPTURES");
  if (!captures.isEmpty()) {
    menu->adjustSize();
    QVERIFY(menu->grab().save(captures + QStringLiteral("/MenuContextuel.png")));
  }
  QVERIFY(!textes.contains(QStringLiteral("Copy")));
}

void TstPrincipa::adresseRepartie_data() {
  // Index, from 0 to 3, of the box that receives the paste. The parts of the pasted text go into
  // that box and those to its right; boxes to its left keep their values.
  QTest::addColumn<int>("depuis");
  QTest::addColumn<QString>("collee");
  QTest::addColumn<QString>("attendue");
  // Les cases partent de 1.2.3.4.
  QTest::newRow("entière") << 0 << "192.168.1.20"
                           << "192.168.1.20";
  QTest::newRow("bornes hautes") << 0 << " 255.255.255.255 "
                                 << "255.255.255.255";
  QTest::newRow("bornes basses") << 0 << "0.0.0.0"
                                 << "0.0.0.0";
  // One part above 255 cancels the whole paste, so the valid parts after it aren't applied either.
  QTest::newRow("256 refuse tout") << 0 << "256.1.1.1"
                                   << "1.2.3.4";
  // Five parts pasted into the first box are refused as a whole, not shortened to 1.1.1.1.
  QTest::newRow("cinq parties") << 0 << "1.1.1.1.1"
                                << "1.2.3.4";
  QTest::newRow("un nom") << 0 << "automate.local"
                          << "1.2.3.4";
  QTest::newRow("deux parties") << 0 << "10.20"
                                << "10.20.3.4";
  // An empty part leaves its box alone: the second keeps its 2 while 10, 30 and 40 go into the
  // others.
  QTest::newRow("partie vide") << 0 << "10..30.40"
                               << "10.2.30.40";
  QTest::newRow("depuis la troisième") << 2 << "7.9"
                                       << "1.2.7.9";
  // Pasting past the last box from a later position isn't refused: the fourth box takes 7 and the
  // two parts left over are dropped.
  QTest::newRow("trop pour la dernière") << 3 << "7.9.9"
                                         << "1.2.3.7";
}

void TstPrincipa::adresseRepartie() {
  QFETCH(int, depuis);
  QFETCH(QString, collee);
  QFETCH(QString, attendue);
  QSpinBox *const cases[4] = {FenSelIp->SelIP1, FenSelIp->SelIP2, FenSelIp->SelIP3,
                              FenSelIp->SelIP4};
  for (int i = 0; i < 4; ++i)
    cases[i]->setValue(i + 1);
  // The paste goes through the spin box's inner line edit, as a user's would, with its content
  // selected so that the pasted text replaces it.
  QLineEdit *edition = cases[depuis]->findChild<QLineEdit *>();
  QGuiApplication::clipboard()->setText(collee);
  edition->selectAll();
  edition->paste();
  const QString lue = QStringLiteral("%1.%2.%3.%4")
                          .arg(cases[0]->value())
                          .arg(cases[1]->value())
                          .arg(cases[2]->value())
                          .arg(cases[3]->value());
  QCOMPARE(lue, attendue);
  // Chaque case montre sa valeur, pas le texte collé.
  for (QSpinBox *c : cases)
    QCOMPARE(c->text(), QString::number(c->value()));
}

// Keys are sent to whichever widget has the focus at that moment, looked up again for each
// character. That needs an active window, hence the wait. Typing "10." fills the first box and
// moves on, "0." the second, "27." the third, and 254 ends in the fourth.
void TstPrincipa::adresseTapee() {
  FenSelIp->MontreAdresse(true);
  FenSelIp->show();
  QApplication::setActiveWindow(FenSelIp);
  QVERIFY(QTest::qWaitForWindowActive(FenSelIp));
  FenSelIp->SelIP1->setFocus();
  FenSelIp->SelIP1->selectAll();
  // Chaque touche va où est le curseur : le point passe à la case suivante.
  for (const QChar c : QStringLiteral("10.0.27.254"))
    QTest::keyClicks(QApplication::focusWidget(), QString(c));
  // Hidden before the comparisons, so that a failure doesn't leave the dialog open over the
  // following tests.
  FenSelIp->hide();
  QCOMPARE(FenSelIp->SelIP1->value(), 10);
  QCOMPARE(FenSelIp->SelIP2->value(), 0);
  QCOMPARE(FenSelIp->SelIP3->value(), 27);
  QCOMPARE(FenSelIp->SelIP4->value(), 254);
}

void TstPrincipa::fillesEnCascadeDansLeCadre() {
  // Assez de filles pour que la cascade reparte du coin.
  for (int i = 0; i < 4; ++i) {
    QVERIFY(FenPrinc->Ouvrir1Click() > 0);
    FenPrinc->NouvelleIPClient1Click();
    FenPrinc->NouvelleIPServeur1Click();
  }
  const QRect zone = FenPrinc->Zone->viewport()->rect();
  // Creation order is asked for explicitly because each child is compared with the one opened just
  // before it.
  const QList<QMdiSubWindow *> filles = FenPrinc->Zone->subWindowList(QMdiArea::CreationOrder);
  QCOMPARE(filles.size(), 12);
  QCOMPARE(filles[0]->pos(), zone.topLeft());
  // Counts the children, after the first, that went back to the corner because the next step down
  // would have left the area.
  int reprises = 0;
  for (int i = 0; i < filles.size(); ++i) {
    const QRect g = filles[i]->geometry();
    QVERIFY2(zone.contains(g), qPrintable(QStringLiteral("%1 : %2,%3 %4x%5 hors de %6x%7")
                                              .arg(filles[i]->windowTitle())
                                              .arg(g.x())
                                              .arg(g.y())
                                              .arg(g.width())
                                              .arg(g.height())
                                              .arg(zone.width())
                                              .arg(zone.height())));
    if (i == 0)
      continue;
    // Chaque barre de titre sous la précédente, ou la cascade repart du coin.
    if (g.topLeft() == zone.topLeft())
      ++reprises;
    else
      QVERIFY(g.x() > filles[i - 1]->x() && g.y() > filles[i - 1]->y());
  }
  QVERIFY(filles[1]->y() > filles[0]->y() && filles[2]->y() > filles[1]->y());
  const QString captures = qEnvironmentVariable("MARVESTO_CAPTURES");
  if (!captures.isEmpty())
    QVERIFY(FenPrinc->grab().save(captures + QStringLiteral("/Cascade.png")));
  // With 12 children the count must stay below 10. Without this bound, a cascade that returned to
  // the corner almost every time would still pass the loop above.
  QVERIFY(reprises < filles.size() - 2);
}

void TstPrincipa::constructeursSurEcran() {
  for (QWidget *f : std::initializer_list<QWidget *>{FenImaje, FenLogo, FenEthernetIP, FenMarkem}) {
    f->show();
    // Both rectangles are read while the window is shown, and frameGeometry includes the title bar
    // and borders, which must fit on the screen too.
    const QRect ecran = f->screen()->availableGeometry();
    const QRect g = f->frameGeometry();
    f->hide();
    QVERIFY2(ecran.contains(g), qPrintable(QStringLiteral("%1 : %2,%3 %4x%5")
                                               .arg(f->objectName())
                                               .arg(g.x())
                                               .arg(g.y())
                                               .arg(g.width())
                                               .arg(g.height())));
    // Au milieu quand la place le permet, pas collé au coin.
    if (g.width() + 40 < ecran.width())
      QVERIFY2(g.left() > ecran.left(), qPrintable(f->objectName()));
  }
}

void TstPrincipa::imajeSeFermeParEchap() {
  FenImaje->show();
  QApplication::setActiveWindow(FenImaje);
  QVERIFY(QTest::qWaitForWindowActive(FenImaje));
  QTest::keyClick(FenImaje, Qt::Key_Escape);
  QVERIFY(!FenImaje->isVisible());
}

void TstPrincipa::placeDuCadreRetenue() {
  MemoireReglages *m = MemoireCourante();
  QVERIFY(m);
  FenPrinc->setGeometry(QRect(50, 60, 900, 600));
  QCOMPARE(FenPrinc->Place(), (PlaceCadre{QRect(50, 60, 900, 600), false}));
  // Fermé sans fenêtre terminal : pas de question, la place est retenue.
  QCloseEvent fermeture;
  // Sending the event directly runs the close handling and tells whether it was accepted, but
  // doesn't hide the window as close() would, so the frame can be used further on.
  QCoreApplication::sendEvent(FenPrinc, &fermeture);
  QVERIFY(fermeture.isAccepted());
  QCOMPARE(m->Cadre(), FenPrinc->Place());
  FenPrinc->showMaximized();
  QTRY_VERIFY(FenPrinc->isMaximized());
  // Place must report the normal geometry even while the frame is maximised; otherwise the next
  // run would have no size to return to.
  const PlaceCadre agrandi = FenPrinc->Place();
  QVERIFY(agrandi.agrandi);
  QCOMPARE(agrandi.geometrie, QRect(50, 60, 900, 600));
  // L'exécution suivante reprend la place, agrandie comme elle l'était.
  {
    // A second frame plays the part of the next run. Leaving maximised mode shows that the normal
    // geometry was restored underneath.
    TFenPrinc autre;
    autre.PosePlace(agrandi);
    autre.show();
    QTRY_VERIFY(autre.isMaximized());
    autre.showNormal();
    QTRY_COMPARE(autre.geometry(), QRect(50, 60, 900, 600));
    // Retenue sur un écran débranché depuis : ramenée entière sur celui-ci.
    autre.PosePlace({QRect(5000, 4000, 900, 600), false});
    QVERIFY(autre.screen()->availableGeometry().contains(autre.geometry()));
    QCOMPARE(autre.size(), QSize(900, 600));
  }
  FenPrinc->showNormal();
  FenPrinc->setGeometry(QRect(0, 0, 1280, 800));
}

void TstPrincipa::sessionRendLeCadre() {
  QTemporaryDir dossier;
  const QString chemin = dossier.filePath(QStringLiteral("cadre.mvs"));
  // Three steps: save the session at one geometry, move the frame elsewhere, then open the session
  // and expect the first geometry back.
  FenPrinc->setGeometry(QRect(40, 50, 1100, 700));
  QVERIFY(FenPrinc->EnregistreSession(chemin));
  FenPrinc->setGeometry(QRect(200, 100, 800, 500));
  QVERIFY(FenPrinc->OuvreSession(chemin));
  QCOMPARE(FenPrinc->geometry(), QRect(40, 50, 1100, 700));
  FenPrinc->setGeometry(QRect(0, 0, 1280, 800));
}

void TstPrincipa::quitterProposeLaSession() {
  MemoireReglages *m = MemoireCourante();
  // The rest of the test assumes that the question is still enabled, so this is checked first.
  QVERIFY(m && m->DemandeSessionEnQuittant());
  // Rien à proposer sans fenêtre terminal : le cadre fermerait aussitôt.
  QCloseEvent fermeture;
  QCoreApplication::sendEvent(FenPrinc, &fermeture);
  QVERIFY(fermeture.isAccepted());
  QVERIFY(FenPrinc->Ouvrir1Click() > 0);
  // Takes the frame as a parameter because it serves both FenPrinc and the second frame further
  // down. It gives null when no question is open.
  auto question = [](QWidget *cadre) {
    return cadre->findChild<QMessageBox *>(QStringLiteral("QuestionQuitter"));
  };
  FenPrinc->Quitter1->trigger();
  QMessageBox *b = question(FenPrinc);
  QVERIFY(b && b->isVisible());
  QVERIFY(FenPrinc->isVisible());
  const QString captures = qEnvironmentVariable("MARVESTO_CAPTURES");
  if (!captures.isEmpty())
    QVERIFY(b->grab().save(captures + QStringLiteral("/QuestionQuitter.png")));
  // Annuler ne ferme rien et n'en retient rien, même la case cochée.
  b->checkBox()->setChecked(true);
  // Buttons are found by object name, so the test doesn't depend on their displayed text.
  b->findChild<QPushButton *>(QStringLiteral("Annuler"))->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(!question(FenPrinc));
  QVERIFY(FenPrinc->isVisible());
  QVERIFY(m->DemandeSessionEnQuittant());
  // Quitter sans enregistrer, « Ne plus demander » coché : le cadre se ferme.
  FenPrinc->Quitter1->trigger();
  b = question(FenPrinc);
  QVERIFY(b);
  b->checkBox()->setChecked(true);
  b->findChild<QPushButton *>(QStringLiteral("Quitter"))->click();
  // Sans faire tourner la boucle : la minuterie de la fenêtre série ouvrirait
  // son dialogue. La fermeture est remise à plus tard, comme un appel en file.
  QCoreApplication::sendPostedEvents(FenPrinc, QEvent::MetaCall);
  QVERIFY(!FenPrinc->isVisible());
  QVERIFY(!m->DemandeSessionEnQuittant());
  // L'exécution suivante ne demande plus.
  {
    TFenPrinc autre;
    autre.show();
    // The second frame needs a terminal window of its own, since without one no question would be
    // due anyway and its absence would prove nothing.
    autre.NouvelleIPClient1Click();
    autre.Quitter1->trigger();
    QVERIFY(!question(&autre));
    QVERIFY(!autre.isVisible());
  }
  // The choice is remembered beyond the frame that made it, so both the setting and the visible
  // frame are restored for what runs next.
  m->RetientDemandeSessionEnQuittant(true);
  FenPrinc->show();
}

// Des dossiers de l'utilisateur à part, posés avant que Qt ne les lise : les
// chemins montrés se vérifient et rien n'est écrit chez l'utilisateur.
int main(int argc, char *argv[]) {
  // Declared first, so it is destroyed last: the folder is removed only after the test object and
  // the application are gone.
  QTemporaryDir dossier;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dossier.filePath(QStringLiteral("config"))));
  qputenv("XDG_DATA_HOME", QFile::encodeName(dossier.filePath(QStringLiteral("donnees"))));
  QApplication app(argc, argv);
  TstPrincipa essai;
  // The result is the number of failed tests, which makes the exit code 0 on success. Passing the
  // arguments on lets single tests be chosen from the command line.
  return QTest::qExec(&essai, argc, argv);
}
#include "tst_Principa.moc"
