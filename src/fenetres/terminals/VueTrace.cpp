/*
 * Shows a trace in fixed-width columns, with selection, typed notes, search and saving to a file.
 * Entries reach modele through Ajoute or Tape, which arm a timer; Rafraichit then adjusts the
 * scroll bars and the viewport is painted half a period later, so a burst of entries shares one
 * redraw. Places are kept as an entry number and a column, because row indexes shift when the
 * oldest entries drop. suit says that the view sticks to the end; otherwise haut numbers the entry
 * to keep at the top. Searching advances in short slices on the event loop, and saving is followed
 * by a polling timer.
 */
#include "VueTrace.h"
#include "AccesVueTrace.h"
#include "Boites.h"
#include "Composants.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace {
// Une tranche de travail par tour de la boucle : la réception passe entre deux.
constexpr qint64 TrancheNs = 4'000'000;

// The model's colours carry no alpha, so it is forced to opaque: 0x0000FF becomes 0xFF0000FF, a
// full blue.
QColor CouleurQt(std::uint32_t c) { return QColor::fromRgb(QRgb(0xFF000000u | c)); }

// Vrai si chaque caractère prend la même largeur : la vue compte en colonnes.
// QFontInfo::fixedPitch ne suffit pas sous Wine, qui le dit faux ou vrai à tort.
bool ChasseFixe(const QFont &f) {
  // Compares narrow, wide and blank characters with the width of "0"; one difference is enough to
  // refuse the font, and so is a zero width.
  const QFontMetrics m(f);
  const int l = m.horizontalAdvance(QLatin1Char('0'));
  for (QChar c : QStringLiteral("iW.M_ "))
    if (m.horizontalAdvance(c) != l)
      return false;
  return l > 0;
}

// Shaping and kerning could shift a character according to its neighbours; without them each one
// keeps the advance that the column arithmetic expects.
QFont Gras13(QFont f) {
  f.setPixelSize(13);
  f.setBold(true);
  f.setStyleStrategy(QFont::PreferNoShaping);
  f.setKerning(false);
  return f;
}

