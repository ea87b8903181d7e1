#include "AccesVueTrace.h"

#include <QAccessible>
#include <QEvent>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {
AccesVueTrace::Temoin temoin = nullptr;

void Envoie(QAccessibleEvent &e) {
  if (temoin)
    temoin(&e);
  QAccessible::updateAccessibility(&e);
}

QAccessibleInterface *Fabrique(const QString &classe, QObject *o) {
  if (classe == QLatin1String("TVueTrace"))
    if (auto *v = qobject_cast<TVueTrace *>(o))
      return new AccesVueTrace(v);
  return nullptr;
}

// Une annonce : insertion, retrait, ou remplacement des deux.
void Annonce(QObject *o, int position, const QString &ancien, const QString &neuf) {
  if (ancien.isEmpty() && neuf.isEmpty())
    return;
  if (ancien.isEmpty()) {
    QAccessibleTextInsertEvent e(o, position, neuf);
    Envoie(e);
  } else if (neuf.isEmpty()) {
    QAccessibleTextRemoveEvent e(o, position, ancien);
    Envoie(e);
  } else {
    QAccessibleTextUpdateEvent e(o, position, ancien, neuf);
    Envoie(e);
  }
}
} // namespace

void InstalleAccesTrace() {
  static const bool fait = [] {
    QAccessible::installFactory(Fabrique);
    return true;
  }();
  (void)fait;
}

void AccesVueTrace::FixeTemoin(Temoin t) { temoin = t; }

// La fenêtre suit les peintures de la vue : elles sont déjà bornées à une
// par image, les annonces le sont donc aussi.
class AccesVueTrace::Suivi : public QObject {
public:
  Suivi(AccesVueTrace *a, QWidget *cible) : acces(a) { cible->installEventFilter(this); }
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) {
      // Sans lecteur, rien à tenir : la fenêtre se refera à la demande.
      if (QAccessible::isActive() || temoin)
        acces->Synchronise(true);
      else
        acces->pret = false;
    }
    return false;
  }

private:
  AccesVueTrace *acces;
};

AccesVueTrace::AccesVueTrace(TVueTrace *vue)
    : QAccessibleWidget(vue, QAccessible::EditableText),
      suivi(std::make_unique<Suivi>(this, vue->viewport())) {}

AccesVueTrace::~AccesVueTrace() = default;

TVueTrace *AccesVueTrace::Vue() const { return static_cast<TVueTrace *>(widget()); }

void *AccesVueTrace::interface_cast(QAccessible::InterfaceType t) {
  if (t == QAccessible::TextInterface)
    return static_cast<QAccessibleTextInterface *>(this);
  return QAccessibleWidget::interface_cast(t);
}

QAccessible::Role AccesVueTrace::role() const { return QAccessible::EditableText; }

// Les entrées ne se modifient jamais par l'interface : lecture seule.
QAccessible::State AccesVueTrace::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.readOnly = true;
  s.editable = false;
  s.multiLine = true;
  s.selectableText = true;
  s.focusable = true;
  return s;
}

// --- Fenêtre -----------------------------------------------------------------

// Les lignes exposées, par numéros : autour du curseur s'il est à l'écran,
// sinon du milieu de l'écran, en prenant tour à tour dessous et dessus.
// Les largeurs gardées par le modèle suffisent : rien n'est rendu ici.
std::pair<std::int64_t, std::int64_t> AccesVueTrace::Fenetre() const {
  const TVueTrace *v = Vue();
  const ModeleTrace &m = v->Modele();
  const qsizetype n = m.Taille();
  if (n == 0)
    return {m.Prochain(), m.Prochain()};
  const qsizetype haut = std::clamp<qsizetype>(v->LigneDuHaut(), 0, n - 1);
  const qsizetype bas = std::min<qsizetype>(haut + v->LignesVisibles(), n);
  qsizetype centre = haut + (bas - haut - 1) / 2;
  const qsizetype ic = m.Place(v->Curseur().numero);
  if (ic >= haut && ic < bas)
    centre = ic;
  const qsizetype min = std::max<qsizetype>(0, haut - MargeLignes);
  const qsizetype max = std::min<qsizetype>(n, bas + MargeLignes);
  qsizetype a = centre, b = centre + 1;
  qsizetype taille = m.A(centre).Largeur;
  bool dessous = true, dessus = true;
  while (dessous || dessus) {
    if (dessous) {
      dessous = b < max && taille + 1 + m.A(b).Largeur <= MaxCaracteres;
      if (dessous)
        taille += 1 + m.A(b++).Largeur;
    }
    if (dessus) {
      dessus = a > min && taille + 1 + m.A(a - 1).Largeur <= MaxCaracteres;
      if (dessus)
        taille += 1 + m.A(--a).Largeur;
    }
  }
  return {m.A(a).Numero, m.A(b - 1).Numero + 1};
}

