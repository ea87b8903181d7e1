#include "Enregistreur.h"
#include "Octets.h"
#include "VueTrace.h"

#include <QAction>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Une trace où l'hexadécimal et les caractères se ressemblent.
void Remplit(TVueTrace &v) {
  v.Ajoute(EntreeOctets(QStringLiteral("5:"), "HELLO", true, true, QStringLiteral("<EMISSION>"),
                        Couleur::Gris));
  v.Ajoute(EntreeOctets(QStringLiteral("4:"), " 0A ", true, true, QStringLiteral("<OK>"),
                        Couleur::Lime));
  v.Ajoute(EntreeOctets(QStringLiteral("2:"), Hex("0A 0F"), true, true, QStringLiteral("<OK>"),
                        Couleur::Lime));
  v.AjouteLigne(QStringLiteral("Connexion OK"), Couleur::Vert);
  v.TermineLot();
}

EntreeTrace Recue(const QByteArray &o) {
  return EntreeOctets(QString::number(o.size()) + QLatin1Char(':'), o, true, true,
                      QStringLiteral("<OK>"), Couleur::Lime);
}

QByteArray Contenu(const QString &chemin) {
  QFile f(chemin);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Le centre de la colonne c de la ligne r de la vue, en pixels.
QPoint Pixel(const TVueTrace &v, int r, int c) {
  const QFontMetrics m(v.font());
  return {2 + c * m.horizontalAdvance(QLatin1Char('0')), r * m.height() + m.height() / 2};
}
} // namespace

class TstVueTrace : public QObject {
  Q_OBJECT
private slots:
  void lignesEtCouleurs();
  void lignesAnciennesTombent();
  void notesTapeesSansToucherAuxEntrees();
  void suitLaFinOuResteSurLaLigneLue();
  void barresPeintesCommeLeStyle();
  void selectionEtCopie();
  void menuSansCouperNiSupprimer();
  void recherche_data();
  void recherche();
  void rechercheBorneeFigeLaVue();
  void enregistre_data();
  void enregistre();
  void enregistreImpossible();
  void copieHexa();
  void efface();
};

void TstVueTrace::lignesEtCouleurs() {
  TVueTrace v;
  QCOMPARE(v.objectName(), QStringLiteral("Affiche"));
  // Les colonnes hexadécimales ne s'alignent qu'à chasse fixe : la vue en
  // prend une dès que le système en a une.
  bool uneFixe = false;
  for (const QString &f : QFontDatabase::families())
    uneFixe = uneFixe || QFontDatabase::isFixedPitch(f);
  if (uneFixe) {
    const QFontMetrics m(v.font());
    for (QChar c : QStringLiteral("iW.M "))
      QVERIFY2(m.horizontalAdvance(c) == m.horizontalAdvance(QLatin1Char('0')),
               qPrintable(QFontInfo(v.font()).family()));
  }
  QCOMPARE(v.font().pixelSize(), 13);
  QVERIFY(v.font().bold());
  Remplit(v);
  QCOMPARE(v.Lignes(),
           (QStringList{"5: 48 45 4C 4C 4F[HELLO]<EMISSION>", "4: 20 30 41 20[ 0A ]<OK>",
                        "2: 0A 0F[..]<OK>", "Connexion OK"}));
  QCOMPARE(v.MorceauxLigne(0), (QList<MorceauTrace>{{"5:", Couleur::Bleu},
                                                    {" 48 45 4C 4C 4F", Couleur::Noir},
                                                    {"[", Couleur::Bleu},
                                                    {"HELLO", Couleur::Violet},
                                                    {"]", Couleur::Bleu},
                                                    {"<EMISSION>", Couleur::Gris}}));
  QCOMPARE(v.MorceauxLigne(3), (QList<MorceauTrace>{{"Connexion OK", Couleur::Vert}}));
}

void TstVueTrace::lignesAnciennesTombent() {
  TVueTrace v;
  for (int i = 0; i < TVueTrace::MaxLignes + 10; ++i)
    v.AjouteLigne(QString::number(i), Couleur::Bleu);
  v.TermineLot();
  QCOMPARE(v.Modele().Taille(), qsizetype(TVueTrace::MaxLignes));
  QCOMPARE(v.Lignes().last(), QString::number(TVueTrace::MaxLignes + 9));
  QCOMPARE(v.Lignes().first(), QStringLiteral("10"));
}