// Courier gras de 13 pixels ; sans lui (sous Wine, une police à empattements
// proportionnelle le remplace), une autre à chasse fixe : les colonnes
// hexadécimales ne s'alignent qu'à chasse fixe.
QFont PoliceTrace() {
  for (const char *nom : {"Courier", "Courier New", "Liberation Mono", "DejaVu Sans Mono",
                          "Consolas", "Lucida Console"}) {
    // Qt may answer an unknown name with another font, so each candidate is measured rather than
    // believed by its name.
    QFont f(QString::fromLatin1(nom));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f = Gras13(f);
    if (ChasseFixe(f))
      return f;
  }
  // The last resort is taken without being measured.
  return Gras13(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

// Fusion trace les bords des barres en lignes d'un pixel, posées pixel par
// pixel : sur toute la longueur d'une barre, des centaines de segments, que le
// moteur de Qt répartit au-delà de 95 sur le pool de fils ; la boucle attend
// ces fils, jusqu'à plusieurs millisecondes par image pendant un flot. Peinte
// par tranches de 32 pixels dans une petite image, la barre reste dans la
// boucle, au même rendu.
class StyleBarres : public QProxyStyle {
public:
  static constexpr int Tranche = 32;
  using QProxyStyle::QProxyStyle;

  void drawComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, QPainter *p,
                          const QWidget *w) const override {
    const QRect r = opt->rect;
    const bool horizontale = opt->state & State_Horizontal;
    const int longueur = horizontale ? r.width() : r.height();
    const qreal dpr = p->device() ? p->device()->devicePixelRatio() : 1.0;
    // À un facteur d'échelle fractionnaire, les tranches ne tomberaient pas
    // sur des pixels entiers.
    if (cc != CC_ScrollBar || longueur <= Tranche || dpr != qreal(qRound(dpr))) {
      QProxyStyle::drawComplexControl(cc, opt, p, w);
      return;
    }
    // A slice is 32 logical pixels along the bar and its full thickness across. At a ratio of 2, a
    // bar 16 thick uses an image of 64 by 32 real pixels.
    const QSize taille = horizontale ? QSize(Tranche, r.height()) : QSize(r.width(), Tranche);
    QImage image(taille * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // Each turn paints the entire bar, shifted so that just the current slice falls in the image.
    // A length of 100 gives slices at 0, 32, 64 and 96, the last one running past the end.
    for (int d = 0; d < longueur; d += Tranche) {
      const QPoint ou = r.topLeft() + (horizontale ? QPoint(d, 0) : QPoint(0, d));
      // The image is reused, so what the previous slice left must be wiped first.
      image.fill(Qt::transparent);
      {
        // The inner block ends this painter before the image is drawn and then filled again.
        QPainter ip(&image);
        ip.translate(-ou);
        baseStyle()->drawComplexControl(cc, opt, &ip, w);
      }
      p->drawImage(ou, image);
    }
  }
};
} // namespace

// La barre de recherche, sous les lignes de la vue.
struct TVueTrace::Barre {
  // These pointers own nothing: cadre is a child of the view, and the others join it through its
  // layout. Qt destroys them, not this structure.
  QWidget *cadre;
  QLineEdit *champ;
  QCheckBox *hexa;
  QCheckBox *casse;
  QLabel *compte;
};

TVueTrace::TVueTrace(QWidget *parent) : QAbstractScrollArea(parent) {
  InstalleAccesTrace();
  setObjectName(QStringLiteral("Affiche"));
  setAccessibleName(QStringLiteral("Trace"));
  setFont(PoliceTrace());
  const QFontMetrics m(font());
  // At least 1, as this width and the line height are divisors throughout the view.
  largeurCar = std::max(1, m.horizontalAdvance(QLatin1Char('0')));
  police = QRawFont::fromFont(font());
  hauteurLigne = std::max(1, m.height());
  montee = m.ascent();
  // With the bars permanently shown, the viewport doesn't change size when content grows, so the
  // row and column counts stay steady.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {
    // QProxyStyle takes ownership of the style it is given, hence a new instance rather than the
    // application's. QWidget::setStyle takes no ownership, hence the parent.
    auto *s = new StyleBarres(QStyleFactory::create(QApplication::style()->name()));
    s->setParent(this);
    verticalScrollBar()->setStyle(s);
    horizontalScrollBar()->setStyle(s);
  }
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAutoFillBackground(true);
  QPalette p = viewport()->palette();
  p.setColor(QPalette::Base, Qt::white);
  viewport()->setPalette(p);
  viewport()->setBackgroundRole(QPalette::Base);

  rafraichit = new QTimer(this);
  rafraichit->setSingleShot(true);
  rafraichit->setInterval(PeriodeMs);
  connect(rafraichit, &QTimer::timeout, this, &TVueTrace::Rafraichit);
  peint = new QTimer(this);
  peint->setSingleShot(true);
  peint->setInterval(PeriodeMs / 2);
  connect(peint, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
  defilement = new QTimer(this);
  // Repeats every 50 ms while the mouse is dragged outside: about 20 rows a second.
  defilement->setInterval(50);
  connect(defilement, &QTimer::timeout, this, &TVueTrace::Defile);
  // Moves made by MetAJour are ignored through ajuste; other moves decide what the view follows.
  // With a maximum of 80, reaching 80 sticks to the end, while stopping at 79 records the number
  // of the entry on row 79.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    if (ajuste)
      return;
    suit = v >= verticalScrollBar()->maximum();
    if (!suit && v < modele.Taille())
      haut = modele.A(v).Numero;
  });

  barre = std::make_unique<Barre>();
  barre->cadre = new QWidget(this);
  barre->cadre->setObjectName(QStringLiteral("BarreRecherche"));
  barre->cadre->setAutoFillBackground(true);
  // La police de l'application, pas le Courier gras de la trace.
  barre->cadre->setFont(QApplication::font());
  auto *l = new QHBoxLayout(barre->cadre);
  l->setContentsMargins(4, 2, 4, 2);
  barre->champ = new QLineEdit;
  barre->champ->setObjectName(QStringLiteral("ChampRecherche"));
  barre->champ->setPlaceholderText(QStringLiteral("texte, ou octets 0A 0F"));
  barre->champ->setClearButtonEnabled(true);
  barre->hexa = new QCheckBox(QStringLiteral("Hexadécimal"));
  barre->casse = new QCheckBox(QStringLiteral("Respecter la casse"));
  auto bouton = [](const QString &texte, const QString &bulle) {
    auto *b = new QToolButton;
    b->setText(texte);
    b->setToolTip(bulle);
    b->setAutoRaise(true);
    return b;
  };
  QToolButton *precedente = bouton(QStringLiteral("▲"), QStringLiteral("Précédente (Maj+Entrée)"));
  QToolButton *suivante = bouton(QStringLiteral("▼"), QStringLiteral("Suivante (Entrée)"));
  QToolButton *ferme = bouton(QStringLiteral("✕"), QStringLiteral("Fermer (Échap)"));
  barre->compte = new QLabel;
  barre->compte->setObjectName(QStringLiteral("CompteRecherche"));
  l->addWidget(new QLabel(QStringLiteral("Rechercher :")));
  l->addWidget(barre->champ, 1);
  l->addWidget(precedente);
  l->addWidget(suivante);
  l->addWidget(barre->hexa);
  l->addWidget(barre->casse);
  l->addWidget(barre->compte);
  l->addWidget(ferme);
  barre->cadre->hide();
  barre->champ->installEventFilter(this);
  // Shared by the three search controls. Cherche receives the values they already hold, so it
  // doesn't write them back.
  auto relance = [this] {
    Cherche(barre->champ->text(), barre->hexa->isChecked(), barre->casse->isChecked());
  };
  connect(barre->champ, &QLineEdit::textChanged, this, relance);
  connect(barre->hexa, &QCheckBox::toggled, this, relance);
  connect(barre->casse, &QCheckBox::toggled, this, relance);
  connect(precedente, &QToolButton::clicked, this, [this] { Suivante(true); });
  connect(suivante, &QToolButton::clicked, this, [this] { Suivante(false); });
  connect(ferme, &QToolButton::clicked, this, &TVueTrace::FermeRecherche);
  minuterieRecherche = new QTimer(this);
  // A zero interval fires once per turn of the event loop, so other events are served between two
  // slices.
  minuterieRecherche->setInterval(0);
  connect(minuterieRecherche, &QTimer::timeout, this, &TVueTrace::Balaye);

  actCopie = new QAction(QStringLiteral("Copier"), this);
  actCopie->setShortcut(QKeySequence::Copy);
  // Limits the shortcut to the view itself, so the search field keeps its own copy; the same goes
  // for selecting everything.
  actCopie->setShortcutContext(Qt::WidgetShortcut);
  connect(actCopie, &QAction::triggered, this, &TVueTrace::Copie);
  actTout = new QAction(QStringLiteral("Tout sélectionner"), this);
  actTout->setShortcut(QKeySequence::SelectAll);
  actTout->setShortcutContext(Qt::WidgetShortcut);
  connect(actTout, &QAction::triggered, this, &TVueTrace::SelectionneTout);
  actRecherche = new QAction(QStringLiteral("Rechercher..."), this);
  actRecherche->setShortcut(QKeySequence::Find);
  // Children are included: from the search field, the Find shortcut opens the search again and
  // reselects its text.
  actRecherche->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(actRecherche, &QAction::triggered, this, &TVueTrace::OuvreRecherche);
  // Attached to the view so that its shortcut works without the menu being open.
  addAction(actRecherche);
  actEnregistre = new QAction(QStringLiteral("Enregistrer la trace..."), this);
  connect(actEnregistre, &QAction::triggered, this, &TVueTrace::EnregistreSous);
  actCopieHexa = new QAction(QStringLiteral("Copier en hexadécimal"), this);
  connect(actCopieHexa, &QAction::triggered, this, &TVueTrace::CopieHexa);
  actEfface = new QAction(QStringLiteral("Effacer la trace"), this);
  connect(actEfface, &QAction::triggered, this, &TVueTrace::Efface);
  MetAJour();
}

