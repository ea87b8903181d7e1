#include "Composants.h"

#include <QApplication>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

class TstComposants : public QObject {
  Q_OBJECT
private slots:
  void groupeRadioChoix_data();
  void groupeRadioChoix();
  void groupeRadioUnSignalParChangement();
  void groupeRadioTabSurLeChoix_data();
  void groupeRadioTabSurLeChoix();
  void demandeTexteTitreEntier();
};

void TstComposants::groupeRadioChoix_data() {
  QTest::addColumn<int>("sens");
  QTest::newRow("colonne") << int(Qt::Vertical);
  QTest::newRow("ligne") << int(Qt::Horizontal);
}

void TstComposants::groupeRadioChoix() {
  QFETCH(int, sens);
  QWidget w;
  const QStringList items = {"CR", "LF", "Autre :"};
  TGroupeRadio g(&w, "g", "Titre", items, Qt::Orientation(sens));
  QCOMPARE(g.objectName(), QStringLiteral("g"));
  // Neuf, le groupe montre son premier item, comme les fenêtres l'attendent.
  QCOMPARE(g.ItemIndex(), 0);
  QCOMPARE(g.TexteChoisi(), QStringLiteral("CR"));
  for (int i = 0; i < items.size(); ++i) {
    QCOMPARE(g.Bouton(i)->objectName(), QStringLiteral("g_%1").arg(i));
    // En colonne, un bouton par ligne ; en ligne, un par colonne.
    int ligne, colonne, l, c;
    g.Grille()->getItemPosition(g.Grille()->indexOf(g.Bouton(i)), &ligne, &colonne, &l, &c);
    QCOMPARE(sens == Qt::Vertical ? ligne : colonne, i);
    QCOMPARE(sens == Qt::Vertical ? colonne : ligne, 0);
  }
  g.FixeItemIndex(2);
  QCOMPARE(g.TexteChoisi(), QStringLiteral("Autre :"));
  // Une position hors des items ne change rien (réglage lu d'un vieux fichier).
  for (int hors : {-1, 3, 100}) {
    g.FixeItemIndex(hors);
    QCOMPARE(g.ItemIndex(), 2);
  }
  QCOMPARE(g.Bouton(3), nullptr);
}

void TstComposants::groupeRadioUnSignalParChangement() {
  QWidget w;
  TGroupeRadio g(&w, "g", QString(), {"0", "1", "2"}, Qt::Horizontal);
  QSignalSpy click(&g, &TGroupeRadio::Click);
  g.FixeItemIndex(1);
  QCOMPARE(click.size(), 1);
  // Le même choix, ou un choix impossible : pas de changement, pas de signal.
  g.FixeItemIndex(1);
  g.FixeItemIndex(7);
  QCOMPARE(click.size(), 1);
  w.show();
  QTest::mouseClick(g.Bouton(2), Qt::LeftButton, {}, QPoint(4, g.Bouton(2)->height() / 2));
  QCOMPARE(g.ItemIndex(), 2);
  QCOMPARE(click.size(), 2);
}

void TstComposants::groupeRadioTabSurLeChoix_data() {
  QTest::addColumn<int>("choisi");
  QTest::addColumn<bool>("arriere");
  QTest::newRow("premier") << 0 << false;
  QTest::newRow("milieu") << 1 << false;
  QTest::newRow("dernier") << 2 << false;
  QTest::newRow("milieu, Maj+Tab") << 1 << true;
}

void TstComposants::groupeRadioTabSurLeChoix() {
  QFETCH(int, choisi);
  QFETCH(bool, arriere);
  // Un champ avant et après le groupe : la tabulation y entre par un bout ou
  // par l'autre, et s'arrête sur le bouton choisi, puis en sort d'un coup.
  QWidget w;
  auto *avant = new QLineEdit(&w);
  auto *g = new TGroupeRadio(&w, "g", "Titre", {"A", "B", "C"});
  auto *apres = new QLineEdit(&w);
  auto *l = new QVBoxLayout(&w);
  l->addWidget(avant);
  l->addWidget(g);
  l->addWidget(apres);
  g->FixeItemIndex(choisi);
  w.show();
  QApplication::setActiveWindow(&w);
  QVERIFY(QTest::qWaitForWindowActive(&w));
  QLineEdit *depart = arriere ? apres : avant;
  depart->setFocus();
  const Qt::Key touche = arriere ? Qt::Key_Backtab : Qt::Key_Tab;
  QTest::keyClick(depart, touche, arriere ? Qt::ShiftModifier : Qt::NoModifier);
  QCOMPARE(QApplication::focusWidget(), g->Bouton(choisi));
  // Les flèches changent de choix, et la tabulation suit le nouveau.
  const int autre = choisi == 2 ? 1 : choisi + 1;
  QTest::keyClick(QApplication::focusWidget(), choisi == 2 ? Qt::Key_Up : Qt::Key_Down);
  QCOMPARE(g->ItemIndex(), autre);
  QCOMPARE(QApplication::focusWidget(), g->Bouton(autre));
  depart->setFocus();
  QTest::keyClick(depart, touche, arriere ? Qt::ShiftModifier : Qt::NoModifier);
  QCOMPARE(QApplication::focusWidget(), g->Bouton(autre));
  QTest::keyClick(QApplication::focusWidget(), touche,
                  arriere ? Qt::ShiftModifier : Qt::NoModifier);
  QCOMPARE(QApplication::focusWidget(), arriere ? avant : apres);
}

void TstComposants::demandeTexteTitreEntier() {
  // La barre de titre du système montre le titre entier : la boîte est plus
  // large que lui, icône et boutons de fermeture en plus.
  const QString titre = QStringLiteral("Enregistrer la trame");
  int largeur = 0;
  QString lu = QStringLiteral("pas de boîte");
  QTimer::singleShot(0, [&] {
    auto *d = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
    if (!d)
      return;
    largeur = d->width();
    lu = d->windowTitle();
    d->setTextValue(QStringLiteral("Lecture"));
    d->accept();
  });
  bool ok = false;
  QCOMPARE(Fabrique::DemandeTexte(nullptr, titre, QStringLiteral("Nom :"),
                                  QStringLiteral("Trame 1"), &ok),
           QStringLiteral("Lecture"));
  QVERIFY(ok);
  QCOMPARE(lu, titre);
  QFont gras = QApplication::font();
  gras.setBold(true);
  QVERIFY2(largeur >= QFontMetrics(gras).horizontalAdvance(titre) + 100,
           qPrintable(QString::number(largeur)));
  // Annulée : texte vide et ok faux.
  QTimer::singleShot(0, [] {
    if (QWidget *d = QApplication::activeModalWidget())
      d->close();
  });
  QVERIFY(Fabrique::DemandeTexte(nullptr, titre, QString(), QStringLiteral("x"), &ok).isEmpty());
  QVERIFY(!ok);
}

QTEST_MAIN(TstComposants)
#include "tst_Composants.moc"
