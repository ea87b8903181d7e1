#include "EditionEnvoi.h"

#include "Boites.h"
#include "Bornes.h"

#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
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