// Defined here because Barre is complete only in this file, and the unique_ptr needs the complete
// type to delete it.
TVueTrace::~TVueTrace() = default;

// --- Entrées ----------------------------------------------------------------

void TVueTrace::Ajoute(const EntreeTrace &entree, SorteLigne sorte, std::int64_t quand) {
  // Tape and Backspace edit the model's last entry. A note left open would make them alter the
  // entry about to be added.
  if (noteOuverte)
    FermeNote();
  modele.Ajoute(sorte, entree, quand);
  // La ligne du sens suit son entrée : déjà dite avec elle.
  if (sorte != SorteLigne::Sens)
    emit EntreeAjoutee(entree);
  Planifie();
}

void TVueTrace::AjouteLigne(const QString &texte, std::uint32_t couleur, SorteLigne sorte) {
  EntreeTrace e;
  e.entete = texte;
  e.couleurEntete = couleur;
  Ajoute(e, sorte);
}

void TVueTrace::FixeBudget(qint64 octets) {
  modele.FixeBudget(octets);
  Planifie();
}

void TVueTrace::FixeMaxLignes(qsizetype n) {
  modele.FixeMaxLignes(n);
  Planifie();
}

QStringList TVueTrace::Lignes() const {
  QStringList r;
  r.reserve(modele.Taille());
  for (qsizetype i = 0; i < modele.Taille(); ++i)
    r.append(TexteEntree(modele.A(i).Rendu()));
  return r;
}

QList<MorceauTrace> TVueTrace::MorceauxLigne(qsizetype ligne) const {
  if (ligne < 0 || ligne >= modele.Taille())
    return {};
  return MorceauxColonnes(modele.A(ligne).Rendu());
}

void TVueTrace::Planifie() {
  // An armed timer isn't restarted: a continuous flow would otherwise keep pushing the refresh
  // back.
  if (!rafraichit->isActive())
    rafraichit->start();
}

// Brings the view up to date now instead of at the next tick. Both pending timers are stopped
// since MetAJour does their work, repaint included.
void TVueTrace::TermineLot() {
  rafraichit->stop();
  peint->stop();
  MetAJour();
}

// Les barres, puis la vue une demi-image plus tard : chacune se peint en
// quelques millisecondes, les deux dans la même image bloqueraient la boucle
// deux fois plus longtemps.
void TVueTrace::Rafraichit() {
  // While this is set, neither MetAJour nor the scrollContentsBy that its bar changes trigger asks
  // for a repaint; peint asks for it later.
  retarde = true;
  MetAJour();
  retarde = false;
  peint->start();
}

int TVueTrace::LignesVisibles() const { return std::max(1, viewport()->height() / hauteurLigne); }

// A row index in the model, not an entry number: the two differ once old entries have dropped.
qsizetype TVueTrace::LigneDuHaut() const { return verticalScrollBar()->value(); }
int TVueTrace::ColonneAGauche() const { return horizontalScrollBar()->value(); }

// Les barres suivent le modèle : la fin si la vue la suit, sinon la ligne
// que l'utilisateur lisait, même quand les plus anciennes tombent.
void TVueTrace::MetAJour() {
  const int n = int(modele.Taille());
  const int visibles = LignesVisibles();
  const int colonnes = std::max(1, (viewport()->width() - MargeGauche) / largeurCar);
  // setRange can itself clamp the value and emit valueChanged, so the flag goes up before it.
  // Otherwise the handler would take this adjustment for a user's move and change suit or haut.
  ajuste = true;
  QScrollBar *v = verticalScrollBar();
  // With 100 entries and 20 visible rows the range is 0 to 80, and 80 shows rows 80 to 99.
  v->setRange(0, std::max(0, n - visibles));
  v->setPageStep(visibles);
  if (suit) {
    v->setValue(v->maximum());
  } else {
    // The index is looked up again from the number each time. A negative result means that the
    // entry has dropped: the view goes to the oldest one, which becomes the new anchor.
    const qsizetype i = modele.Place(haut);
    v->setValue(i >= 0 ? int(i) : 0);
    if (i < 0 && n > 0)
      haut = modele.A(0).Numero;
  }
  QScrollBar *h = horizontalScrollBar();
  // The extra column leaves room for the end of line that paintEvent shows on a selected entry: a
  // width of 120 in a view of 80 columns gives 0 to 41.
  h->setRange(0, std::max(0, modele.LargeurMax() + 1 - colonnes));
  h->setPageStep(colonnes);
  h->setSingleStep(1);
  ajuste = false;
  if (!retarde)
    viewport()->update();
}

