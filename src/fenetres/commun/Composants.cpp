#include "Composants.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>
#include <climits>

namespace Fabrique {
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

QLabel *Alerte(QWidget *parent, const char *nom) {
  auto *l = Valeur(parent, nom, QString());
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor(0xC0, 0, 0));
  l->setPalette(p);
  l->setWordWrap(true);
  return l;
}

QLineEdit *Edition(QWidget *parent, const char *nom, const QString &texte) {
  auto *e = new QLineEdit(texte, parent);
  e->setObjectName(QLatin1String(nom));
  return e;
}

QSpinBox *Champ(QWidget *parent, const char *nom, int min, int max, int valeur) {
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

QRadioButton *Radio(QWidget *parent, const char *nom, const QString &texte) {
  auto *r = new QRadioButton(texte, parent);
  r->setObjectName(QLatin1String(nom));
  return r;
}

QPushButton *Bouton(QWidget *parent, const char *nom, const QString &texte) {
  auto *b = new QPushButton(texte, parent);
  b->setObjectName(QLatin1String(nom));
  b->setAutoDefault(false);
  return b;
}

int Nombre(const QSpinBox *champ) {
  bool ok = false;
  const int v = champ->cleanText().trimmed().toInt(&ok);
  const bool sansBornes = champ->minimum() == INT_MIN && champ->maximum() == INT_MAX;
  if (!ok)
    return sansBornes ? 0 : champ->minimum();
  return std::clamp(v, champ->minimum(), champ->maximum());
}

void CentreSurEcran(QWidget *fenetre) {
  QScreen *ecran = QGuiApplication::primaryScreen();
  if (!ecran)
    return;
  const QRect r = ecran->availableGeometry();
  // Avant d'être montrée, la fenêtre ne connaît pas son cadre : la barre de
  // titre et les bords se comptent d'après le style.
  QSize bord = fenetre->frameGeometry().size() - fenetre->size();
  if (bord.isEmpty()) {
    const int titre = fenetre->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, fenetre);
    bord = QSize(8, std::max(titre, 24) + 8);
  }
  const QSize place = r.size() - bord;
  const QSize t = fenetre->size().boundedTo(place).expandedTo(fenetre->minimumSize());
  if (t != fenetre->size())
    fenetre->resize(t);
  const int x = r.left() + std::max(0, (r.width() - t.width() - bord.width()) / 2);
  const int y = r.top() + std::max(0, (r.height() - t.height() - bord.height()) / 2);
  fenetre->move(x, y);
}

QString DossierDepart() {
#ifdef Q_OS_WIN
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#else
  return QString();
#endif
}

QString AvecSuffixe(const QString &chemin, const QString &suffixe) {
  return QFileInfo(chemin).suffix().isEmpty() ? chemin + QLatin1Char('.') + suffixe : chemin;
}

QString DemandeTexte(QWidget *parent, const QString &titre, const QString &libelle,
                     const QString &texte, bool *ok) {
  if (ok)
    *ok = false;
  // Sur le tas et suivie : si le parent disparaît pendant la boucle modale,
  // la boîte part avec lui.
  QPointer<QInputDialog> d = new QInputDialog(parent);
  d->setWindowTitle(titre);
  d->setLabelText(libelle);
  d->setTextValue(texte);
  d->setInputMode(QInputDialog::TextInput);
  // La barre de titre porte aussi l'icône et les boutons du système, et sa
  // police est souvent grasse : le titre compte pour un quart de plus.
  QFont gras = d->font();
  gras.setBold(true);
  const int largeur = QFontMetrics(gras).horizontalAdvance(titre) * 5 / 4 + 140;
  // La mise en page de la boîte impose sa propre taille minimale : c'est
  // l'édition qui s'élargit.
  if (auto *edition = d->findChild<QLineEdit *>())
    edition->setMinimumWidth(largeur - 2 * d->style()->pixelMetric(QStyle::PM_LayoutLeftMargin));
  const bool accepte = d->exec() == QDialog::Accepted;
  if (!d)
    return QString();
  const QString lu = d->textValue();
  delete d;
  if (ok)
    *ok = accepte;
  return accepte ? lu : QString();
}
} // namespace Fabrique

TGroupeRadio::TGroupeRadio(QWidget *parent, const char *nom, const QString &titre,
                           const QStringList &items_, Qt::Orientation sens)
    : QGroupBox(titre, parent), items(items_), groupe(new QButtonGroup(this)),
      grille(new QGridLayout(this)) {
  setObjectName(QLatin1String(nom));
  const bool enLigne = sens == Qt::Horizontal;
  for (int i = 0; i < items.size(); ++i) {
    auto *b = new QRadioButton(items[i], this);
    b->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(nom)).arg(i));
    groupe->addButton(b, i);
    grille->addWidget(b, enLigne ? 0 : i, enLigne ? i : 0);
  }
  // Sur une ligne, les boutons restent serrés à gauche.
  if (enLigne)
    grille->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0,
                    int(items.size()));
  // Un groupe n'est jamais sans choix, comme une liste qui montre son premier item.
  FixeItemIndex(0);
  // Seul le bouton qui s'allume compte : un changement, un signal.
  connect(groupe, &QButtonGroup::idToggled, this, [this](int, bool allume) {
    if (allume) {
      AjusteTabulation();
      emit Click();
    }
  });
  AjusteTabulation();
}

void TGroupeRadio::AjusteTabulation() {
  // Comme sous Windows : la tabulation entre dans le groupe par le bouton
  // choisi (un seul arrêt), les flèches changent de choix.
  QAbstractButton *choisi = groupe->checkedButton();
  if (!choisi && !groupe->buttons().isEmpty())
    choisi = groupe->buttons().constFirst();
  for (QAbstractButton *b : groupe->buttons())
    b->setFocusPolicy(b == choisi ? Qt::StrongFocus : Qt::ClickFocus);
}

void TGroupeRadio::Serre() {
  grille->setContentsMargins(4, 0, 4, 1);
  grille->setHorizontalSpacing(4);
  grille->setVerticalSpacing(0);
}

int TGroupeRadio::ItemIndex() const { return groupe->checkedId(); }

void TGroupeRadio::FixeItemIndex(int index) {
  if (QAbstractButton *b = groupe->button(index))
    b->setChecked(true);
}

QString TGroupeRadio::TexteChoisi() const {
  const int i = ItemIndex();
  return i >= 0 ? items[i] : QString();
}

QRadioButton *TGroupeRadio::Bouton(int index) const {
  return qobject_cast<QRadioButton *>(groupe->button(index));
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
  QString blancs(QLatin1Char(' '));
  while (fontMetrics().horizontalAdvance(blancs) < largeur)
    blancs += QLatin1Char(' ');
  if (title() != blancs)
    setTitle(blancs);
  QStyleOptionGroupBox opt;
  initStyleOption(&opt);
  const QRect r =
      style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, this);
  const QSize t = Coche->sizeHint();
  Coche->setGeometry(QRect(QPoint(r.left(), r.center().y() - t.height() / 2), t));
}