// Ce que l'utilisateur tape fait une note, sa propre ligne ; ce qui arrive
// ensuite va après elle, en fin de trace, et aucune touche n'efface ni ne
// coupe une entrée enregistrée.
void TstVueTrace::notesTapeesSansToucherAuxEntrees() {
  TVueTrace v;
  v.show();
  QSignalSpy notes(&v, &TVueTrace::NoteFinie);
  v.Ajoute(Recue("AB"));
  v.SelectionneTout();
  for (auto touche : {Qt::Key_Delete, Qt::Key_Backspace})
    QTest::keyClick(&v, touche);
  QTest::keyClick(&v, Qt::Key_X, Qt::ControlModifier);
  QTest::keyClick(&v, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(v.Lignes(), QStringList{"2: 41 42[AB]<OK>"});
  QTest::keyClicks(&v, QStringLiteral("vanne ouverte"));
  QTest::keyClick(&v, Qt::Key_Backspace);
  QCOMPARE(v.Lignes(), (QStringList{"2: 41 42[AB]<OK>", "vanne ouvert"}));
  QCOMPARE(v.MorceauxLigne(1), (QList<MorceauTrace>{{"vanne ouvert", CouleurNote}}));
  QCOMPARE(v.Modele().Derniere().Sorte, SorteLigne::Note);
  // Une réception ferme la note et va après elle.
  v.Ajoute(Recue("C"));
  QCOMPARE(notes.count(), 1);
  QCOMPARE(notes.at(0).at(0).toString(), QStringLiteral("vanne ouvert"));
  QTest::keyClicks(&v, QStringLiteral("ok"));
  QTest::keyClick(&v, Qt::Key_Return);
  QTest::keyClick(&v, Qt::Key_Backspace); // la note est fermée : rien ne change
  QCOMPARE(v.Lignes(), (QStringList{"2: 41 42[AB]<OK>", "vanne ouvert", "1: 43[C]<OK>", "ok"}));
  QCOMPARE(notes.count(), 2);
}

void TstVueTrace::suitLaFinOuResteSurLaLigneLue() {
  TVueTrace v;
  v.resize(400, 200);
  v.show();
  for (int i = 0; i < 50; ++i)
    v.Ajoute(Recue(QByteArray(1400, 'x')));
  v.TermineLot();
  QScrollBar *b = v.verticalScrollBar();
  QVERIFY(b->maximum() > 0);
  QCOMPARE(b->value(), b->maximum());
  QCOMPARE(v.horizontalScrollBar()->value(), 0);
  QVERIFY(v.horizontalScrollBar()->maximum() > 4000);
  // L'utilisateur remonte : la vue reste sur ses lignes, même quand les plus
  // anciennes tombent.
  v.FixeBudget(v.Poids());
  b->setValue(20);
  const std::int64_t lue = v.Modele().A(20).Numero;
  for (int i = 0; i < 5; ++i)
    v.Ajoute(Recue(QByteArray(1400, 'x')));
  v.TermineLot();
  QVERIFY(v.Modele().Premier() > 0);
  QCOMPARE(v.Modele().A(v.LigneDuHaut()).Numero, lue);
  // Revenue en bas, elle suit de nouveau.
  b->setValue(b->maximum());
  v.Ajoute(Recue("y"));
  v.TermineLot();
  QCOMPARE(b->value(), b->maximum());
  QCOMPARE(v.Modele().A(v.LigneDuHaut() + v.LignesVisibles() - 1).OctetsVus(), QByteArrayView("y"));
}

// Les barres peintes par tranches rendent les pixels du style peignant d'un
// coup : ni couture entre deux tranches, ni bord repeint deux fois ; au plus
// un pixel d'angle arrondi autrement là où la poignée touche le bord.
void TstVueTrace::barresPeintesCommeLeStyle() {
  if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
    QSKIP("tranches pour Fusion seulement");
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  TVueTrace v;
  v.resize(700, 450);
  v.show();
  for (int i = 0; i < 300; ++i)
    v.Ajoute(Recue(QByteArray(200 + i, 'x')));
  v.TermineLot();
  QScrollBar *barres[] = {v.verticalScrollBar(), v.horizontalScrollBar()};
  for (QScrollBar *b : barres) {
    QVERIFY(std::max(b->width(), b->height()) > 4 * 64);
    for (int valeur : {0, b->maximum() / 3, b->maximum()}) {
      b->setValue(valeur);
      const QImage tranches = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
      QStyle *avant = b->style();
      b->setStyle(fusion.get());
      const QImage dunCoup = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
      b->setStyle(avant);
      QCOMPARE(tranches.size(), dunCoup.size());
      int differents = 0;
      for (int y = 0; y < tranches.height(); ++y)
        for (int x = 0; x < tranches.width(); ++x) {
          const QRgb a = tranches.pixel(x, y), c = dunCoup.pixel(x, y);
          const int ecart = std::max({std::abs(qRed(a) - qRed(c)), std::abs(qGreen(a) - qGreen(c)),
                                      std::abs(qBlue(a) - qBlue(c))});
          differents += ecart > 2;
        }
      QVERIFY2(differents <= 2, qPrintable(QStringLiteral("%1 pixels, valeur %2 de %3")
                                               .arg(differents)
                                               .arg(valeur)
                                               .arg(b->maximum())));
    }
  }
}

void TstVueTrace::selectionEtCopie() {
  TVueTrace v;
  v.resize(600, 300);
  v.show();
  Remplit(v);
  const std::int64_t p = v.Modele().Premier();
  v.Selectionne({p + 1, 15}, {p + 2, 5});
  QCOMPARE(v.TexteSelection(), QStringLiteral(" 0A ]<OK>\n2: 0A"));
  // À la souris : de la colonne 3 de la première ligne à la colonne 5 de la
  // deuxième ; Maj+clic étend jusqu'à la quatrième.
  QTest::mousePress(v.viewport(), Qt::LeftButton, {}, Pixel(v, 0, 3));
  QTest::mouseMove(v.viewport(), Pixel(v, 1, 5));
  QTest::mouseRelease(v.viewport(), Qt::LeftButton, {}, Pixel(v, 1, 5));
  QCOMPARE(v.TexteSelection(), QStringLiteral("48 45 4C 4C 4F[HELLO]<EMISSION>\n4: 20"));
  QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::ShiftModifier, Pixel(v, 3, 9));
  QVERIFY(v.TexteSelection().endsWith(QStringLiteral("\nConnexion")));
  // Maj+flèche étend d'une colonne ; Ctrl+A, Ctrl+C : la trace telle qu'elle se lit.
  QTest::keyClick(&v, Qt::Key_Right, Qt::ShiftModifier);
  QVERIFY(v.TexteSelection().endsWith(QStringLiteral("\nConnexion ")));
  QTest::keyClick(&v, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&v, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), v.toPlainText());
  // La sélection suit ses entrées quand les plus anciennes tombent.
  v.Selectionne({p + 3, 0}, {p + 3, 9});
  v.FixeBudget(1);
  QCOMPARE(v.TexteSelection(), QStringLiteral("Connexion"));
}