void TVueTrace::scrollContentsBy(int, int) {
  if (!retarde)
    viewport()->update();
}

void TVueTrace::resizeEvent(QResizeEvent *e) {
  QAbstractScrollArea::resizeEvent(e);
  // The bar's margin changes the viewport's height, so it is set before MetAJour counts the rows.
  PlaceBarre();
  MetAJour();
}

// --- Peinture ---------------------------------------------------------------

void TVueTrace::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  p.setFont(font());
  const qsizetype premiere = LigneDuHaut();
  const int gauche = ColonneAGauche();
  // Rounded up with a column to spare, so a character cut by the right edge is still drawn; the
  // next line does the same for the bottom row.
  const int colonnes = viewport()->width() / largeurCar + 2;
  const int lignes = viewport()->height() / hauteurLigne + 1;
  // Dragging upwards puts the cursor before the anchor, so both are put in order first.
  const auto [debutSel, finSel] = std::minmax(ancre, curseur);
  const QColor fondSel = palette().color(QPalette::Highlight);
  const QColor texteSel = palette().color(QPalette::HighlightedText);
  const QColor fondTrouve(255, 230, 0);
  for (int r = 0; r < lignes && premiere + r < modele.Taille(); ++r) {
    const LigneTrace &l = modele.A(premiere + r);
    const int y = r * hauteurLigne;
    auto x = [&](int colonne) { return MargeGauche + (colonne - gauche) * largeurCar; };
    // Le fond des correspondances, puis le texte, puis la sélection par-dessus.
    const auto t = surlignees.constFind(l.Numero);
    if (t != surlignees.constEnd())
      for (const Trouvaille &k : *t)
        p.fillRect(x(k.colonne), y, k.longueur * largeurCar, hauteurLigne, fondTrouve);
    // c is the column of the next piece. Pieces start at the left visible column, and each
    // advances by its number of characters.
    int c = gauche;
    const EntreeTrace rendu = l.Rendu();
    for (const MorceauTrace &m : MorceauxColonnes(rendu, gauche, gauche + colonnes)) {
      p.setPen(CouleurQt(m.couleur));
      Dessine(p, QPoint(x(c), y + montee), m.texte);
      c += int(m.texte.size());
    }
    if (ASelection() && l.Numero >= debutSel.numero && l.Numero <= finSel.numero) {
      // Selecting from entry 5, column 3 to entry 7, column 4 covers entry 5 from 3 to its end,
      // entry 6 whole, and entry 7 from 0 to 4.
      const int a = l.Numero == debutSel.numero ? debutSel.colonne : 0;
      // Une ligne prise jusqu'au bout montre aussi sa fin de ligne.
      const int b = l.Numero == finSel.numero ? finSel.colonne : l.Largeur + 1;
      const int de = std::max(a, gauche), a_ = std::min(b, gauche + colonnes);
      if (de < a_) {
        // The fill hides the text already drawn, so the selected part is drawn again in the
        // selection's colour.
        p.fillRect(x(de), y, (a_ - de) * largeurCar, hauteurLigne, fondSel);
        p.setPen(texteSel);
        Dessine(p, QPoint(x(de), y + montee), TexteEntree(rendu, de, a_));
      }
    }
  }
}

// Chasse fixe : chaque caractère à sa colonne, sans mise en page. Un
// caractère que la police n'a pas passe par drawText, qui en cherche une
// autre : jamais un glyphe faux à la place d'un octet.
void TVueTrace::Dessine(QPainter &p, const QPoint &ou, const QString &texte) {
  QList<quint32> glyphes = police.glyphIndexesForString(texte);
  // A character coded on two QChar can yield one glyph, which would break the rule of one glyph
  // per column; differing sizes therefore go to drawText.
  bool complet = glyphes.size() == texte.size();
  // Index 0 is the font's missing glyph. A space is accepted in any case, as it has nothing to
  // show.
  for (qsizetype i = 0; complet && i < glyphes.size(); ++i)
    complet = glyphes[i] != 0 || texte[i] == QLatin1Char(' ');
  if (!complet) {
    p.drawText(ou, texte);
    return;
  }
  // Positions come from the column number, not from the glyphs' own advances, so a rounding gap
  // can't build up along a line.
  QList<QPointF> places(glyphes.size());
  for (qsizetype i = 0; i < places.size(); ++i)
    places[i] = QPointF(qreal(i * largeurCar), 0);
  QGlyphRun run;
  run.setRawFont(police);
  run.setGlyphIndexes(glyphes);
  run.setPositions(places);
  p.drawGlyphRun(ou, run);
}

// --- Sélection --------------------------------------------------------------

