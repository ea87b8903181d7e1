// La trace telle qu'un lecteur d'écran la lit : l'interface de texte de Qt,
// les annonces qu'elle envoie et ce qu'elles coûtent en nombre.
#include "AccesVueTrace.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QtTest>

namespace {
EntreeTrace Recue(const QByteArray &o) {
  return EntreeOctets(QString::number(o.size()) + QLatin1Char(':'), o, true, true,
                      QStringLiteral("<OK>"), Couleur::Lime);
}

// Les annonces reçues pour la vue, rejouées sur une copie du texte : après
// chaque image, la copie doit être le texte que l'interface expose.
struct Annonces {
  static inline Annonces *courant = nullptr;
  QObject *vue = nullptr;
  QString miroir;
  int texte = 0, curseur = 0, selection = 0;
  int dernierCurseur = -1;
  QPair<int, int> derniereSelection{-1, -1};
  QStringList fautes;

  explicit Annonces(QObject *v) : vue(v) {
    courant = this;
    QAccessible::setActive(true);
    AccesVueTrace::FixeTemoin(&Annonces::Recoit);
  }
  ~Annonces() {
    QAccessible::setActive(false);
    AccesVueTrace::FixeTemoin(nullptr);
    courant = nullptr;
  }
  void Retire(int pos, const QString &t) {
    if (miroir.mid(pos, t.size()) != t)
      fautes << QStringLiteral("retrait en %1 de « %2 » sur « %3 »")
                    .arg(pos)
                    .arg(t.left(40), miroir.mid(pos, 40));
    miroir.remove(pos, t.size());
  }
  static void Recoit(QAccessibleEvent *e) {
    Annonces *a = courant;
    if (!a || e->object() != a->vue)
      return;
    switch (e->type()) {
    case QAccessible::TextInserted: {
      auto *t = static_cast<QAccessibleTextInsertEvent *>(e);
      a->miroir.insert(t->changePosition(), t->textInserted());
      ++a->texte;
      break;
    }
    case QAccessible::TextRemoved: {
      auto *t = static_cast<QAccessibleTextRemoveEvent *>(e);
      a->Retire(t->changePosition(), t->textRemoved());
      ++a->texte;
      break;
    }
    case QAccessible::TextUpdated: {
      auto *t = static_cast<QAccessibleTextUpdateEvent *>(e);
      a->Retire(t->changePosition(), t->textRemoved());
      a->miroir.insert(t->changePosition(), t->textInserted());
      ++a->texte;
      break;
    }
    case QAccessible::TextCaretMoved:
      a->dernierCurseur = static_cast<QAccessibleTextCursorEvent *>(e)->cursorPosition();
      ++a->curseur;
      break;
    case QAccessible::TextSelectionChanged: {
      auto *t = static_cast<QAccessibleTextSelectionEvent *>(e);
      a->derniereSelection = {t->selectionStart(), t->selectionEnd()};
      ++a->selection;
      break;
    }
    default:
      break;
    }
  }
};

QAccessibleTextInterface *Texte(TVueTrace &v) {
  QAccessibleInterface *i = QAccessible::queryAccessibleInterface(&v);
  return i ? i->textInterface() : nullptr;
}

AccesVueTrace *Acces(TVueTrace &v) {
  return static_cast<AccesVueTrace *>(QAccessible::queryAccessibleInterface(&v));
}

// Une image : la vue met ses barres à jour et se peint.
void Image(TVueTrace &v) {
  v.TermineLot();
  v.viewport()->repaint();
}

// Le texte des lignes [de, a) du modèle, comme la vue les lit.
QString Lignes(const TVueTrace &v, std::int64_t de, std::int64_t a) {
  QStringList r;
  for (std::int64_t n = de; n < a; ++n)
    r << TexteEntree(v.Modele().Ligne(n)->Rendu);
  return r.join(QLatin1Char('\n'));
}
} // namespace

