/*
 * Creates and configures the basic widgets of a dialog and hands them back already parented, so
 * the parent deletes them; CentreSurEcran is meant for a window that already has its size.
 */
#include "Composants.h"

#include <QGuiApplication>
#include <QScreen>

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
  // The range goes first because setValue clamps to the current one: with a new spin box's 0 to
  // 99, a value of 502 would become 99.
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
  // Inside a dialog a push button is auto-default, so Enter in an edit could click it.
  b->setAutoDefault(false);
  return b;
}

void CentreSurEcran(QWidget *fenetre) {
  QScreen *ecran = QGuiApplication::primaryScreen();
  if (!ecran)
    return;
  const QRect r = ecran->availableGeometry();
  fenetre->move(r.center() - QPoint(fenetre->width() / 2, fenetre->height() / 2));
}
} // namespace Composants