TVueTrace::Place TVueTrace::Borne(Place p) const {
  // Brings any place back onto an entry that exists. A number older than the first gives the start
  // of the oldest entry, one past the last gives the end of the newest, and the column is held
  // between 0 and the entry's width.
  if (modele.Vide())
    return {};
  if (p.numero < modele.Premier())
    return {modele.Premier(), 0};
  if (p.numero >= modele.Prochain())
    return {modele.Derniere().Numero, modele.Derniere().Largeur};
  p.colonne = std::clamp(p.colonne, 0, modele.Ligne(p.numero)->Largeur);
  return p;
}

TVueTrace::Place TVueTrace::PlaceA(const QPoint &pixel) const {
  if (modele.Vide())
    return {};
  // Integer division would turn -5 / 16 into 0, the top row, so a point above the view asks
  // explicitly for the row before it.
  const qsizetype ligne = LigneDuHaut() + (pixel.y() < 0 ? -1 : pixel.y() / hauteurLigne);
  const qsizetype i = std::clamp<qsizetype>(ligne, 0, modele.Taille() - 1);
  // Half a character is added to choose the nearer edge: with a width of 8, pixel 3 of a character
  // gives its left side, pixel 5 its right.
  const int colonne = ColonneAGauche() + (pixel.x() - MargeGauche + largeurCar / 2) / largeurCar;
  return Borne({modele.A(i).Numero, colonne});
}

void TVueTrace::Selectionne(Place a, Place c) {
  ancre = Borne(a);
  curseur = Borne(c);
  viewport()->update();
}

void TVueTrace::SelectionneTout() {
  if (modele.Vide())
    return;
  Selectionne({modele.Premier(), 0}, {modele.Derniere().Numero, modele.Derniere().Largeur});
}

QString TVueTrace::TexteSelection() const {
  if (!ASelection() || modele.Vide())
    return {};
  const auto [debut, fin] = std::minmax(ancre, curseur);
  QStringList r;
  // Entries dropped since the selection was made are skipped by starting no earlier than the
  // oldest one kept.
  for (std::int64_t n = std::max(debut.numero, modele.Premier()); n <= fin.numero; ++n) {
    const LigneTrace *l = modele.Ligne(n);
    if (!l)
      break;
    const int a = n == debut.numero ? debut.colonne : 0;
    const int b = n == fin.numero ? fin.colonne : -1;
    r.append(TexteEntree(l->Rendu(), a, b));
  }
  return r.join(QLatin1Char('\n'));
}

void TVueTrace::Copie() {
  const QString t = TexteSelection();
  if (!t.isEmpty())
    QApplication::clipboard()->setText(t);
}

void TVueTrace::MontrePlace(const Place &p) {
  const qsizetype i = modele.Place(p.numero);
  if (i < 0)
    return;
  // Scrolls as little as possible: with 20 visible rows showing 0 to 19, row 50 sets the bar to 31
  // and lands at the bottom. ajuste isn't set here, so a vertical move also updates suit and haut.
  QScrollBar *v = verticalScrollBar();
  if (i < v->value())
    v->setValue(int(i));
  else if (i >= v->value() + LignesVisibles())
    v->setValue(int(i) - LignesVisibles() + 1);
  QScrollBar *h = horizontalScrollBar();
  const int colonnes = std::max(1, (viewport()->width() - MargeGauche) / largeurCar);
  if (p.colonne < h->value())
    h->setValue(p.colonne);
  else if (p.colonne >= h->value() + colonnes)
    h->setValue(p.colonne - colonnes + 1);
}

void TVueTrace::DeplaceCurseur(Place p, bool etend) {
  curseur = Borne(p);
  // Without extension the anchor joins the cursor, which empties the selection.
  if (!etend)
    ancre = curseur;
  MontrePlace(curseur);
  viewport()->update();
}

void TVueTrace::mousePressEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(e);
    return;
  }
  const Place p = PlaceA(e->position().toPoint());
  curseur = p;
  // Shift keeps the anchor and extends from it, unless no place has been set yet.
  if (!(e->modifiers() & Qt::ShiftModifier) || ancre.numero < 0)
    ancre = p;
  glisse = true;
  souris = e->position().toPoint();
  viewport()->update();
}

void TVueTrace::mouseMoveEvent(QMouseEvent *e) {
  if (!glisse)
    return;
  souris = e->position().toPoint();
  curseur = PlaceA(souris);
  // Hors de la vue, elle défile tant que le bouton reste enfoncé.
  if (!viewport()->rect().contains(souris))
    defilement->start();
  else
    defilement->stop();
  viewport()->update();
}

void TVueTrace::mouseReleaseEvent(QMouseEvent *) {
  glisse = false;
  defilement->stop();
}

void TVueTrace::mouseDoubleClickEvent(QMouseEvent *e) {
  // La ligne entière : une entrée est l'unité de la trace.
  const Place p = PlaceA(e->position().toPoint());
  if (const LigneTrace *l = modele.Ligne(p.numero))
    Selectionne({p.numero, 0}, {p.numero, l->Largeur});
}

void TVueTrace::Defile() {
  // A still mouse sends no events, so each tick works from the last position stored by
  // mouseMoveEvent: one row, or four columns, per tick.
  QScrollBar *v = verticalScrollBar();
  QScrollBar *h = horizontalScrollBar();
  const QRect r = viewport()->rect();
  if (souris.y() < r.top())
    v->setValue(v->value() - 1);
  else if (souris.y() > r.bottom())
    v->setValue(v->value() + 1);
  if (souris.x() < r.left())
    h->setValue(h->value() - 4);
  else if (souris.x() > r.right())
    h->setValue(h->value() + 4);
  // The content has moved under the mouse, so the same pixel now designates another place.
  curseur = PlaceA(souris);
  viewport()->update();
}