class TstAccesVueTrace : public QObject {
  Q_OBJECT
private slots:
  void texteEtBornes();
  void curseurEtSelection();
  void rectanglesCommeLaPeinture();
  void chutesParLeHaut();
  void annoncesRejouees_data();
  void annoncesRejouees();
  void fenetreBornee();
};

// Rôle, états, et chaque position lue par ligne, mot et caractère comme Qt
// la lirait dans le texte entier.
void TstAccesVueTrace::texteEtBornes() {
  TVueTrace v;
  v.resize(600, 300);
  v.show();
  QVERIFY(QTest::qWaitForWindowExposed(&v));
  v.Ajoute(EntreeOctets(QStringLiteral("5:"), "HELLO", true, true, QStringLiteral("<EMISSION>"),
                        Couleur::Gris));
  v.Ajoute(Recue(QByteArray::fromHex("0A0F")));
  v.AjouteLigne(QStringLiteral("Connexion OK. Prêt."), Couleur::Vert);
  v.Tape(QStringLiteral("vanne ouverte"));
  Image(v);
  QAccessibleInterface *i = QAccessible::queryAccessibleInterface(&v);
  QVERIFY(i);
  QCOMPARE(i->role(), QAccessible::EditableText);
  QCOMPARE(i->text(QAccessible::Name), QStringLiteral("Trace"));
  const QAccessible::State s = i->state();
  QVERIFY(s.readOnly && s.multiLine && s.focusable && s.selectableText && !s.editable);
  QVERIFY(!i->editableTextInterface());
  QAccessibleTextInterface *t = i->textInterface();
  QVERIFY(t);
  const QString tout = v.toPlainText();
  QCOMPARE(t->characterCount(), tout.size());
  QCOMPARE(t->text(0, -1), tout);
  for (int a = 0; a <= tout.size(); a += 7)
    for (int b = a; b <= tout.size(); b += 11)
      QCOMPARE(t->text(a, b), tout.mid(a, b - a));

  // La référence : les bornes de Qt cherchées dans le texte entier.
  auto attendu = [&](int o, QAccessible::TextBoundaryType type, int &a, int &b) {
    if (type == QAccessible::LineBoundary) {
      a = int(tout.lastIndexOf(QLatin1Char('\n'), std::max(o - 1, 0)) + 1);
      if (o == 0)
        a = 0;
      b = int(tout.indexOf(QLatin1Char('\n'), std::min<qsizetype>(o, tout.size())));
      if (a > 0 && tout.at(a - 1) != QLatin1Char('\n'))
        a = 0;
      b = b < 0 ? int(tout.size()) : b + 1;
      return;
    }
    QTextBoundaryFinder f(type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                            : QTextBoundaryFinder::Grapheme,
                          tout);
    f.setPosition(o);
    if (!f.isAtBoundary())
      f.toPreviousBoundary();
    a = int(f.position());
    b = int(f.toNextBoundary());
  };
  for (auto type :
       {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::LineBoundary}) {
    for (int o = 0; o < tout.size(); ++o) {
      int a = -1, b = -1, ea = -1, eb = -1;
      const QString lu = t->textAtOffset(o, type, &a, &b);
      attendu(o, type, ea, eb);
      QVERIFY2(a == ea && b == eb,
               qPrintable(QStringLiteral("type %1, position %2 : [%3, %4) au lieu de [%5, %6)")
                              .arg(int(type))
                              .arg(o)
                              .arg(a)
                              .arg(b)
                              .arg(ea)
                              .arg(eb)));
      QCOMPARE(lu, tout.mid(a, b - a));
    }
  }
  // Avant et après : la ligne voisine, rien au-delà des bouts.
  int a = -1, b = -1;
  const int l2 = int(tout.indexOf(QLatin1Char('\n'))) + 3;
  QCOMPARE(t->textBeforeOffset(l2, QAccessible::LineBoundary, &a, &b),
           v.Lignes().at(0) + QLatin1Char('\n'));
  QCOMPARE(a, 0);
  QCOMPARE(t->textAfterOffset(l2, QAccessible::LineBoundary, &a, &b),
           v.Lignes().at(2) + QLatin1Char('\n'));
  QCOMPARE(t->textBeforeOffset(1, QAccessible::LineBoundary, &a, &b), QString());
  QCOMPARE(a, -1);
  QCOMPARE(t->textAfterOffset(int(tout.size()) - 1, QAccessible::LineBoundary, &a, &b), QString());
  QCOMPARE(t->textAtOffset(int(tout.size()), QAccessible::LineBoundary, &a, &b),
           QStringLiteral("vanne ouverte"));
  QCOMPARE(t->textAtOffset(int(tout.size()) + 1, QAccessible::LineBoundary, &a, &b), QString());
  QCOMPARE(t->textAtOffset(-1, QAccessible::CharBoundary, &a, &b), QString());
  QCOMPARE(t->textAtOffset(int(tout.size()), QAccessible::CharBoundary, &a, &b), QString());
}

