#include "VueTrace.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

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
} // namespace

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
  setMaximumBlockCount(MaxLignes);
}

TVueTrace::~TVueTrace() { TermineLot(); }

// Les insertions d'un même passage de la boucle d'événements forment un seul
// bloc d'édition : la mise en page se fait une fois, pas à chaque ligne.
QTextCursor &TVueTrace::Curseur() {
  if (!lotOuvert) {
    lot = QTextCursor(document());
    point = textCursor();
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
  TailleAuBudget();
  lot.endEditBlock();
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

// Budget dépassé, les entrées les plus anciennes tombent entières jusqu'à
// repasser sous la cible ; la dernière reste, quelle que soit sa taille. Un
// seul retrait pour toutes, et rare : chaque retrait en tête coûte une
// remise en page de la vue.
void TVueTrace::TailleAuBudget() {
  QTextDocument *doc = document();
  if (Poids() <= budget)
    return;
  qint64 exces = Poids() - Cible();
  const QTextBlock dernier = doc->lastBlock();
  QTextBlock b = doc->firstBlock();
  while (exces > 0 && b != dernier) {
    exces -= b.length() + OctetsDe(b).size();
    b = b.next();
  }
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
  c.insertText(texte);
  FinInsertion(c);
}

void TVueTrace::Insere(const QList<MorceauTrace> &morceaux) {
  Curseur();
  QTextCursor c = point;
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
  c.insertText(entree.entete, Format(entree.couleurEntete));
  for (const MorceauTrace &m : entree.suite)
    if (!m.texte.isEmpty())
      c.insertText(m.texte, Format(m.couleur));
  FinInsertion(c);
  emit EntreeAjoutee(entree);
}