void TstVueTrace::menuSansCouperNiSupprimer() {
  TVueTrace v;
  QStringList textes;
  for (const QAction *a : v.findChildren<QAction *>())
    textes << a->text();
  for (const char *t : {"Copier", "Tout sélectionner", "Rechercher...", "Enregistrer la trace...",
                        "Copier en hexadécimal", "Effacer la trace"})
    QVERIFY2(textes.contains(QString::fromUtf8(t)), t);
  for (const QString &t : textes)
    QVERIFY2(!t.contains(QLatin1String("Couper")) && !t.contains(QLatin1String("Supprimer")) &&
                 !t.contains(QLatin1String("Coller")),
             qPrintable(t));
}

void TstVueTrace::recherche_data() {
  QTest::addColumn<QString>("motif");
  QTest::addColumn<bool>("hexa");
  QTest::addColumn<bool>("casse");
  QTest::addColumn<int>("trouvees");
  QTest::addColumn<QString>("choisie"); // texte de la première sélectionnée
  QTest::newRow("texte sans casse") << "hello" << false << false << 1 << "HELLO";
  QTest::newRow("texte casse respectee") << "hello" << false << true << 0 << "";
  QTest::newRow("texte dans hexa et caracteres") << "0A" << false << false << 2 << "0A";
  // seul le rendu des octets compte : les caractères " 0A " n'y sont pas
  QTest::newRow("hexa espace") << "0A 0F" << true << false << 1 << " 0A 0F";
  QTest::newRow("hexa colle minuscule") << "0a0f" << true << false << 1 << " 0A 0F";
  QTest::newRow("hexa un octet") << "0A" << true << false << 1 << " 0A";
  QTest::newRow("hexa sur deux octets") << "4C 4F" << true << false << 1 << " 4C 4F";
  QTest::newRow("hexa incorrect") << "0G" << true << false << 0 << "";
  QTest::newRow("hexa impair") << "0A0" << true << false << 0 << "";
}