// Le curseur et la sélection de l'interface sont ceux de la vue, dans les
// deux sens, et chacun s'annonce une fois par image.
void TstAccesVueTrace::curseurEtSelection() {
  TVueTrace v;
  v.resize(600, 300);
  v.show();
  QVERIFY(QTest::qWaitForWindowExposed(&v));
  for (int i = 0; i < 5; ++i)
    v.Ajoute(Recue(QByteArray(3, char('a' + i))));
  Image(v);
  Annonces an(&v);
  QAccessibleTextInterface *t = Texte(v);
  const QString tout = v.toPlainText();
  const int l = int(v.Lignes().at(0).size()) + 1; // une ligne et sa fin
  const std::int64_t p = v.Modele().Premier();
  QCOMPARE(t->cursorPosition(), -1);
  t->setCursorPosition(2 * l + 4);
  QCOMPARE(v.Curseur(), (TVueTrace::Place{p + 2, 4}));
  QVERIFY(!v.ASelection());
  QCOMPARE(t->cursorPosition(), 2 * l + 4);
  // Fin de ligne : la colonne après le dernier caractère de la ligne.
  t->setCursorPosition(l - 1);
  QCOMPARE(v.Curseur(), (TVueTrace::Place{p, l - 1}));

  t->setSelection(0, l + 3, 3 * l + 2);
  QCOMPARE(v.TexteSelection(), tout.mid(l + 3, 2 * l - 1));
  QCOMPARE(t->selectionCount(), 1);
  int a = -1, b = -1;
  t->selection(0, &a, &b);
  QCOMPARE((QPair<int, int>(a, b)), (QPair<int, int>(l + 3, 3 * l + 2)));
  // De la vue vers l'interface : à l'envers, les bornes restent dans l'ordre.
  v.Selectionne({p + 4, 2}, {p + 1, 0});
  t->selection(0, &a, &b);
  QCOMPARE((QPair<int, int>(a, b)), (QPair<int, int>(l, 4 * l + 2)));
  QCOMPARE(t->cursorPosition(), l);
  // Plusieurs changements avant l'image : une annonce de chaque.
  Image(v);
  QCOMPARE(an.selection, 1);
  QCOMPARE(an.derniereSelection, (QPair<int, int>(l, 4 * l + 2)));
  QCOMPARE(an.curseur, 1);
  QCOMPARE(an.dernierCurseur, l);
  Image(v);
  QCOMPARE(an.selection + an.curseur, 2);
  t->removeSelection(0);
  QCOMPARE(t->selectionCount(), 0);
  t->selection(0, &a, &b);
  QCOMPARE(a, -1);
  Image(v);
  QCOMPARE(an.selection, 2);
  QCOMPARE(an.derniereSelection, (QPair<int, int>(-1, -1)));
  QCOMPARE(an.texte, 0);
}

