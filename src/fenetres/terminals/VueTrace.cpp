#include "VueTrace.h"
#include "Boites.h"
#include "LigneTrace.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {
// Les formats des quelques couleurs de la trace, faits une fois : le
// document partage alors le même format pour tous leurs morceaux.
const QTextCharFormat &Format(std::uint32_t couleur) {
  static QHash<std::uint32_t, QTextCharFormat> formats;
  auto i = formats.constFind(couleur);
  if (i == formats.constEnd()) {
    QTextCharFormat f;
    f.setForeground(QColor::fromRgb(QRgb(0xFF000000u | couleur)));
    i = formats.insert(couleur, f);
  }
  return *i;
}

// Les octets d'une entrée, portés par son bloc : ils tombent avec lui.
struct OctetsEntree : QTextBlockUserData {
  OctetsEntree(const QByteArray &o, std::shared_ptr<qint64> c) : octets(o), compte(std::move(c)) {
    *compte += octets.size();
  }
  ~OctetsEntree() override { *compte -= octets.size(); }
  QByteArray octets;
  std::shared_ptr<qint64> compte;
};

// "0A 0F", "0a0f" : le motif tel que la trace rend ces octets (" 0A 0F") ;
// vide si ce ne sont pas des paires de chiffres hexadécimaux.
QString MotifHexa(const QString &saisie) {
  QString chiffres = saisie;
  chiffres.remove(QLatin1Char(' '));
  if (chiffres.isEmpty() || chiffres.size() % 2)
    return {};
  QString motif;
  for (qsizetype i = 0; i < chiffres.size(); i += 2) {
    bool ok = false;
    const uint o = chiffres.mid(i, 2).toUInt(&ok, 16);
    if (!ok)
      return {};
    motif += QStringLiteral(" %1").arg(o, 2, 16, QLatin1Char('0')).toUpper();
  }
  return motif;
}

std::uint32_t CouleurDe(const QTextCharFormat &f) {
  return f.foreground().color().rgb() & 0xFFFFFFu;
}

// La couleur du caractère à cette place du bloc.
std::uint32_t CouleurA(const QTextBlock &b, int place) {
  for (QTextBlock::iterator i = b.begin(); !i.atEnd(); ++i) {
    const QTextFragment f = i.fragment();
    const int debut = f.position() - b.position();
    if (place >= debut && place < debut + f.length())
      return CouleurDe(f.charFormat());
  }
  return Couleur::Noir;
}

// Une ligne de la trace en HTML : le texte reçu est échappé, jamais balisé.
// Les morceaux voisins de même couleur partagent une balise.
void AjouteHtml(QString &html, const QTextBlock &b) {
  std::uint32_t ouverte = 0xFFFFFFFFu;
  for (QTextBlock::iterator i = b.begin(); !i.atEnd(); ++i) {
    const QTextFragment f = i.fragment();
    const std::uint32_t couleur = CouleurDe(f.charFormat());
    if (couleur != ouverte) {
      if (ouverte != 0xFFFFFFFFu)
        html += QLatin1String("</span>");
      char balise[32];
      std::snprintf(balise, sizeof balise, "<span style=\"color:#%06x\">", unsigned(couleur));
      html += QLatin1String(balise);
      ouverte = couleur;
    }
    html += f.text().toHtmlEscaped();
  }
  if (ouverte != 0xFFFFFFFFu)
    html += QLatin1String("</span>");
  html += QLatin1Char('\n');
}

// Une tranche de travail par tour de la boucle : la réception passe entre deux.
constexpr qint64 TrancheNs = 8'000'000;

const char *const DebutHtml =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Trace</title></head>\n"
    "<body><pre style=\"font-family:Courier,monospace;font-weight:bold\">\n";
const char *const FinHtml = "</pre></body></html>\n";
} // namespace

// La barre de recherche, sous le texte de la vue.
struct TVueTrace::Barre {
  QWidget *cadre;
  QLineEdit *champ;
  QCheckBox *hexa;
  QCheckBox *casse;
  QLabel *compte;
};

