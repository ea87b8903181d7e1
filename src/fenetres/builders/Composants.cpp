/*
 * Creates the named widgets that dialogs are assembled from and implements three custom ones: a
 * radio group addressed by rank, a read-only frame text and a group box titled by a check box. The
 * radio group relies on button ids being equal to ranks. The check-box group keeps a blank title
 * under its check box and realigns the two when its size, font or style changes.
 */
#include "Composants.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionGroupBox>

namespace Composants {
QLabel *Libelle(QWidget *parent, const QString &texte) {
  auto *l = new QLabel(texte, parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

QLabel *Valeur(QWidget *parent, const char *nom, const QString &texte) {
  auto *l = Libelle(parent, texte);
  l->setObjectName(QLatin1String(nom));
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

QLineEdit *Edition(QWidget *parent, const char *nom, const QString &texte) {
  auto *e = new QLineEdit(texte, parent);
  e->setObjectName(QLatin1String(nom));
  return e;
}

QSpinBox *Spin(QWidget *parent, const char *nom, int min, int max, int valeur) {
  auto *s = new QSpinBox(parent);
  s->setObjectName(QLatin1String(nom));
  s->setRange(min, max);
  s->setValue(valeur);
  return s;
}

QCheckBox *Case(QWidget *parent, const char *nom, const QString &texte, bool cochee) {
  auto *c = new QCheckBox(texte, parent);
  c->setObjectName(QLatin1String(nom));
  c->setChecked(cochee);
  return c;
}

QPushButton *Bouton(QWidget *parent, const char *nom, const QString &texte) {
  auto *b = new QPushButton(texte, parent);
  b->setObjectName(QLatin1String(nom));
  b->setAutoDefault(false);
  return b;
}

void CentreSurEcran(QWidget *fenetre) {
  QScreen *ecran = QGuiApplication::primaryScreen();
  if (!ecran)
    return;
  const QRect r = ecran->availableGeometry();
  // With a 400 by 300 window and an available area of 1920 by 1040 at the origin, the centre is
  // (959, 519) and the window goes to (759, 369).
  fenetre->move(r.center() - QPoint(fenetre->width() / 2, fenetre->height() / 2));
}
} // namespace Composants

TRadioGroup::TRadioGroup(QWidget *parent, const char *nom, const QString &titre,
                         const QStringList &items, Qt::Orientation sens)
    : QGroupBox(titre, parent), Boutons(new QButtonGroup(this)) {
  setObjectName(QLatin1String(nom));
  auto *l = new QBoxLayout(sens == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight,
                           this);
  for (int i = 0; i < items.size(); ++i) {
    auto *b = new QRadioButton(items[i], this);
    b->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(nom)).arg(i));
    Boutons->addButton(b, i);
    l->addWidget(b);
  }
  if (sens == Qt::Horizontal)
    l->addStretch(1);
  // Checked before the connection below, so construction emits no Click.
  if (!items.isEmpty())
    Boutons->button(0)->setChecked(true);
  // Seul le bouton qui s'allume compte : un changement, un signal.
  connect(Boutons, &QButtonGroup::idToggled, this, [this](int, bool allume) {
    // Moving from rank 0 to rank 2 toggles both buttons; the one going off is ignored.
    if (allume)
      emit Click();
  });
}

// The id is the rank given to addButton; -1 means that nothing is checked, as with an empty list.
int TRadioGroup::ItemIndex() const { return Boutons->checkedId(); }

// A rank with no button changes nothing, and choosing the current one again emits no Click.
void TRadioGroup::setItemIndex(int rang) {
  if (QAbstractButton *b = Boutons->button(rang))
    b->setChecked(true);
}

QRadioButton *TRadioGroup::Item(int rang) const {
  return qobject_cast<QRadioButton *>(Boutons->button(rang));
}

TTexteTrame::TTexteTrame(QWidget *parent, const char *nom) : QPlainTextEdit(parent) {
  setObjectName(QLatin1String(nom));
  setReadOnly(true);
  setWordWrapMode(QTextOption::WrapAnywhere);
  setFrameShape(QFrame::NoFrame);
  setBackgroundVisible(false);
  viewport()->setAutoFillBackground(false);
}

TGroupeCoche::TGroupeCoche(QWidget *parent, const char *nomCase, const QString &titre)
    : QGroupBox(parent), Coche(new QCheckBox(titre, this)) {
  Coche->setObjectName(QLatin1String(nomCase));
  // Filled so that the frame line does not show through behind the check box.
  Coche->setAutoFillBackground(true);
  Place();
}

void TGroupeCoche::resizeEvent(QResizeEvent *e) {
  QGroupBox::resizeEvent(e);
  Place();
}

void TGroupeCoche::changeEvent(QEvent *e) {
  QGroupBox::changeEvent(e);
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
    Place();
}

void TGroupeCoche::Place() {
  // Un titre de blancs aussi large que la case réserve sa place dans le cadre.
  const int largeur = Coche->sizeHint().width();
  // With blanks 4 pixels wide and a check box of 90, the loop stops at 23 blanks, or 92 pixels.
  QString blancs(QLatin1Char(' '));
  while (fontMetrics().horizontalAdvance(blancs) < largeur)
    blancs += QLatin1Char(' ');
  if (title() != blancs)
    setTitle(blancs);
  // Read after setTitle, since the label rectangle depends on the title held in the option.
  QStyleOptionGroupBox opt;
  initStyleOption(&opt);
  const QRect r =
      style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, this);
  const QSize t = Coche->sizeHint();
  Coche->setGeometry(QRect(QPoint(r.left(), r.center().y() - t.height() / 2), t));
}