// --- Clavier et notes -----------------------------------------------------------

void TVueTrace::keyPressEvent(QKeyEvent *e) {
  const bool etend = e->modifiers() & Qt::ShiftModifier;
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (e == QKeySequence::Copy) {
    Copie();
    return;
  }
  if (e == QKeySequence::SelectAll) {
    SelectionneTout();
    return;
  }
  // With no cursor yet, the keys start from the end of the last entry.
  Place p = curseur.numero < 0 && !modele.Vide()
                ? Place{modele.Derniere().Numero, modele.Derniere().Largeur}
                : curseur;
  // If the cursor's entry has dropped, moves start from the first row.
  const qsizetype i = std::max<qsizetype>(modele.Place(p.numero), 0);
  auto ligne = [&](qsizetype k) {
    // Up on the first row and Down on the last stay where they are. An empty model gives -1, which
    // Borne turns into a default place.
    k = std::clamp<qsizetype>(k, 0, std::max<qsizetype>(modele.Taille() - 1, 0));
    return modele.Vide() ? std::int64_t(-1) : modele.A(k).Numero;
  };
  switch (e->key()) {
  case Qt::Key_Left:
    // Borne stops the column at 0, so Left doesn't climb to the previous entry; Right likewise
    // stops at the entry's width.
    DeplaceCurseur({p.numero, p.colonne - 1}, etend);
    return;
  case Qt::Key_Right:
    DeplaceCurseur({p.numero, p.colonne + 1}, etend);
    return;
  case Qt::Key_Up:
    DeplaceCurseur({ligne(i - 1), p.colonne}, etend);
    return;
  case Qt::Key_Down:
    DeplaceCurseur({ligne(i + 1), p.colonne}, etend);
    return;
  case Qt::Key_PageUp:
    DeplaceCurseur({ligne(i - LignesVisibles()), p.colonne}, etend);
    return;
  case Qt::Key_PageDown:
    DeplaceCurseur({ligne(i + LignesVisibles()), p.colonne}, etend);
    return;
  case Qt::Key_Home:
    DeplaceCurseur(ctrl ? Place{ligne(0), 0} : Place{p.numero, 0}, etend);
    return;
  case Qt::Key_End:
    // 1 << 30 is a column beyond any real width; Borne brings it back to the end of the entry.
    DeplaceCurseur(ctrl ? Place{ligne(modele.Taille() - 1), 1 << 30} : Place{p.numero, 1 << 30},
                   etend);
    return;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    FermeNote();
    return;
  case Qt::Key_Backspace:
    // Backspace edits an open note; other entries can't be changed from the keyboard.
    if (noteOuverte) {
      EntreeTrace n = modele.Derniere().Rendu();
      n.entete.chop(1);
      modele.RemplaceDerniere(n);
      Planifie();
    }
    return;
  default:
    break;
  }
  const QString t = e->text();
  // Text produced with Ctrl isn't typed, and control characters such as Escape's fail isPrint;
  // both go to the base class.
  if (!ctrl && !t.isEmpty() && t.at(0).isPrint()) {
    Tape(t);
    return;
  }
  QAbstractScrollArea::keyPressEvent(e);
}

void TVueTrace::Tape(const QString &texte) {
  if (texte.isEmpty())
    return;
  // The note lives at the end of the trace, so typing brings the view back there.
  suit = true;
  if (noteOuverte) {
    // While noteOuverte is true the last entry is the note: Ajoute closes it before adding, and
    // Efface lowers the flag.
    EntreeTrace n = modele.Derniere().Rendu();
    n.entete += texte;
    modele.RemplaceDerniere(n);
  } else {
    EntreeTrace n;
    n.entete = texte;
    n.couleurEntete = CouleurNote;
    // Goes straight to the model, bypassing Ajoute, so EntreeAjoutee isn't emitted for unfinished
    // text; NoteFinie announces the note once closed.
    modele.Ajoute(SorteLigne::Note, n);
    noteOuverte = true;
  }
  const LigneTrace &d = modele.Derniere();
  ancre = curseur = {d.Numero, d.Largeur};
  Planifie();
  // The bars may not yet count the new entry; the refresh just planned completes the move.
  MontrePlace(curseur);
}

void TVueTrace::FermeNote() {
  if (!noteOuverte)
    return;
  // Lowered before the signal, so a slot that adds an entry doesn't close the same note twice. An
  // empty note closes without a signal.
  noteOuverte = false;
  const QString t = modele.Derniere().Rendu().entete;
  if (!t.isEmpty())
    emit NoteFinie(t);
}

// Leaving the view ends an open note as Enter does, so its text is still announced.
bool TVueTrace::event(QEvent *e) {
  // Tab et Maj+Tab font passer au contrôle voisin, comme ailleurs.
  if (e->type() == QEvent::FocusOut && noteOuverte)
    FermeNote();
  return QAbstractScrollArea::event(e);
}

// --- Recherche ------------------------------------------------------------------

bool TVueTrace::RechercheOuverte() const { return !barre->cadre->isHidden(); }