// Le rectangle d'un caractère est celui où la vue le peint : la sélection
// faite par l'interface couvre exactement les rectangles de ses caractères,
// vue défilée de côté comme de haut en bas.
void TstAccesVueTrace::rectanglesCommeLaPeinture() {
  TVueTrace v;
  v.resize(500, 200);
  v.show();
  QVERIFY(QTest::qWaitForWindowExposed(&v));
  for (int i = 0; i < 40; ++i)
    v.Ajoute(Recue(QByteArray(600, char('A' + i % 26))));
  Image(v);
  v.horizontalScrollBar()->setValue(1000);
  v.verticalScrollBar()->setValue(10);
  Image(v);
  QAccessibleTextInterface *t = Texte(v);
  QVERIFY(t);
  const qsizetype ligne = v.LigneDuHaut() + 2;
  const std::int64_t n = v.Modele().A(ligne).Numero;
  // Le début de la ligne n : les lignes exposées avant elle et leurs fins.
  // La fenêtre se recentre sur le curseur à chaque image : le début se relit.
  auto debutLigne = [&] {
    const std::int64_t expose = Acces(v)->PremierExpose();
    return n == expose ? 0 : int(Lignes(v, expose, n).size()) + 1;
  };
  int debut = debutLigne();
  const int c0 = 1005, c1 = 1020;
  t->setSelection(0, debut + c0, debut + c1);
  QCOMPARE(v.Ancre(), (TVueTrace::Place{n, c0}));
  const QImage image = v.viewport()->grab().toImage();
  debut = debutLigne();
  const QColor fond = v.palette().color(QPalette::Highlight);
  const int r = int(ligne - v.LigneDuHaut());
  // La première rangée de pixels de la ligne : aucun glyphe n'y descend.
  const int y = r * v.HauteurLigne();
  int gauche = -1, droite = -1;
  const qreal dpr = image.devicePixelRatio();
  for (int x = 0; x < int(image.width() / dpr); ++x)
    if (image.pixelColor(int(x * dpr), int(y * dpr)) == fond) {
      if (gauche < 0)
        gauche = x;
      droite = x;
    }
  const QRect premier = t->characterRect(debut + c0), dernier = t->characterRect(debut + c1 - 1);
  const QPoint haut = v.viewport()->mapFromGlobal(premier.topLeft());
  QCOMPARE(gauche, haut.x());
  QCOMPARE(droite, v.viewport()->mapFromGlobal(dernier.topLeft()).x() + dernier.width() - 1);
  QCOMPARE(haut.y(), r * v.HauteurLigne());
  QCOMPARE(premier.height(), v.HauteurLigne());
  // Et dans l'autre sens : le caractère sous un point, rien hors de la vue.
  for (int o : {debut + c0, debut + c1 - 1, debut + 1010})
    QCOMPARE(t->offsetAtPoint(t->characterRect(o).center()), o);
  QCOMPARE(t->offsetAtPoint(v.viewport()->mapToGlobal(QPoint(-5, 5))), -1);
  // Défiler jusqu'à un passage le met en vue.
  t->scrollToSubstring(debut + 10, debut + 12);
  QCOMPARE(v.ColonneAGauche(), 10);
  QVERIFY(v.viewport()->rect().contains(
      v.viewport()->mapFromGlobal(t->characterRect(debut + 10).center())));
}