void AccesVueTrace::Debuts() {
  debuts.resize(lignes.size());
  int pos = 0;
  for (std::size_t i = 0; i < lignes.size(); ++i) {
    debuts[i] = pos;
    pos += int(lignes[i].texte.size()) + 1;
  }
  total = lignes.empty() ? 0 : pos - 1;
}

QString AccesVueTrace::Joint(const std::deque<Exposee> &d, qsizetype de, qsizetype a) {
  QString r;
  for (qsizetype i = de; i < a; ++i) {
    if (i > de)
      r += QLatin1Char('\n');
    r += d[std::size_t(i)].texte;
  }
  return r;
}

// Seules les lignes qui entrent dans la fenêtre sont rendues ; les autres
// gardent leur texte, même tombées du modèle depuis la dernière image : les
// positions annoncées restent justes jusqu'au retrait annoncé ici.
void AccesVueTrace::Synchronise(bool annonce) {
  TVueTrace *v = Vue();
  if (!v)
    return;
  annonce = annonce && pret;
  pret = true;
  const ModeleTrace &m = v->Modele();
  const auto [na, nb] = Fenetre();
  const std::int64_t oa = lignes.empty() ? -1 : lignes.front().numero;
  const std::int64_t ob = lignes.empty() ? -1 : lignes.back().numero + 1;
  std::deque<Exposee> neuves;
  std::int64_t change = -1; // la première ligne gardée dont le texte a changé
  for (std::int64_t k = na; k < nb; ++k) {
    const LigneTrace *l = m.Ligne(k);
    Exposee e{k, {}, l->Sorte};
    if (!lignes.empty() && k >= oa && k < ob) {
      e.texte = lignes[std::size_t(k - oa)].texte;
      // Une note s'écrit encore ; une entrée enregistrée ne change jamais.
      if (l->Sorte == SorteLigne::Note) {
        const QString t = TexteEntree(l->Rendu);
        if (t != e.texte) {
          e.texte = t;
          if (change < 0)
            change = k;
        }
      }
    } else {
      e.texte = TexteEntree(l->Rendu);
    }
    neuves.push_back(std::move(e));
  }
  const std::deque<Exposee> anciennes = std::exchange(lignes, std::move(neuves));
  Debuts();
  if (annonce)
    AnnonceTexte(anciennes, oa, ob, change);
  AnnonceCurseur(annonce);
}

