/*
 * Shows the trace as coloured text in a read-out that grows at the bottom. AjouteLigne opens a
 * line and leaves the widget's cursor at its end; the Insere functions write at that cursor and
 * move it on, so pieces added in turn continue the same line.
 */
#include "VueTrace.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>

namespace {
// Couleur values hold 0xRRGGBB, so the alpha byte is filled in here to form a full QRgb.
QTextCharFormat Format(std::uint32_t couleur) {
  QTextCharFormat f;
  f.setForeground(QColor::fromRgb(QRgb(0xFF000000u | couleur)));
  return f;
}
} // namespace

TVueTrace::TVueTrace(QWidget *parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("Affiche"));
  QFont police(QStringLiteral("Courier"));
  police.setStyleHint(QFont::TypeWriter);
  police.setPixelSize(13);
  police.setBold(true);
  setFont(police);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Une trace jamais effacée : pas d'historique d'annulation qui grossirait.
  setUndoRedoEnabled(false);
  // Past this count Qt removes blocks from the top, which keeps the document bounded.
  setMaximumBlockCount(MaxLignes);
}

void TVueTrace::AjouteLigne(const QString &texte, std::uint32_t couleur) {
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  c.beginEditBlock();
  // An empty document already has one block; inserting another would leave a blank first line.
  if (!document()->isEmpty())
    c.insertBlock();
  c.insertText(texte, Format(couleur));
  c.endEditBlock();
  setTextCursor(c);
}

void TVueTrace::Insere(const QString &texte, std::uint32_t couleur) {
  if (texte.isEmpty())
    return;
  QTextCursor c = textCursor();
  c.insertText(texte, Format(couleur));
  setTextCursor(c);
}

void TVueTrace::InsereCouleurCourante(const QString &texte) {
  // No format is given, so the text takes the character format at the cursor.
  QTextCursor c = textCursor();
  c.insertText(texte);
  setTextCursor(c);
}

void TVueTrace::Insere(const QList<MorceauTrace> &morceaux) {
  QTextCursor c = textCursor();
  c.beginEditBlock();
  for (const MorceauTrace &m : morceaux)
    if (!m.texte.isEmpty())
      c.insertText(m.texte, Format(m.couleur));
  c.endEditBlock();
  setTextCursor(c);
}

void TVueTrace::AfficheOctets(const QByteArray &octets, bool avecHexa, bool avecChaine) {
  Insere(MorceauxOctets(octets, avecHexa, avecChaine));
}

void TVueTrace::Ajoute(const EntreeTrace &entree) {
  AjouteLigne(entree.entete, entree.couleurEntete);
  Insere(entree.suite);
}