// Les entrées tombées par le haut restent lisibles, à leurs positions,
// jusqu'à l'image qui annonce leur retrait ; ensuite chaque ligne gardée se
// lit au même texte, à sa nouvelle position.
void TstAccesVueTrace::chutesParLeHaut() {
  TVueTrace v;
  v.resize(600, 300);
  v.show();
  QVERIFY(QTest::qWaitForWindowExposed(&v));
  v.FixeMaxLignes(50);
  for (int i = 0; i < 50; ++i)
    v.AjouteLigne(QStringLiteral("ligne %1").arg(i), Couleur::Bleu);
  Image(v);
  Annonces an(&v);
  QAccessibleTextInterface *t = Texte(v);
  an.miroir = t->text(0, -1);
  const QString avant = an.miroir;
  int a = -1, b = -1;
  const int o = int(avant.indexOf(QStringLiteral("ligne 12")));
  QCOMPARE(t->textAtOffset(o, QAccessible::LineBoundary, &a, &b), QStringLiteral("ligne 12\n"));
  v.Selectionne({12, 3}, {12, 3});
  Image(v);
  QCOMPARE(an.curseur, 1);
  QCOMPARE(an.dernierCurseur, o + 3);
  for (int i = 50; i < 55; ++i)
    v.AjouteLigne(QStringLiteral("ligne %1").arg(i), Couleur::Bleu);
  QCOMPARE(v.Modele().Premier(), std::int64_t(5));
  // Avant l'image : le texte annoncé, tombées comprises.
  QCOMPARE(t->text(0, -1), avant);
  QCOMPARE(t->textAtOffset(o, QAccessible::LineBoundary, &a, &b), QStringLiteral("ligne 12\n"));
  Image(v);
  QVERIFY2(an.fautes.isEmpty(), qPrintable(an.fautes.join(QLatin1Char('\n'))));
  QCOMPARE(an.texte, 2); // les tombées retirées devant, les nouvelles ajoutées derrière
  QCOMPARE(an.miroir, t->text(0, -1));
  QCOMPARE(t->text(0, -1), Lignes(v, 5, 55));
  const int o2 = int(t->text(0, -1).indexOf(QStringLiteral("ligne 12")));
  QCOMPARE(o2, o - int(avant.indexOf(QStringLiteral("ligne 5"))));
  QCOMPARE(t->textAtOffset(o2, QAccessible::LineBoundary, &a, &b), QStringLiteral("ligne 12\n"));
  // Le curseur n'a pas bougé dans la trace : sa position suit, sans annonce
  // qui ferait relire sa ligne.
  QCOMPARE(t->cursorPosition(), o2 + 3);
  QCOMPARE(an.curseur, 1);
  // Tout tombe : un retrait, puis plus rien à lire.
  v.Efface();
  Image(v);
  QCOMPARE(an.miroir, QString());
  QCOMPARE(t->characterCount(), 0);
  QCOMPARE(t->cursorPosition(), -1);
}

// Chaque façon dont la trace change, annoncée puis rejouée sur une copie :
// la copie finit égale au texte exposé, et jamais plus de deux annonces de
// texte par image, quel que soit le nombre d'entrées arrivées entre deux.
void TstAccesVueTrace::annoncesRejouees_data() {
  QTest::addColumn<QString>("cas");
  for (const char *c : {"flot", "flotSurTracePleine", "noteTapee", "defileEnHaut", "defileAuMilieu",
                        "lignesLonguesDeCote"})
    QTest::newRow(c) << QString::fromLatin1(c);
}

void TstAccesVueTrace::annoncesRejouees() {
  QFETCH(QString, cas);
  TVueTrace v;
  v.resize(600, 300);
  v.show();
  QVERIFY(QTest::qWaitForWindowExposed(&v));
  const bool longues = cas == QLatin1String("lignesLonguesDeCote");
  if (cas == QLatin1String("flotSurTracePleine"))
    v.FixeMaxLignes(3000);
  for (int i = 0; i < (longues ? 60 : 3000); ++i)
    v.Ajoute(Recue(QByteArray(longues ? 16384 : 16, char('0' + i % 40))));
  Image(v);
  Annonces an(&v);
  QAccessibleTextInterface *t = Texte(v);
  an.miroir = t->text(0, -1);
  int images = 0;
  auto image = [&] {
    const int avant = an.texte;
    Image(v);
    ++images;
    QVERIFY(an.texte - avant <= 2);
    QVERIFY2(an.fautes.isEmpty(), qPrintable(an.fautes.join(QLatin1Char('\n'))));
    QCOMPARE(an.miroir, t->text(0, -1));
  };
  QScrollBar *vb = v.verticalScrollBar();
  for (int k = 0; k < 20; ++k) {
    if (cas.startsWith(QLatin1String("flot"))) {
      for (int i = 0; i < 700; ++i)
        v.Ajoute(Recue(QByteArray(16, char('a' + k))));
    } else if (cas == QLatin1String("noteTapee")) {
      v.Tape(QStringLiteral("ab"));
      if (k % 3 == 1)
        QTest::keyClick(&v, Qt::Key_Backspace);
      if (k % 5 == 4) // une réception ferme la note et va après elle
        v.Ajoute(Recue("x"));
    } else if (cas == QLatin1String("defileEnHaut")) {
      vb->setValue(vb->value() - 40 - 90 * (k % 3));
    } else if (cas == QLatin1String("defileAuMilieu")) {
      vb->setValue(k % 2 ? 1500 + k : 1500 - 7 * k);
      v.Ajoute(Recue("y"));
    } else {
      v.horizontalScrollBar()->setValue(1000 * k);
      vb->setValue(k % 4 * 10);
      t->setCursorPosition(t->characterCount() / 2);
    }
    image();
  }
  QCOMPARE(images, 20);
  if (cas == QLatin1String("flotSurTracePleine"))
    QCOMPARE(v.Modele().Taille(), qsizetype(3000));
}

