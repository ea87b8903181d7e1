#include "COMDRV2.h"
#include "Principa.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

class TstPrincipa : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanupTestCase();
  void cleanup();
  void titreEtMenus();
  void allocationDesVoies();
  void menuFenetreListeLesFilles();
  void mosaiques();
  void toutReduireEtReorganiser();
  void limiteDesDescripteursRelevee();

private:
  QList<QMdiSubWindow *> troisFilles();
};

void TstPrincipa::initTestCase() {
  DemarreApplication();
  FenPrinc->resize(900, 600);
}

void TstPrincipa::cleanupTestCase() { ArreteApplication(); }

void TstPrincipa::cleanup() {
  FenPrinc->Zone->closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  InitialiseVoies();
}

void TstPrincipa::titreEtMenus() {
  QCOMPARE(FenPrinc->windowTitle(), QStringLiteral("Marvesto - Version : 1.0.0.0"));
  QStringList menus;
  for (QAction *a : FenPrinc->menuBar()->actions())
    menus << a->text();
  QCOMPARE(menus, (QStringList{"&Fichier", "&COM", "Fe&nêtre", "&IP"}));
  auto textes = [](QMenu *m) {
    QStringList r;
    for (QAction *a : m->actions())
      r << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return r;
  };
  QCOMPARE(textes(FenPrinc->COM1), (QStringList{"&Ouvrir", "&Fermer", "-", "&Quitter"}));
  QCOMPARE(textes(FenPrinc->Fenetre1),
           (QStringList{"&Cascade", "Mosaïque &horizontale", "Mosaïque &verticale", "&Tout réduire",
                        "Tout ré&organiser"}));
  QCOMPARE(textes(FenPrinc->IP1),
           (QStringList{"Nouvelle fenêtre IP Client", "Nouvelle fenêtre IP Serveur"}));
  QCOMPARE(FenPrinc->Ouvrir1->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  QVERIFY(FenPrinc->Fermer1->shortcut().isEmpty());
  QCOMPARE(FenPrinc->findChild<QAction *>(QStringLiteral("Ouvrir1")), FenPrinc->Ouvrir1);
  // "&Fermer" ne fait rien
  FenPrinc->Fermer1->trigger();
  QVERIFY(FenPrinc->isVisible());
}

void TstPrincipa::allocationDesVoies() {
  for (int attendu = 1; attendu <= 5; ++attendu)
    QCOMPARE(FenPrinc->Ouvrir1Click(), attendu);
  RazVoie(3); // la fenêtre de la voie 3 s'est fermée
  QCOMPARE(FenPrinc->Ouvrir1Click(), 3);
  for (int i = 6; i <= MaxVoies; ++i)
    QCOMPARE(FenPrinc->Ouvrir1Click(), i);
  QCOMPARE(FenPrinc->Ouvrir1Click(), 0);
}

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
  emit FenPrinc->Fenetre1->aboutToShow();
  QStringList liste;
  QAction *deuxieme = nullptr;
  for (QAction *a : FenPrinc->Fenetre1->actions())
    if (a->isCheckable()) {
      liste << a->text();
      if (a->text().contains(QStringLiteral("Fille 2")))
        deuxieme = a;
    }
  QCOMPARE(liste, (QStringList{"&1 Fille 1", "&2 Fille 2", "&3 Fille 3"}));
  QVERIFY(deuxieme);
  deuxieme->trigger();
  QCOMPARE(FenPrinc->Zone->activeSubWindow(), f[1]);
  QCOMPARE(FenPrinc->EnfantActif(), f[1]->widget());
  // refait sans doublons
  emit FenPrinc->Fenetre1->aboutToShow();
  int n = 0;
  for (QAction *a : FenPrinc->Fenetre1->actions())
    n += a->isCheckable() ? 1 : 0;
  QCOMPARE(n, 3);
}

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
  if (r.rlim_max <= 256)
    QSKIP("limite dure trop basse pour la baisser ici");
  rlimit bas = r;
  bas.rlim_cur = 256;
  QCOMPARE(::setrlimit(RLIMIT_NOFILE, &bas), 0);
  // Le démarrage relève la limite douce à la limite dure.
  ArreteApplication();
  DemarreApplication();
  FenPrinc->resize(900, 600);
  rlimit apres{};
  QCOMPARE(::getrlimit(RLIMIT_NOFILE, &apres), 0);
  const rlimit remise = r;
  ::setrlimit(RLIMIT_NOFILE, &remise);
  QCOMPARE(apres.rlim_cur, r.rlim_max);
#else
  QSKIP("pas de limite douce des descripteurs ici");
#endif
}

QTEST_MAIN(TstPrincipa)
#include "tst_Principa.moc"
