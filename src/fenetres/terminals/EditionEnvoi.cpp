/*
 * Keeps outgoing text within a length limit and gives the send editors their keyboard. Text pasted
 * or dropped into a multi-line edit is cut before insertion, while a one-line edit lets a
 * validator trim it afterwards; both report the cut through SignaleCoupure. An event filter owned
 * by the edit turns Enter into a send, and Up or Down into a walk through the history shared by
 * one kind of window. A change of text by the user resets that walk, whereas a change made by the
 * walk itself must not.
 */
#include "EditionEnvoi.h"

#include "Boites.h"
#include "Bornes.h"
#include "Historique.h"
#include "MemoireReglages.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QValidator>

TEditionEnvoi::TEditionEnvoi(qsizetype limite, QWidget *parent)
    : QPlainTextEdit(parent), limite(limite) {}

void TEditionEnvoi::insertFromMimeData(const QMimeData *source) {
  if (!source || !source->hasText()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  const QString texte = source->text();
  // characterCount() includes the closing paragraph separator that Qt keeps even in an empty
  // document, hence the -1. The selection is passed apart because the paste replaces it.
  const qsizetype place =
      PlaceRestante(document()->characterCount() - 1, textCursor().selectedText().size(), limite);
  if (texte.size() <= place) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  QMimeData coupe;
  coupe.setText(DebutQuiTient(texte, place));
  QPlainTextEdit::insertFromMimeData(&coupe);
  SignaleCoupure(this, limite);
}

void SignaleCoupure(QObject *contexte, qsizetype limite) {
  // Queued, so the box opens only once the current edit has returned; if contexte is destroyed
  // before then, Qt drops the call.
  QMetaObject::invokeMethod(
      contexte, [limite] { MessageSimple(TexteCoupe(limite)); }, Qt::QueuedConnection);
}

namespace {
// Un validateur voit le texte tel que la modification l'a fait, curseur
// après l'insertion : il retire ce qui dépasse juste avant le curseur, donc
// la fin de ce qui vient d'entrer.
class TBorneLigne : public QValidator {
public:
  TBorneLigne(qsizetype limite, QLineEdit *edition) : QValidator(edition), limite(limite) {}
  State validate(QString &texte, int &curseur) const override {
    // With a limit of 10, a text of 11 characters and the cursor at 6, trop is 1 and debut is 5:
    // the character at index 5 goes and the cursor moves back to 5.
    const qsizetype trop = texte.size() - limite;
    if (trop > 0) {
      const qsizetype debut = std::max<qsizetype>(0, curseur - trop);
      texte.remove(debut, trop);
      texte.truncate(limite);
      curseur = int(std::min<qsizetype>(debut, texte.size()));
      SignaleCoupure(parent(), limite);
    }
    return Acceptable;
  }

private:
  qsizetype limite;
};
} // namespace

void BorneEdition(QLineEdit *edition, qsizetype limite) {
  // Un caractère de plus que la limite : Qt ne prend pas davantage (il
  // compte une annulation par caractère), et le validateur voit qu'il y a
  // eu coupure.
  edition->setMaxLength(int(limite + 1));
  edition->setValidator(new TBorneLigne(limite, edition));
}

namespace {
class TClavierEnvoi : public QObject {
public:
  TClavierEnvoi(QWidget *edition, SorteFenetre sorte, std::function<void()> envoie)
      : QObject(edition), edition(edition), sorte(sorte), envoie(std::move(envoie)),
        revision(RevisionHistorique(sorte)) {
    edition->installEventFilter(this);
  }
  // L'utilisateur change le texte : la marche repart du texte en cours.
  void Modifie() {
    // setPlainText raises textChanged just as typing does, so pose marks the texts put in by the
    // walk; without it each step would reset the walk.
    if (!pose)
      marche.Reinitialise();
  }

protected:
  bool eventFilter(QObject *o, QEvent *e) override {
    if (o != edition || e->type() != QEvent::KeyPress)
      return false;
    const auto *k = static_cast<QKeyEvent *>(e);
    const auto ligne = qobject_cast<QLineEdit *>(edition);
    const auto lignes = qobject_cast<QPlainTextEdit *>(edition);
    const bool entree = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (entree) {
      const bool ctrl = k->modifiers().testFlag(Qt::ControlModifier);
      if (ligne || ctrl) {
        marche.Reinitialise();
        envoie();
        return true;
      }
      return false;
    }
    // The keypad flag is ignored so that keypad arrows work too; Shift or Ctrl with an arrow keeps
    // its usual effect in the edit.
    if ((k->key() != Qt::Key_Up && k->key() != Qt::Key_Down) ||
        (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
      return false;
    const bool haut = k->key() == Qt::Key_Up;
    if (lignes) {
      const QTextCursor c = lignes->textCursor();
      // A block is a paragraph, so a long wrapped line counts as a single line here.
      const bool bord = haut ? c.block() == lignes->document()->firstBlock()
                             : c.block() == lignes->document()->lastBlock();
      if (!bord)
        return false;
    }
    // Un envoi d'une autre fenêtre a changé l'historique : on repart du début.
    if (revision != RevisionHistorique(sorte)) {
      revision = RevisionHistorique(sorte);
      marche.Reinitialise();
    }
    const QStringList &textes = HistoriqueSorte(sorte);
    const std::optional<QString> t =
        haut ? marche.Haut(textes, ligne ? ligne->text() : lignes->toPlainText())
             : marche.Bas(textes);
    if (t) {
      pose = true;
      if (ligne)
        ligne->setText(*t);
      else {
        lignes->setPlainText(*t);
        lignes->moveCursor(QTextCursor::End);
      }
      pose = false;
    }
    // The key is consumed even when the walk has nothing to give, so the cursor stays put.
    return true;
  }

private:
  QWidget *edition;
  SorteFenetre sorte;
  std::function<void()> envoie;
  NavigationHistorique marche;
  quint64 revision;
  bool pose = false;
};
} // namespace

void BrancheClavierEnvoi(QLineEdit *edition, SorteFenetre sorte, std::function<void()> envoie) {
  auto *c = new TClavierEnvoi(edition, sorte, std::move(envoie));
  QObject::connect(edition, &QLineEdit::textEdited, c, [c] { c->Modifie(); });
}

void BrancheClavierEnvoi(QPlainTextEdit *edition, SorteFenetre sorte,
                         std::function<void()> envoie) {
  auto *c = new TClavierEnvoi(edition, sorte, std::move(envoie));
  QObject::connect(edition, &QPlainTextEdit::textChanged, c, [c] { c->Modifie(); });
}