// La fenêtre : les lignes à l'écran et jusqu'à cent de chaque côté, la
// centième prise et la suivante non ; au plus MaxCaracteres, juste atteint
// pris et dépassé d'un refusé.
void TstAccesVueTrace::fenetreBornee() {
  TVueTrace v;
  v.resize(600, 300);
  v.show();
  QVERIFY(QTest::qWaitForWindowExposed(&v));
  for (int i = 0; i < 1000; ++i)
    v.AjouteLigne(QString::number(i), Couleur::Bleu);
  Image(v);
  Annonces an(&v);
  an.miroir = Texte(v)->text(0, -1);
  AccesVueTrace *a = Acces(v);
  QCOMPARE(a->FinExposee(), std::int64_t(1000));
  QCOMPARE(a->PremierExpose(),
           std::int64_t(1000 - v.LignesVisibles() - AccesVueTrace::MargeLignes));
  v.verticalScrollBar()->setValue(300);
  Image(v);
  QCOMPARE(a->PremierExpose(), std::int64_t(300 - AccesVueTrace::MargeLignes));
  QCOMPARE(a->FinExposee(), std::int64_t(300 + v.LignesVisibles() + AccesVueTrace::MargeLignes));
  QCOMPARE(Texte(v)->text(0, -1), Lignes(v, a->PremierExpose(), a->FinExposee()));

  // 5 lignes de 52 428 colonnes et leurs 4 fins font juste 2^18.
  static_assert(5 * (52428 + 1) - 1 == AccesVueTrace::MaxCaracteres);
  for (int large : {52428, 52429}) {
    v.Efface();
    for (int i = 0; i < 5; ++i)
      v.AjouteLigne(QString(i == 4 ? large : 52428, QChar(u'a' + i)), Couleur::Bleu);
    Image(v);
    QAccessibleTextInterface *t = Texte(v);
    const int pris = int(a->FinExposee() - a->PremierExpose());
    QCOMPARE(pris, large == 52428 ? 5 : 4);
    QVERIFY(t->characterCount() <= AccesVueTrace::MaxCaracteres);
    QVERIFY2(an.fautes.isEmpty(), qPrintable(an.fautes.join(QLatin1Char('\n'))));
  }
  // Une ligne plus longue que tout reste lisible, seule.
  v.Efface();
  v.AjouteLigne(QString(AccesVueTrace::MaxCaracteres + 5, QChar(u'z')), Couleur::Bleu);
  v.AjouteLigne(QStringLiteral("court"), Couleur::Bleu);
  v.verticalScrollBar()->setValue(0);
  v.Selectionne({v.Modele().Premier(), 3}, {v.Modele().Premier(), 3});
  Image(v);
  QCOMPARE(Texte(v)->characterCount(), AccesVueTrace::MaxCaracteres + 5);
  QCOMPARE(Texte(v)->cursorPosition(), 3);
}

QTEST_MAIN(TstAccesVueTrace)
#include "tst_AccesVueTrace.moc"