// Les changements du texte, en deux annonces au plus : devant (les lignes
// sorties ou entrées par le haut), puis derrière.
void AccesVueTrace::AnnonceTexte(const std::deque<Exposee> &anciennes, std::int64_t oa,
                                 std::int64_t ob, std::int64_t change) {
  TVueTrace *v = Vue();
  const std::int64_t na = lignes.empty() ? v->Modele().Prochain() : lignes.front().numero;
  const std::int64_t nb = lignes.empty() ? na : lignes.back().numero + 1;
  const auto na_ = qsizetype(anciennes.size());
  const std::int64_t ka = std::max(oa, na), kb = std::min(ob, nb);
  if (anciennes.empty() || lignes.empty() || ka >= kb) {
    Annonce(v, 0, Joint(anciennes, 0, na_), Joint(lignes, 0, qsizetype(lignes.size())));
  } else {
    // Devant : des lignes sorties par le haut (tombées ou défilées), ou entrées.
    const QString ancienDevant =
        ka > oa ? Joint(anciennes, 0, qsizetype(ka - oa)) + QLatin1Char('\n') : QString();
    const QString neufDevant =
        ka > na ? Joint(lignes, 0, qsizetype(ka - na)) + QLatin1Char('\n') : QString();
    Annonce(v, 0, ancienDevant, neufDevant);
    // Derrière : depuis la note changée, ou depuis la fin des lignes gardées.
    int pos = 0;
    QString ancienFin, neufFin;
    if (change >= 0) {
      pos = debuts[std::size_t(change - na)];
      ancienFin = Joint(anciennes, qsizetype(change - oa), na_);
      neufFin = Joint(lignes, qsizetype(change - na), qsizetype(lignes.size()));
    } else {
      const auto d = std::size_t(kb - 1 - na);
      pos = debuts[d] + int(lignes[d].texte.size());
      if (kb < ob)
        ancienFin = QLatin1Char('\n') + Joint(anciennes, qsizetype(kb - oa), na_);
      if (kb < nb)
        neufFin = QLatin1Char('\n') + Joint(lignes, qsizetype(kb - na), qsizetype(lignes.size()));
    }
    qsizetype p = 0;
    while (p < ancienFin.size() && p < neufFin.size() && ancienFin[p] == neufFin[p])
      ++p;
    Annonce(v, pos + int(p), ancienFin.mid(p), neufFin.mid(p));
  }
}

// Le curseur et la sélection ne s'annoncent que quand ils changent de place,
// ou entrent dans la fenêtre ou en sortent : que la fenêtre glisse sous eux
// (lignes tombées, vue qui suit la fin) ne fait pas relire la ligne.
void AccesVueTrace::AnnonceCurseur(bool annonce) {
  TVueTrace *v = Vue();
  const TVueTrace::Place ancre = v->Ancre(), curseur = v->Curseur();
  const int c = Offset(curseur, false);
  if (annonce && c >= 0 && (curseurAnnonce < 0 || !(curseur == placeCurseur))) {
    QAccessibleTextCursorEvent e(v, c);
    Envoie(e);
  }
  curseurAnnonce = c;
  placeCurseur = curseur;
  std::pair<int, int> s{-1, -1};
  const auto [a, b] = std::minmax(ancre, curseur);
  if (v->ASelection()) {
    s = {Offset(a, true), Offset(b, true)};
    if (s.first == s.second)
      s = {-1, -1};
  }
  const std::pair<TVueTrace::Place, TVueTrace::Place> places{a, b};
  if (annonce && ((s.first < 0) != (selectionAnnoncee.first < 0) ||
                  (s.first >= 0 && places != placesSelection))) {
    QAccessibleTextSelectionEvent e(v, s.first, s.second);
    Envoie(e);
  }
  selectionAnnoncee = s;
  placesSelection = places;
}

void AccesVueTrace::Prepare() const {
  if (!pret)
    const_cast<AccesVueTrace *>(this)->Synchronise(false);
}

std::int64_t AccesVueTrace::PremierExpose() const {
  Prepare();
  return lignes.empty() ? -1 : lignes.front().numero;
}

std::int64_t AccesVueTrace::FinExposee() const {
  Prepare();
  return lignes.empty() ? -1 : lignes.back().numero + 1;
}

qsizetype AccesVueTrace::LigneA(int offset) const {
  const auto i = std::upper_bound(debuts.begin(), debuts.end(), std::clamp(offset, 0, total));
  return std::max<qsizetype>(0, qsizetype(i - debuts.begin()) - 1);
}

// La position d'une place ; hors de la fenêtre, -1, ou le bout le plus
// proche avec borne.
int AccesVueTrace::Offset(const TVueTrace::Place &p, bool borne) const {
  if (lignes.empty() || p.numero < 0)
    return borne ? 0 : -1;
  if (p.numero < PremierExpose())
    return borne ? 0 : -1;
  if (p.numero >= FinExposee())
    return borne ? total : -1;
  const auto i = std::size_t(p.numero - PremierExpose());
  return debuts[i] + std::clamp(p.colonne, 0, int(lignes[i].texte.size()));
}