void TVueTrace::OuvreRecherche() {
  if (!RechercheOuverte()) {
    // Shown first: PlaceBarre reserves no height for a hidden bar.
    barre->cadre->show();
    PlaceBarre();
  }
  // Le texte sélectionné devient le motif, comme dans un éditeur.
  const QString choisi = TexteSelection();
  // Changing the field's text starts the search through textChanged. A selection over several
  // entries is left out, since the field holds one line.
  if (!choisi.isEmpty() && !choisi.contains(QLatin1Char('\n')))
    barre->champ->setText(choisi);
  barre->champ->setFocus();
  barre->champ->selectAll();
}

void TVueTrace::FermeRecherche() {
  if (!RechercheOuverte())
    return;
  minuterieRecherche->stop();
  // Starting with an empty pattern discards the current search, so Suivante then finds nothing to
  // look for.
  balayage.Commence(modele, MotifTrace{});
  surlignees.clear();
  barre->cadre->hide();
  PlaceBarre();
  // Closing the search returns to the end of the trace, even if the view was elsewhere.
  suit = true;
  MetAJour();
  setFocus();
}

void TVueTrace::PlaceBarre() {
  const int h = RechercheOuverte() ? barre->cadre->sizeHint().height() : 0;
  setViewportMargins(0, 0, 0, h);
  // The bar occupies the margin just under the viewport. QRect::bottom() is the last row inside,
  // hence the + 1: a viewport from 0 to 299 puts the bar at 300.
  if (h) {
    const QRect v = viewport()->geometry();
    barre->cadre->setGeometry(v.left(), v.bottom() + 1, v.width(), h);
  }
}

// Échap ferme, Entrée va à la suivante (Maj : la précédente).
bool TVueTrace::eventFilter(QObject *o, QEvent *e) {
  if (barre && o == barre->champ && e->type() == QEvent::KeyPress) {
    const auto *t = static_cast<QKeyEvent *>(e);
    if (t->key() == Qt::Key_Escape) {
      FermeRecherche();
      return true;
    }
    if (t->key() == Qt::Key_Return || t->key() == Qt::Key_Enter) {
      // Returning true afterwards consumes the key, so Enter goes no further than the search
      // field.
      Suivante(t->modifiers() & Qt::ShiftModifier);
      return true;
    }
  }
  return QAbstractScrollArea::eventFilter(o, e);
}

void TVueTrace::Cherche(const QString &texte, bool hexa, bool casse) {
  // A caller may search for something other than what the bar shows, so the bar is aligned.
  // Signals are blocked meanwhile: each setter would otherwise launch a search with half the new
  // values.
  if (barre->champ->text() != texte || barre->hexa->isChecked() != hexa ||
      barre->casse->isChecked() != casse) {
    const QSignalBlocker b1(barre->champ), b2(barre->hexa), b3(barre->casse);
    barre->champ->setText(texte);
    barre->hexa->setChecked(hexa);
    barre->casse->setChecked(casse);
  }
  surlignees.clear();
  balayage.Commence(modele, MotifRecherche(texte, hexa, casse));
  // The timer is set before the first slice, because Balaye stops it when that slice is enough.
  if (balayage.Fini())
    minuterieRecherche->stop();
  else
    minuterieRecherche->start();
  Balaye();
}

void TVueTrace::Balaye() {
  // Results from this index on are new. Adding just those to surlignees, grouped by entry number
  // as paintEvent looks them up, avoids rebuilding everything at each slice.
  const qsizetype avant = balayage.Gardees().size();
  if (balayage.Avance(modele, TrancheNs))
    minuterieRecherche->stop();
  const QList<Trouvaille> &g = balayage.Gardees();
  for (qsizetype i = avant; i < g.size(); ++i)
    surlignees[g[i].numero].append(g[i]);
  if (g.size() != avant)
    viewport()->update();
  AfficheCompte();
}

void TVueTrace::AfficheCompte() {
  const MotifTrace &m = balayage.Motif();
  const int n = balayage.Trouvees();
  const bool fini = balayage.Fini();
  QString t;
  // The order matters: an invalid pattern is reported first, an empty one shows nothing, and zero
  // results mean "aucune" only once the scan has ended. Three found so far reads "3 trouvées...",
  // a single final one "1 trouvée".
  if (!m.valide)
    t = QStringLiteral("octets attendus : 0A 0F");
  else if (m.Vide())
    t.clear();
  else if (n == 0)
    t = fini ? QStringLiteral("aucune") : QStringLiteral("...");
  else {
    t = QStringLiteral("%1 trouvée%2%3")
            .arg(n)
            .arg(n > 1 ? QStringLiteral("s") : QString())
            .arg(fini ? QString() : QStringLiteral("..."));
    if (n > MaxSurlignees)
      t += QStringLiteral(" (%1 dernières surlignées)").arg(MaxSurlignees);
  }
  barre->compte->setText(t);
}

bool TVueTrace::Suivante(bool arriere) {
  const MotifTrace &m = balayage.Motif();
  if (m.Vide() || !m.valide || modele.Vide())
    return false;
  const auto [debut, fin] = std::minmax(ancre, curseur);
  // Forwards starts at the end of the selection, backwards at its start, so the match already
  // selected isn't the one looked for.
  const Place depart = ancre.numero < 0 ? Place{modele.Premier(), 0} : (arriere ? debut : fin);
  const std::optional<Trouvaille> t = Prochaine(modele, m, depart.numero, depart.colonne, arriere);
  if (!t)
    return false;
  Selectionne({t->numero, t->colonne}, {t->numero, t->colonne + t->longueur});
  // When the match is already visible MontrePlace doesn't move the bar, and the next refresh would
  // jump back to the end; these two values prevent it. If the bar does move, its handler sets them
  // again.
  suit = false;
  haut = t->numero;
  MontrePlace(curseur);
  return true;
}