// Comptage et surlignage des correspondances, de la fin vers le début, par
// tranches : une trace pleine ne se parcourt pas en un seul passage.
struct TVueTrace::Balayage {
  QString motif;
  Qt::CaseSensitivity casse = Qt::CaseInsensitive;
  bool hexa = false;
  bool motifValide = true;
  QTextCursor ou; // début du prochain bloc à parcourir
  bool fini = true;
  int trouvees = 0;
  QList<QTextEdit::ExtraSelection> surlignees;
  QTimer *minuterie = nullptr;
};

// Une copie de la trace vers un fichier : la vue prépare les tranches, un
// fil les écrit (QSaveFile : le fichier n'est remplacé qu'une fois complet).
struct TVueTrace::Copie {
  struct Partage {
    std::mutex m;
    std::condition_variable reveil;
    QList<QByteArray> tranches;
    qsizetype enAttente = 0;
    bool toutDonne = false;
    bool annule = false;
    std::atomic<bool> termine{false};
    bool ok = false;
    QString erreur;
  };
  // Tranches préparées d'avance au plus : au-delà la vue attend le disque
  // sans bloquer, en sautant des tours.
  static constexpr qsizetype MaxEnAttente = 16 * 1024 * 1024;
  std::shared_ptr<Partage> partage = std::make_shared<Partage>();
  QString chemin;
  bool html = false;
  QTextCursor lecture; // début du prochain bloc à copier
  QTextCursor fin;     // fin de la trace au moment de la demande
  bool lu = false;
  QTimer *minuterie = nullptr;
};

TVueTrace::TVueTrace(QWidget *parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("Affiche"));
  QFont police(QStringLiteral("Courier"));
  police.setStyleHint(QFont::TypeWriter);
  police.setPixelSize(13);
  police.setBold(true);
  // Texte simple et monospace : la mise en forme complète (harfbuzz) ne sert à rien.
  police.setStyleStrategy(QFont::PreferNoShaping);
  police.setKerning(false);
  setFont(police);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Une trace jamais effacée : pas d'historique d'annulation qui grossirait.
  setUndoRedoEnabled(false);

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
  auto relance = [this] {
    Cherche(barre->champ->text(), barre->hexa->isChecked(), barre->casse->isChecked());
  };
  connect(barre->champ, &QLineEdit::textChanged, this, relance);
  connect(barre->hexa, &QCheckBox::toggled, this, relance);
  connect(barre->casse, &QCheckBox::toggled, this, relance);
  connect(precedente, &QToolButton::clicked, this, [this] { Suivante(true); });
  connect(suivante, &QToolButton::clicked, this, [this] { Suivante(false); });
  connect(ferme, &QToolButton::clicked, this, &TVueTrace::FermeRecherche);

  balayage = std::make_unique<Balayage>();
  balayage->minuterie = new QTimer(this);
  balayage->minuterie->setInterval(0);
  connect(balayage->minuterie, &QTimer::timeout, this, &TVueTrace::Balaye);

  actRecherche = new QAction(QStringLiteral("Rechercher..."), this);
  actRecherche->setShortcut(QKeySequence::Find);
  actRecherche->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(actRecherche, &QAction::triggered, this, &TVueTrace::OuvreRecherche);
  addAction(actRecherche);
  actEnregistre = new QAction(QStringLiteral("Enregistrer la trace..."), this);
  connect(actEnregistre, &QAction::triggered, this, &TVueTrace::EnregistreSous);
  actCopieHexa = new QAction(QStringLiteral("Copier en hexadécimal"), this);
  connect(actCopieHexa, &QAction::triggered, this, &TVueTrace::CopieHexa);
  actEfface = new QAction(QStringLiteral("Effacer la trace"), this);
  connect(actEfface, &QAction::triggered, this, &TVueTrace::Efface);
}