TVueTrace::Place AccesVueTrace::PlaceDe(int offset) const {
  if (lignes.empty())
    return {};
  const qsizetype i = LigneA(offset);
  return {lignes[std::size_t(i)].numero, std::clamp(offset, 0, total) - debuts[std::size_t(i)]};
}

// --- Texte --------------------------------------------------------------------

int AccesVueTrace::characterCount() const {
  Prepare();
  return total;
}

QString AccesVueTrace::text(int startOffset, int endOffset) const {
  Prepare();
  if (endOffset < 0 || endOffset > total)
    endOffset = total;
  startOffset = std::clamp(startOffset, 0, total);
  QString r;
  if (startOffset >= endOffset)
    return r;
  r.reserve(endOffset - startOffset);
  for (qsizetype i = LigneA(startOffset); i < qsizetype(lignes.size()); ++i) {
    const int d = debuts[std::size_t(i)];
    if (d >= endOffset)
      break;
    const QString &t = lignes[std::size_t(i)].texte;
    const int a = std::max(startOffset - d, 0);
    const int b = std::min(endOffset - d, int(t.size()));
    if (a < b)
      r += QStringView(t).mid(a, b - a);
    if (d + t.size() < endOffset && d + t.size() >= startOffset)
      r += QLatin1Char('\n');
  }
  return r;
}

// Ligne et paragraphe : une entrée, sa fin de ligne comprise. Caractère,
// mot, phrase : les bornes de QTextBoundaryFinder, cherchées dans la seule
// ligne (une fin de ligne est toujours une borne).
QString AccesVueTrace::textAtOffset(int offset, QAccessible::TextBoundaryType type,
                                    int *startOffset, int *endOffset) const {
  Prepare();
  *startOffset = *endOffset = -1;
  if (lignes.empty() || offset < 0 || offset > total)
    return {};
  if (type == QAccessible::NoBoundary) {
    *startOffset = 0;
    *endOffset = total;
    return text(0, total);
  }
  const qsizetype i = LigneA(offset);
  const int debut = debuts[std::size_t(i)];
  QString ligne = lignes[std::size_t(i)].texte;
  if (i + 1 < qsizetype(lignes.size()))
    ligne += QLatin1Char('\n');
  if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
    *startOffset = debut;
    *endOffset = debut + int(ligne.size());
    return ligne;
  }
  if (type == QAccessible::CharBoundary && offset == total)
    return {};
  const QTextBoundaryFinder::BoundaryType sorte =
      type == QAccessible::WordBoundary       ? QTextBoundaryFinder::Word
      : type == QAccessible::SentenceBoundary ? QTextBoundaryFinder::Sentence
                                              : QTextBoundaryFinder::Grapheme;
  QTextBoundaryFinder f(sorte, ligne);
  f.setPosition(offset - debut);
  if (!f.isAtBoundary())
    f.toPreviousBoundary();
  qsizetype a = f.position();
  qsizetype b = f.toNextBoundary();
  if (b < 0) {
    // Au bout du texte : le dernier morceau.
    b = ligne.size();
    f.setPosition(b);
    a = std::max<qsizetype>(f.toPreviousBoundary(), 0);
  }
  *startOffset = debut + int(a);
  *endOffset = debut + int(b);
  return ligne.mid(a, b - a);
}

QString AccesVueTrace::textBeforeOffset(int offset, QAccessible::TextBoundaryType type,
                                        int *startOffset, int *endOffset) const {
  int a = -1, b = -1;
  textAtOffset(offset, type, &a, &b);
  const int de = a >= 0 ? a : offset;
  *startOffset = *endOffset = -1;
  if (de <= 0 || de > total)
    return {};
  return textAtOffset(de - 1, type, startOffset, endOffset);
}

QString AccesVueTrace::textAfterOffset(int offset, QAccessible::TextBoundaryType type,
                                       int *startOffset, int *endOffset) const {
  int a = -1, b = -1;
  textAtOffset(offset, type, &a, &b);
  const int fin = b >= 0 ? b : offset;
  *startOffset = *endOffset = -1;
  if (fin < 0 || fin >= total)
    return {};
  return textAtOffset(fin, type, startOffset, endOffset);
}