void TstVueTrace::recherche() {
  QFETCH(QString, motif);
  QFETCH(bool, hexa);
  QFETCH(bool, casse);
  QFETCH(int, trouvees);
  QFETCH(QString, choisie);
  TVueTrace v;
  Remplit(v);
  v.OuvreRecherche();
  v.Cherche(motif, hexa, casse);
  QTRY_VERIFY(v.ComptageFini());
  QCOMPARE(v.Trouvees(), trouvees);
  QCOMPARE(v.Suivante(), trouvees > 0);
  QCOMPARE(v.TexteSelection(), choisie);
  if (hexa && trouvees == 0 && !motif.isEmpty())
    QVERIFY(v.findChild<QLabel *>(QStringLiteral("CompteRecherche"))->text().contains("0A 0F"));
}

void TstVueTrace::rechercheBorneeFigeLaVue() {
  TVueTrace v;
  v.resize(500, 300);
  v.show();
  const int total = TVueTrace::MaxSurlignees + 200;
  for (int i = 0; i < total; ++i)
    v.AjouteLigne(QStringLiteral("ligne %1 x").arg(i), Couleur::Vert);
  v.TermineLot();
  v.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&v));
  QTest::keyClick(&v, Qt::Key_F, Qt::ControlModifier);
  QVERIFY(v.RechercheOuverte());
  auto *champ = v.findChild<QLineEdit *>(QStringLiteral("ChampRecherche"));
  QVERIFY(champ->hasFocus());
  QTest::keyClicks(champ, QStringLiteral(" X"));
  QTRY_VERIFY(v.ComptageFini());
  QCOMPARE(v.Trouvees(), total);
  QVERIFY(v.findChild<QLabel *>(QStringLiteral("CompteRecherche"))->text().contains("1000"));
  // depuis la fin, la suivante repart du début ; la précédente revient à la dernière
  v.Selectionne({v.Modele().Derniere().Numero, 99}, {v.Modele().Derniere().Numero, 99});
  QTest::keyClick(champ, Qt::Key_Return);
  QCOMPARE(v.TexteSelection(), QStringLiteral(" x"));
  QCOMPARE(v.LigneDuHaut(), 0);
  // ce qui arrive pendant qu'on lit plus haut ne déplace ni la sélection ni la vue
  v.Ajoute(Recue("x"));
  v.TermineLot();
  QCOMPARE(v.TexteSelection(), QStringLiteral(" x"));
  QCOMPARE(v.LigneDuHaut(), 0);
  QCOMPARE(v.Lignes().last(), QStringLiteral("1: 78[x]<OK>"));
  // la précédente repart de la fin : la ligne reçue n'a pas " x"
  QTest::keyClick(champ, Qt::Key_Return, Qt::ShiftModifier);
  QCOMPARE(v.TexteSelection(), QStringLiteral(" x"));
  QCOMPARE(v.LigneDuHaut() + v.LignesVisibles(), qsizetype(total));
  // fermée, la vue revient en fin de trace
  QTest::keyClick(champ, Qt::Key_Escape);
  QVERIFY(!v.RechercheOuverte());
  QCOMPARE(v.verticalScrollBar()->value(), v.verticalScrollBar()->maximum());
}

void TstVueTrace::enregistre_data() {
  QTest::addColumn<bool>("html");
  QTest::newRow("texte") << false;
  QTest::newRow("html") << true;
}