TVueTrace::~TVueTrace() {
  TermineLot();
  // Une copie inachevée est abandonnée : le fichier visé reste tel qu'il était.
  if (copie) {
    std::lock_guard<std::mutex> l(copie->partage->m);
    copie->partage->annule = true;
    copie->partage->toutDonne = true;
    copie->partage->reveil.notify_all();
  }
}

// Les insertions d'un même passage de la boucle d'événements forment un seul
// bloc d'édition : la mise en page se fait une fois, pas à chaque ligne.
QTextCursor &TVueTrace::Curseur() {
  if (!lotOuvert) {
    lot = QTextCursor(document());
    point = RechercheOuverte() ? pointGarde : textCursor();
    lot.beginEditBlock();
    lotOuvert = true;
    QTimer::singleShot(0, this, &TVueTrace::TermineLot);
  }
  return lot;
}

void TVueTrace::TermineLot() {
  if (!lotOuvert)
    return;
  lotOuvert = false;
  lot.endEditBlock();
  // Après le lot, pas dedans : un seul changement du haut au bas du document
  // ferait remettre en page toutes ses lignes.
  TailleAuBudget();
  if (RechercheOuverte()) {
    pointGarde = point;
    return;
  }
  // Le point d'insertion n'est rendu à la vue qu'une fois le lot fermé. Resté
  // en fin de trace, le curseur de la vue a suivi tout seul : on ne fait alors
  // que descendre, sans partir à droite au bout de chaque longue ligne (ce
  // qui redessinerait toute la vue à chaque réception).
  if (textCursor() != point)
    setTextCursor(point);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TVueTrace::FixeBudget(qint64 caracteres) {
  budget = std::max<qint64>(caracteres, 1);
  Curseur(); // appliqué à la fin du lot
}

// Au-delà du plafond de lignes, les plus anciennes tombent ; budget
// dépassé, elles tombent entières jusqu'à repasser sous la cible. La
// dernière reste, quelle que soit sa taille. Un seul retrait pour toutes, et
// rare pour le budget : chaque retrait en tête coûte une remise en page. Une
// copie en cours ne perd rien : seules tombent les lignes déjà copiées.
void TVueTrace::TailleAuBudget() {
  QTextDocument *doc = document();
  int lignes = doc->blockCount() - MaxLignes;
  qint64 exces = Poids() > budget ? Poids() - Cible() : 0;
  if (lignes <= 0 && exces <= 0)
    return;
  const QTextBlock dernier = copie && !copie->lu ? copie->lecture.block() : doc->lastBlock();
  QTextBlock b = doc->firstBlock();
  while ((lignes > 0 || exces > 0) && b != dernier) {
    exces -= b.length() + OctetsDe(b).size();
    --lignes;
    b = b.next();
  }
  if (b == doc->firstBlock())
    return;
  QTextCursor c(doc);
  c.setPosition(b.position(), QTextCursor::KeepAnchor);
  c.removeSelectedText();
}

qint64 TVueTrace::Poids() const { return document()->characterCount() + *octetsGardes; }

QByteArray TVueTrace::OctetsDe(const QTextBlock &bloc) {
  const auto *d = static_cast<const OctetsEntree *>(bloc.userData());
  return d ? d->octets : QByteArray();
}

void TVueTrace::FinInsertion(const QTextCursor &c) { point = c; }

QTextCursor TVueTrace::PointInsertion() const { return lotOuvert ? point : textCursor(); }

void TVueTrace::AjouteLigne(const QString &texte, std::uint32_t couleur) {
  Ajoute(EntreeTrace{texte, couleur, {}, {}});
}

void TVueTrace::Insere(const QString &texte, std::uint32_t couleur) {
  Insere(QList<MorceauTrace>{{texte, couleur}});
}

void TVueTrace::InsereCouleurCourante(const QString &texte) {
  Curseur();
  QTextCursor c = point;
  // Une sélection de l'utilisateur n'est pas remplacée par ce qui arrive.
  c.clearSelection();
  c.insertText(texte);
  FinInsertion(c);
}

void TVueTrace::Insere(const QList<MorceauTrace> &morceaux) {
  Curseur();
  QTextCursor c = point;
  c.clearSelection();
  for (const MorceauTrace &m : morceaux)
    if (!m.texte.isEmpty())
      c.insertText(m.texte, Format(m.couleur));
  FinInsertion(c);
}

void TVueTrace::AfficheOctets(const QByteArray &octets, bool avecHexa, bool avecChaine) {
  Insere(MorceauxOctets(octets, avecHexa, avecChaine));
}

void TVueTrace::Ajoute(const EntreeTrace &entree) {
  QTextCursor &c = Curseur();
  c.movePosition(QTextCursor::End);
  if (!document()->isEmpty())
    c.insertBlock();
  if (!entree.octets.isEmpty())
    c.block().setUserData(new OctetsEntree(entree.octets, octetsGardes));
  for (const MorceauTrace &m : MorceauxColonnes(entree))
    c.insertText(m.texte, Format(m.couleur));
  FinInsertion(c);
  emit EntreeAjoutee(entree);
}

// --- Recherche ---------------------------------------------------------

bool TVueTrace::RechercheOuverte() const { return !barre->cadre->isHidden(); }

void TVueTrace::OuvreRecherche() {
  if (!RechercheOuverte()) {
    TermineLot();
    pointGarde = textCursor();
    pointGarde.clearSelection();
    barre->cadre->show();
    PlaceBarre();
  }
  // Le texte sélectionné devient le motif, comme dans un éditeur.
  const QString choisi = textCursor().selectedText();
  if (!choisi.isEmpty() && !choisi.contains(QChar::ParagraphSeparator))
    barre->champ->setText(choisi);
  barre->champ->setFocus();
  barre->champ->selectAll();
}

void TVueTrace::FermeRecherche() {
  if (!RechercheOuverte())
    return;
  TermineLot();
  balayage->minuterie->stop();
  balayage->surlignees.clear();
  setExtraSelections({});
  barre->cadre->hide();
  PlaceBarre();
  setTextCursor(pointGarde);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  setFocus();
}

void TVueTrace::PlaceBarre() {
  const int h = RechercheOuverte() ? barre->cadre->sizeHint().height() : 0;
  setViewportMargins(0, 0, 0, h);
  if (h) {
    const QRect v = viewport()->geometry();
    barre->cadre->setGeometry(v.left(), v.bottom() + 1, v.width(), h);
  }
}

void TVueTrace::resizeEvent(QResizeEvent *e) {
  QPlainTextEdit::resizeEvent(e);
  PlaceBarre();
}

// Échap ferme, Entrée va à la suivante (Maj : la précédente). Ces touches
// s'arrêtent ici : remontées à la vue, Entrée couperait la ligne choisie.
bool TVueTrace::eventFilter(QObject *o, QEvent *e) {
  if (barre && o == barre->champ && e->type() == QEvent::KeyPress) {
    const auto *t = static_cast<QKeyEvent *>(e);
    if (t->key() == Qt::Key_Escape) {
      FermeRecherche();
      return true;
    }
    if (t->key() == Qt::Key_Return || t->key() == Qt::Key_Enter) {
      Suivante(t->modifiers() & Qt::ShiftModifier);
      return true;
    }
  }
  return QPlainTextEdit::eventFilter(o, e);
}

void TVueTrace::Cherche(const QString &texte, bool hexa, bool casse) {
  if (barre->champ->text() != texte || barre->hexa->isChecked() != hexa ||
      barre->casse->isChecked() != casse) {
    const QSignalBlocker b1(barre->champ), b2(barre->hexa), b3(barre->casse);
    barre->champ->setText(texte);
    barre->hexa->setChecked(hexa);
    barre->casse->setChecked(casse);
  }
  Balayage &r = *balayage;
  r.hexa = hexa;
  r.casse = casse ? Qt::CaseSensitive : Qt::CaseInsensitive;
  r.motif = hexa ? MotifHexa(texte) : texte;
  r.motifValide = !hexa || texte.isEmpty() || !r.motif.isEmpty();
  r.trouvees = 0;
  r.surlignees.clear();
  setExtraSelections({});
  r.fini = r.motif.isEmpty();
  if (!r.fini) {
    TermineLot();
    r.ou = QTextCursor(document()->lastBlock());
    r.minuterie->start();
    Balaye();
  } else {
    r.minuterie->stop();
  }
  AfficheCompte();
}

// Une correspondance du motif dans le bloc, entre debut et fin (places dans
// le bloc), la première ou la dernière : sa place, -1 s'il n'y en a pas. Une
// place, pas un curseur : placer un curseur met le bloc en page, et garder
// cette mise en page pour chaque ligne trouvée coûterait des centaines de Mo.
int TVueTrace::Correspondance(const QTextBlock &b, int debut, int fin, bool arriere) const {
  const Balayage &r = *balayage;
  const QString texte = b.text();
  const int n = int(r.motif.size());
  // lastIndexOf part de la fin pour une place négative : on s'arrête avant.
  if (n == 0 || fin - n < debut)
    return -1;
  int i = arriere ? int(texte.lastIndexOf(r.motif, fin - n, r.casse))
                  : int(texte.indexOf(r.motif, debut, r.casse));
  while (i >= debut && i + n <= fin) {
    // En hexadécimal, seul le rendu des octets compte, pas les caractères.
    if (!r.hexa || (CouleurA(b, i + 1) == Couleur::Noir && CouleurA(b, i + n - 1) == Couleur::Noir))
      return i;
    if (arriere && i == 0)
      break;
    i = arriere ? int(texte.lastIndexOf(r.motif, i - 1, r.casse))
                : int(texte.indexOf(r.motif, i + 1, r.casse));
  }
  return -1;
}

QTextCursor TVueTrace::Selection(const QTextBlock &b, int place) const {
  QTextCursor c(document());
  c.setPosition(b.position() + place);
  c.setPosition(b.position() + place + int(balayage->motif.size()), QTextCursor::KeepAnchor);
  return c;
}

void TVueTrace::Balaye() {
  Balayage &r = *balayage;
  if (r.fini)
    return;
  // Une tranche par tour : quelques centaines de milliers de caractères.
  QElapsedTimer tranche;
  tranche.start();
  QTextEdit::ExtraSelection s;
  s.format.setBackground(QColor(255, 230, 0));
  bool change = false;
  QTextBlock b = r.ou.block();
  while (b.isValid() && tranche.nsecsElapsed() < TrancheNs) {
    const int longueur = b.length() - 1;
    int fin = longueur;
    for (;;) {
      const int i = Correspondance(b, 0, fin, true);
      if (i < 0)
        break;
      ++r.trouvees;
      if (r.surlignees.size() < MaxSurlignees) {
        s.cursor = Selection(b, i);
        r.surlignees.append(s);
        change = true;
      }
      fin = i + int(r.motif.size()) - 1;
    }
    b = b.previous();
  }
  if (b.isValid())
    r.ou.setPosition(b.position());
  else
    r.fini = true;
  if (r.fini)
    r.minuterie->stop();
  // Le surlignage n'est refait que s'il a grandi : il coûte une mise en page.
  if (change)
    setExtraSelections(r.surlignees);
  AfficheCompte();
}

bool TVueTrace::ComptageFini() const { return balayage->fini; }
int TVueTrace::Trouvees() const { return balayage->trouvees; }

void TVueTrace::AfficheCompte() {
  const Balayage &r = *balayage;
  QString t;
  if (!r.motifValide)
    t = QStringLiteral("octets attendus : 0A 0F");
  else if (r.motif.isEmpty())
    t.clear();
  else if (r.trouvees == 0)
    t = r.fini ? QStringLiteral("aucune") : QStringLiteral("...");
  else {
    t = QStringLiteral("%1 trouvée%2%3")
            .arg(r.trouvees)
            .arg(r.trouvees > 1 ? QStringLiteral("s") : QString())
            .arg(r.fini ? QString() : QStringLiteral("..."));
    if (r.trouvees > MaxSurlignees)
      t += QStringLiteral(" (%1 dernières surlignées)").arg(MaxSurlignees);
  }
  barre->compte->setText(t);
}

bool TVueTrace::Suivante(bool arriere) {
  if (balayage->motif.isEmpty())
    return false;
  TermineLot();
  const QTextCursor ici = textCursor();
  const int depart = arriere ? ici.selectionStart() : ici.selectionEnd();
  QTextBlock b = document()->findBlock(depart);
  const int place = depart - b.position();
  // Le bloc de départ, puis les autres, puis de nouveau le départ de l'autre côté.
  int i =
      arriere ? Correspondance(b, 0, place, true) : Correspondance(b, place, b.length() - 1, false);
  for (int n = document()->blockCount(); i < 0 && n > 0; --n) {
    b = arriere ? b.previous() : b.next();
    if (!b.isValid())
      b = arriere ? document()->lastBlock() : document()->firstBlock();
    i = Correspondance(b, 0, b.length() - 1, arriere);
  }
  if (i < 0)
    return false;
  setTextCursor(Selection(b, i));
  ensureCursorVisible();
  return true;
}

// --- Menu ----------------------------------------------------------------

void TVueTrace::contextMenuEvent(QContextMenuEvent *e) {
  std::unique_ptr<QMenu> menu(createStandardContextMenu(e->pos()));
  menu->addSeparator();
  menu->addAction(actRecherche);
  actEnregistre->setEnabled(!copie);
  menu->addAction(actEnregistre);
  actCopieHexa->setEnabled(!OctetsSelection(true).isEmpty());
  menu->addAction(actCopieHexa);
  menu->addSeparator();
  actEfface->setEnabled(!copie);
  menu->addAction(actEfface);
  menu->exec(e->globalPos());
}

// Les octets des entrées touchées par la sélection ; avec premiere, la
// première seulement (le menu veut savoir s'il y en a, sans tout convertir).
QStringList TVueTrace::OctetsSelection(bool premiere) const {
  const QTextCursor c = textCursor();
  const QTextBlock debut = document()->findBlock(c.selectionStart());
  QTextBlock dernier = document()->findBlock(c.selectionEnd());
  // Des lignes prises entières finissent au début de la suivante : elle n'en est pas.
  if (dernier != debut && c.selectionEnd() == dernier.position())
    dernier = dernier.previous();
  QStringList lignes;
  for (QTextBlock b = debut; b.isValid(); b = b.next()) {
    const QByteArray o = OctetsDe(b);
    if (!o.isEmpty()) {
      lignes << QString::fromLatin1(o.toHex(' ').toUpper());
      if (premiere)
        break;
    }
    if (b == dernier)
      break;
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
  if (copie)
    return;
  TermineLot();
  const bool cherche = RechercheOuverte();
  balayage->minuterie->stop();
  balayage->surlignees.clear();
  clear();
  setUndoRedoEnabled(false);
  pointGarde = textCursor();
  if (cherche)
    Cherche(barre->champ->text(), barre->hexa->isChecked(), barre->casse->isChecked());
}

void TVueTrace::EnregistreSous() {
  if (copie)
    return;
  QString filtre;
  const QString chemin = QFileDialog::getSaveFileName(
      this, QStringLiteral("Enregistrer la trace"), QString(),
      QStringLiteral("Texte (*.txt);;HTML, couleurs gardées (*.html)"), &filtre);
  if (chemin.isEmpty())
    return;
  const bool html = filtre.startsWith(QLatin1String("HTML")) ||
                    chemin.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
                    chemin.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
  Enregistre(chemin, html);
}

bool TVueTrace::EnregistrementEnCours() const { return bool(copie); }

bool TVueTrace::Enregistre(const QString &chemin, bool html) {
  if (copie)
    return false;
  TermineLot();
  copie = std::make_unique<Copie>();
  Copie &k = *copie;
  k.chemin = chemin;
  k.html = html;
  k.lecture = QTextCursor(document());
  k.fin = QTextCursor(document());
  k.fin.movePosition(QTextCursor::End);
  // Ce qui arrive pendant la copie s'ajoute après elle, pas dedans.
  k.fin.setKeepPositionOnInsert(true);
  if (html)
    k.partage->tranches.append(DebutHtml);
  std::thread([p = k.partage, chemin, html] {
    QSaveFile f(chemin);
    bool ok = f.open(html ? QIODevice::WriteOnly : QIODevice::WriteOnly | QIODevice::Text);
    for (;;) {
      QList<QByteArray> lot;
      bool fin;
      bool annule;
      {
        std::unique_lock<std::mutex> l(p->m);
        p->reveil.wait(l, [&] { return p->toutDonne || !p->tranches.isEmpty(); });
        lot.swap(p->tranches);
        p->enAttente = 0;
        fin = p->toutDonne;
        annule = p->annule;
      }
      if (annule) {
        f.cancelWriting();
        ok = false;
        break;
      }
      for (const QByteArray &t : lot)
        ok = ok && f.write(t) == t.size();
      if (fin)
        break;
    }
    ok = ok && f.commit();
    {
      std::lock_guard<std::mutex> l(p->m);
      p->ok = ok;
      p->erreur = f.errorString();
    }
    p->termine = true;
  }).detach();
  k.minuterie = new QTimer(this);
  k.minuterie->setInterval(0);
  connect(k.minuterie, &QTimer::timeout, this, &TVueTrace::AvanceCopie);
  k.minuterie->start();
  return true;
}

void TVueTrace::AvanceCopie() {
  Copie &k = *copie;
  if (!k.lu) {
    {
      std::lock_guard<std::mutex> l(k.partage->m);
      if (k.partage->enAttente > Copie::MaxEnAttente)
        return; // le disque d'abord
    }
    QElapsedTimer chrono;
    chrono.start();
    QString texte;
    const QTextBlock dernier = k.fin.block();
    QTextBlock b = k.lecture.block();
    while (b.isValid() && chrono.nsecsElapsed() < TrancheNs) {
      if (k.html)
        AjouteHtml(texte, b);
      else
        texte += b.text() + QLatin1Char('\n');
      if (b == dernier) {
        k.lu = true;
        break;
      }
      b = b.next();
    }
    if (!b.isValid())
      k.lu = true;
    else if (!k.lu)
      k.lecture.setPosition(b.position());
    QByteArray tranche = texte.toUtf8();
    if (k.lu && k.html)
      tranche += FinHtml;
    {
      std::lock_guard<std::mutex> l(k.partage->m);
      k.partage->enAttente += tranche.size();
      k.partage->tranches.append(std::move(tranche));
      k.partage->toutDonne = k.lu;
    }
    k.partage->reveil.notify_all();
    if (k.lu) {
      // La trace peut de nouveau perdre ses plus anciennes lignes.
      Curseur();
      k.minuterie->setInterval(20);
    }
    return;
  }
  if (!k.partage->termine)
    return;
  bool ok;
  QString erreur;
  {
    std::lock_guard<std::mutex> l(k.partage->m);
    ok = k.partage->ok;
    erreur = k.partage->erreur;
  }
  const QString chemin = k.chemin;
  k.minuterie->deleteLater();
  copie.reset();
  const QString message = ok ? QString()
                             : QStringLiteral("Impossible d'enregistrer la trace dans « %1 » : %2")
                                   .arg(QDir::toNativeSeparators(chemin), erreur);
  emit EnregistrementFini(ok, message);
  if (!ok)
    ErreurApplication(message);
}