// --- Menu ----------------------------------------------------------------------

void TVueTrace::contextMenuEvent(QContextMenuEvent *e) {
  QMenu menu;
  actCopie->setEnabled(ASelection());
  menu.addAction(actCopie);
  actTout->setEnabled(!modele.Vide());
  menu.addAction(actTout);
  menu.addSeparator();
  menu.addAction(actRecherche);
  // One save runs at a time; copie is non-null for as long as it lasts.
  actEnregistre->setEnabled(!copie);
  menu.addAction(actEnregistre);
  // Stops at the first entry with bytes, so opening the menu on a large selection stays cheap.
  actCopieHexa->setEnabled(!OctetsSelection(true).isEmpty());
  menu.addAction(actCopieHexa);
  menu.addSeparator();
  menu.addAction(actEfface);
  menu.exec(e->globalPos());
}

// Les octets des entrées touchées par la sélection ; avec premiere, la
// première seulement (le menu veut savoir s'il y en a, sans tout convertir).
QStringList TVueTrace::OctetsSelection(bool premiere) const {
  QStringList lignes;
  // Sans sélection, l'entrée du curseur.
  const Place debut = std::min(ancre, curseur);
  // A copy, so lowering its number below leaves the selection intact. From entry 5, column 0 to
  // entry 8, column 0, the entries taken are 5, 6 and 7.
  Place fin = std::max(ancre, curseur);
  if (debut.numero < 0)
    return lignes;
  // Des lignes prises entières finissent au début de la suivante : elle n'en est pas.
  if (fin.numero > debut.numero && fin.colonne == 0)
    --fin.numero;
  for (std::int64_t n = std::max(debut.numero, modele.Premier()); n <= fin.numero; ++n) {
    const LigneTrace *l = modele.Ligne(n);
    if (!l)
      break;
    // An entry without bytes gives no line. The others give all the bytes OctetsVus returns, even
    // if the selection covers part of the entry; two bytes 10 and 15 read "0A 0F".
    if (const QByteArrayView o = l->OctetsVus(); !o.isEmpty()) {
      lignes << QString::fromLatin1(o.toByteArray().toHex(' ').toUpper());
      if (premiere)
        break;
    }
  }
  return lignes;
}

QString TVueTrace::HexaSelection() const { return OctetsSelection(false).join(QLatin1Char('\n')); }

void TVueTrace::CopieHexa() {
  const QString t = HexaSelection();
  if (!t.isEmpty())
    QApplication::clipboard()->setText(t);
}

void TVueTrace::Efface() {
  // An open note is abandoned without NoteFinie. The flag must fall with the model, or the next
  // key would edit a last entry that is gone.
  noteOuverte = false;
  modele.Efface();
  ancre = curseur = {};
  surlignees.clear();
  suit = true;
  // Running the same search again on the emptied model resets its results and the count displayed.
  if (RechercheOuverte())
    Cherche(barre->champ->text(), barre->hexa->isChecked(), barre->casse->isChecked());
  MetAJour();
}

void TVueTrace::EnregistreSous() {
  if (copie)
    return;
  QString filtre;
  QString chemin = QFileDialog::getSaveFileName(
      this, QStringLiteral("Enregistrer la trace"), Fabrique::DossierDepart(),
      QStringLiteral("Texte (*.txt);;HTML, couleurs gardées (*.html)"), &filtre);
  if (chemin.isEmpty())
    return;
  // Either the chosen filter or the typed name is enough: "trace.htm" is written as HTML even
  // under the text filter.
  const bool html = filtre.startsWith(QLatin1String("HTML")) ||
                    chemin.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
                    chemin.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
  // Sans suffixe donné, celui du format choisi.
  Enregistre(Fabrique::AvecSuffixe(chemin, html ? QStringLiteral("html") : QStringLiteral("txt")),
             html);
}

// True means that the save has started, not that it succeeded: the outcome comes with
// EnregistrementFini. False means that another one is still running.
bool TVueTrace::Enregistre(const QString &chemin, bool html) {
  if (copie)
    return false;
  // The copy works from a snapshot, so the view can go on receiving entries meanwhile.
  copie = std::make_unique<CopieTrace>(modele.Instantane(), chemin, html);
  cheminCopie = chemin;
  if (!minuterieCopie) {
    minuterieCopie = new QTimer(this);
    minuterieCopie->setInterval(20);
    connect(minuterieCopie, &QTimer::timeout, this, &TVueTrace::SuitCopie);
  }
  minuterieCopie->start();
  return true;
}

void TVueTrace::SuitCopie() {
  if (!copie || !copie->Finie())
    return;
  minuterieCopie->stop();
  // The result is read before reset destroys the object that holds it.
  const bool ok = copie->Ok();
  const QString erreur = copie->Erreur();
  copie.reset();
  // Composed before the signal: with copie already released, a slot may start another save, which
  // would replace cheminCopie.
  const QString message = ok ? QString()
                             : QStringLiteral("Impossible d'enregistrer la trace dans « %1 » : %2")
                                   .arg(QDir::toNativeSeparators(cheminCopie), erreur);
  emit EnregistrementFini(ok, message);
  if (!ok)
    ErreurApplication(message);
}