void TstVueTrace::enregistre() {
  QFETCH(bool, html);
  QTemporaryDir dossier;
  const QString chemin = dossier.filePath(QStringLiteral("trace"));
  TVueTrace v;
  v.Ajoute(EntreeOctets(QStringLiteral("11:"), "<b>x</b>&\"", false, true, QStringLiteral("<OK>"),
                        Couleur::Lime));
  for (int i = 0; i < 3000; ++i)
    v.AjouteLigne(QStringLiteral("ligne %1").arg(i), Couleur::Vert);
  v.TermineLot();
  const QString avant = v.toPlainText();
  QSignalSpy fini(&v, &TVueTrace::EnregistrementFini);
  QVERIFY(v.Enregistre(chemin, html));
  QVERIFY(!v.Enregistre(chemin, html)); // une à la fois
  // ce qui arrive et ce qui tombe pendant la copie n'y change rien
  v.AjouteLigne(QStringLiteral("arrivee pendant la copie"), Couleur::Vert);
  v.FixeBudget(1);
  QTRY_COMPARE(fini.count(), 1);
  QCOMPARE(fini.at(0).at(0).toBool(), true);
  QVERIFY(!v.EnregistrementEnCours());
  const QString ecrit = QString::fromUtf8(Contenu(chemin));
  if (!html) {
    QString attendu = avant + QLatin1Char('\n');
#ifdef Q_OS_WIN
    // En mode texte, Windows écrit ses propres fins de ligne.
    attendu.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
#endif
    QCOMPARE(ecrit, attendu);
  } else {
    // le texte reçu est échappé, jamais pris pour du balisage
    QVERIFY(ecrit.startsWith(QStringLiteral("<!DOCTYPE html>")));
    QVERIFY(ecrit.contains(
        QStringLiteral("<span style=\"color:#800080\">&lt;b&gt;x&lt;/b&gt;&amp;&quot;</span>")));
    QVERIFY(!ecrit.contains(QStringLiteral("<b>")));
    QVERIFY(ecrit.contains(QStringLiteral("<span style=\"color:#008000\">ligne 2999</span>\n")));
    QVERIFY(ecrit.endsWith(QStringLiteral("</pre></body></html>\n")));
  }
  QVERIFY(!ecrit.contains(QStringLiteral("arrivee pendant")));
}

void TstVueTrace::enregistreImpossible() {
  EnregistreurBoites boites;
  QTemporaryDir dossier;
  TVueTrace v;
  v.AjouteLigne(QStringLiteral("a"), Couleur::Vert);
  QSignalSpy fini(&v, &TVueTrace::EnregistrementFini);
  QVERIFY(v.Enregistre(dossier.filePath(QStringLiteral("absent/trace.txt")), false));
  QTRY_COMPARE(fini.count(), 1);
  QCOMPARE(fini.at(0).at(0).toBool(), false);
  QCOMPARE(boites.boites.size(), 1);
  QVERIFY(
      boites.boites.at(0).texte.startsWith(QStringLiteral("Impossible d'enregistrer la trace")));
  QVERIFY(!v.EnregistrementEnCours());
}

void TstVueTrace::copieHexa() {
  TVueTrace v;
  // octets gardés même quand la trace ne les montre pas en hexadécimal
  v.Ajoute(EntreeOctets(QStringLiteral("4:"), Hex("00 01 41 42"), false, true,
                        QStringLiteral("<OK>"), Couleur::Lime));
  v.AjouteLigne(QStringLiteral("Connexion OK"), Couleur::Vert);
  v.Ajoute(EntreeOctets(QStringLiteral("2:"), Hex("0A FF"), false, false, QStringLiteral("<OK>"),
                        Couleur::Lime));
  v.Ajoute(EntreeOctets(QStringLiteral("1:"), Hex("7E"), true, true, QStringLiteral("<OK>"),
                        Couleur::Lime));
  // du milieu de la première au début de la dernière : la dernière n'en est pas
  v.Selectionne({0, 2}, {3, 0});
  QCOMPARE(v.HexaSelection(), QStringLiteral("00 01 41 42\n0A FF"));
  // sans sélection : l'entrée du curseur
  v.Selectionne({3, 1}, {3, 1});
  QCOMPARE(v.HexaSelection(), QStringLiteral("7E"));
  v.Selectionne({1, 0}, {1, 0});
  QCOMPARE(v.HexaSelection(), QString());
}

void TstVueTrace::efface() {
  TVueTrace v;
  Remplit(v);
  v.Selectionne({0, 0}, {3, 2});
  v.Efface();
  QVERIFY(v.Modele().Vide());
  QCOMPARE(v.Poids(), qint64(0));
  QCOMPARE(v.TexteSelection(), QString());
  v.Ajoute(
      EntreeOctets(QStringLiteral("1:"), "A", true, false, QStringLiteral("<OK>"), Couleur::Lime));
  QCOMPARE(v.toPlainText(), QStringLiteral("1: 41<OK>"));
}

QTEST_MAIN(TstVueTrace)
#include "tst_VueTrace.moc"
