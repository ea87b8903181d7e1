#include "Composants.h"

#include <QGridLayout>
#include <QSignalSpy>
#include <QtTest>

class TstComposants : public QObject {
  Q_OBJECT
private slots:
  void groupeRadioChoix_data();
  void groupeRadioChoix();
  void groupeRadioUnSignalParChangement();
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

QTEST_MAIN(TstComposants)
#include "tst_Composants.moc"