QString AccesVueTrace::attributes(int offset, int *startOffset, int *endOffset) const {
  Prepare();
  // Pas d'attributs : une seule plage, tout le texte.
  *startOffset = offset < 0 || offset > total ? -1 : 0;
  *endOffset = offset < 0 || offset > total ? -1 : total;
  return {};
}

// --- Curseur et sélection ---------------------------------------------------------

int AccesVueTrace::cursorPosition() const {
  Prepare();
  return Offset(Vue()->Curseur(), false);
}

void AccesVueTrace::setCursorPosition(int position) {
  Prepare();
  if (lignes.empty())
    return;
  const TVueTrace::Place p = PlaceDe(position);
  Vue()->Selectionne(p, p);
  Vue()->Montre(Vue()->Curseur());
}

int AccesVueTrace::selectionCount() const {
  int a = -1, b = -1;
  selection(0, &a, &b);
  return a >= 0 ? 1 : 0;
}

void AccesVueTrace::selection(int selectionIndex, int *startOffset, int *endOffset) const {
  Prepare();
  *startOffset = *endOffset = -1;
  const TVueTrace *v = Vue();
  if (selectionIndex != 0 || !v->ASelection())
    return;
  const TVueTrace::Place ancre = v->Ancre(), curseur = v->Curseur();
  const auto [a, b] = std::minmax(ancre, curseur);
  const int de = Offset(a, true), a_ = Offset(b, true);
  if (de < a_) {
    *startOffset = de;
    *endOffset = a_;
  }
}

void AccesVueTrace::setSelection(int selectionIndex, int startOffset, int endOffset) {
  Prepare();
  if (selectionIndex != 0 || lignes.empty())
    return;
  Vue()->Selectionne(PlaceDe(startOffset), PlaceDe(endOffset));
}

// Une seule sélection : en ajouter une la remplace.
void AccesVueTrace::addSelection(int startOffset, int endOffset) {
  setSelection(0, startOffset, endOffset);
}

void AccesVueTrace::removeSelection(int selectionIndex) {
  if (selectionIndex == 0)
    Vue()->Selectionne(Vue()->Curseur(), Vue()->Curseur());
}

// --- Géométrie : l'arithmétique de la peinture (chasse fixe) --------------------

QRect AccesVueTrace::characterRect(int offset) const {
  Prepare();
  if (lignes.empty() || offset < 0 || offset > total)
    return {};
  const TVueTrace *v = Vue();
  const TVueTrace::Place p = PlaceDe(offset);
  const qsizetype i = v->Modele().Place(p.numero);
  if (i < 0)
    return {};
  const int w = v->LargeurColonne(), h = v->HauteurLigne();
  const QPoint coin(TVueTrace::MargeGauche + (p.colonne - v->ColonneAGauche()) * w,
                    int(i - v->LigneDuHaut()) * h);
  return {v->viewport()->mapToGlobal(coin), QSize(w, h)};
}

int AccesVueTrace::offsetAtPoint(const QPoint &point) const {
  Prepare();
  const TVueTrace *v = Vue();
  const QPoint p = v->viewport()->mapFromGlobal(point);
  if (!v->viewport()->rect().contains(p))
    return -1;
  const qsizetype i = v->LigneDuHaut() + p.y() / v->HauteurLigne();
  if (i >= v->Modele().Taille())
    return -1;
  const int colonne =
      v->ColonneAGauche() + std::max(0, p.x() - TVueTrace::MargeGauche) / v->LargeurColonne();
  return Offset({v->Modele().A(i).Numero, colonne}, false);
}

void AccesVueTrace::scrollToSubstring(int startIndex, int endIndex) {
  Prepare();
  if (lignes.empty())
    return;
  // La fin puis le début : le début reste en vue si tout n'y tient pas.
  Vue()->Montre(PlaceDe(endIndex));
  Vue()->Montre(PlaceDe(startIndex));
}
