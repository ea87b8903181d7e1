/*
 * Builds the bar that lists saved frames and steers a repeated send, without sending anything
 * itself: clicks, shortcuts and the checkbox end in signals. The frames live in Trames, and the
 * methods here that change the list call Reconstruit on success, so button indexes match it again;
 * code changing Trames directly must do the same. For the repeat, Repeter emits the request and
 * Actualise then brings checkbox, period and counts back to the real state. Dialogs and menus run
 * nested event loops, so their handlers test a QPointer before touching the bar again.
 */
#include "BarreEnvois.h"

#include "Boites.h"
#include "Composants.h"
#include "FichierBorne.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

namespace {
// Texte d'un bouton : '&' y annonce un raccourci, il est doublé.
QString TexteBouton(int index, const QString &nom) {
  // Index 0 with the name "A&B" gives "F1 A&&B"; index 12 has no key left and shows the name
  // alone. The name goes in by the last arg, so a "%1" inside it stays as typed.
  QString t = nom;
  t.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return index < 12 ? QStringLiteral("F%1 %2").arg(index + 1).arg(t) : t;
}

// Une bulle prend le texte pour du HTML s'il en a l'air : celui d'une trame
// (peut-être importée) est échappé, et coupé.
QString Bulle(const QString &texte) {
  // The cut comes before the escaping: done after, it could split an entity such as "&lt;" and
  // show debris. A text of 201 characters keeps 200 plus the ellipsis; one of 200 is left whole.
  constexpr int Max = 200;
  const QString t = texte.size() > Max ? texte.left(Max) + QStringLiteral("…") : texte;
  return QStringLiteral("<qt>") + t.toHtmlEscaped() + QStringLiteral("</qt>");
}
} // namespace

TBarreEnvois::TBarreEnvois(const SourceEnvois &s, QWidget *raccourcis, QWidget *parent,
                           bool deuxLignes)
    : QWidget(parent), source(s) {
  setObjectName(QStringLiteral("Envois"));
  SelRepeter = new QCheckBox(QStringLiteral("Répéter toutes les"), this);
  SelRepeter->setObjectName(QStringLiteral("SelRepeter"));
  SelPeriode = new QSpinBox(this);
  SelPeriode->setObjectName(QStringLiteral("SelPeriode"));
  // The range must precede the value: a QSpinBox starts at 0 to 99 and would clamp 500 to 99.
  SelPeriode->setRange(int(RepetitionEnvoi::PeriodeMin), int(RepetitionEnvoi::PeriodeMax));
  SelPeriode->setValue(500);
  SelPeriode->setSuffix(QStringLiteral(" ms"));
  SelPeriode->setAccelerated(true);
  // Sa largeur suit sa police : « 3600000 ms » y tient, quelle que soit la police.
  lEnvoyes = new QLabel(this);
  lEnvoyes->setObjectName(QStringLiteral("lEnvoyes"));
  lEnvoyes->setToolTip(QStringLiteral("Trames parties par l'envoi répété"));
  lManquees = new QLabel(this);
  lManquees->setObjectName(QStringLiteral("lManquees"));
  lManquees->setToolTip(
      QStringLiteral("Périodes passées sans envoi : un échange attendait encore sa fin"));
  lManquees->hide();

  btnAjoute = new QToolButton(this);
  btnAjoute->setObjectName(QStringLiteral("btnAjoute"));
  btnAjoute->setText(QStringLiteral("+"));
  btnAjoute->setToolTip(QStringLiteral("Enregistrer le texte à envoyer"));
  btnAjoute->setAutoRaise(true);
  btnTrames = new QToolButton(this);
  btnTrames->setObjectName(QStringLiteral("btnTrames"));
  btnTrames->setText(QStringLiteral("Trames"));
  btnTrames->setPopupMode(QToolButton::InstantPopup);
  btnTrames->setAutoRaise(true);
  // setMenu takes no ownership, so the button is made the menu's parent to have it freed.
  auto *menu = new QMenu(btnTrames);
  menu->addAction(QStringLiteral("Enregistrer le texte à envoyer..."), this,
                  &TBarreEnvois::DemandeAjout);
  menu->addAction(QStringLiteral("Exporter les trames..."), this, &TBarreEnvois::DemandeExport);
  menu->addAction(QStringLiteral("Importer des trames..."), this, &TBarreEnvois::DemandeImport);
  btnTrames->setMenu(menu);
  btnAutomatismes = new QToolButton(this);
  btnAutomatismes->setObjectName(QStringLiteral("btnAutomatismes"));
  btnAutomatismes->setText(QStringLiteral("Automatismes"));
  btnAutomatismes->setToolTip(
      QStringLiteral("Répondre comme l'appareil absent, dérouler une séquence vérifiée"));
  btnAutomatismes->setPopupMode(QToolButton::InstantPopup);
  btnAutomatismes->setAutoRaise(true);
  auto *automatismes = new QMenu(btnAutomatismes);
  actReponses = automatismes->addAction(QStringLiteral("Réponses automatiques..."), this,
                                        &TBarreEnvois::ReponsesDemandees);
  actSequences = automatismes->addAction(QStringLiteral("Séquences..."), this,
                                         &TBarreEnvois::SequencesDemandees);
  btnAutomatismes->setMenu(automatismes);

  // Trop de trames pour la largeur : la barre d'outils range le reste
  // derrière son bouton d'extension.
  BarreTrames = new QToolBar(this);
  BarreTrames->setObjectName(QStringLiteral("BarreTrames"));
  BarreTrames->setIconSize(QSize(1, 1));
  BarreTrames->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // With this policy a right click emits customContextMenuRequested, which MenuTrame needs, in the
  // tool bar's own coordinates.
  BarreTrames->setContextMenuPolicy(Qt::CustomContextMenu);
  // Elle prend la place qui reste, jamais plus : la fenêtre garde sa taille.
  BarreTrames->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The Ignored policy discards the size hint, so this floor is what keeps the bar from shrinking
  // to nothing.
  BarreTrames->setMinimumWidth(28);
  connect(BarreTrames, &QWidget::customContextMenuRequested, this, &TBarreEnvois::MenuTrame);

  auto *l = new QGridLayout(this);
  l->setContentsMargins(2, 0, 2, 0);
  l->setHorizontalSpacing(4);
  l->setVerticalSpacing(0);
  auto *repetition = new QHBoxLayout;
  repetition->setSpacing(4);
  repetition->addWidget(SelRepeter);
  repetition->addWidget(SelPeriode);
  repetition->addWidget(lEnvoyes);
  if (!deuxLignes)
    repetition->addWidget(lManquees);
  if (deuxLignes)
    repetition->addStretch();
  auto *trames = new QHBoxLayout;
  trames->setSpacing(2);
  trames->addWidget(btnAutomatismes);
  trames->addWidget(btnTrames);
  trames->addWidget(btnAjoute);
  trames->addWidget(BarreTrames, 1);
  // Sur deux lignes, la première n'a plus de place : sous le compte.
  if (deuxLignes)
    trames->addWidget(lManquees);
  // On one row the frames sit at (0,1) and column 1 stretches; on two rows they sit at (1,0) and
  // column 0 takes the whole width.
  l->addLayout(repetition, 0, 0);
  l->addLayout(trames, deuxLignes ? 1 : 0, deuxLignes ? 0 : 1);
  l->setColumnStretch(deuxLignes ? 0 : 1, 1);

  connect(SelRepeter, &QCheckBox::toggled, this, &TBarreEnvois::Repeter);
  connect(btnAjoute, &QToolButton::clicked, this, &TBarreEnvois::DemandeAjout);
  // A null raccourcis creates no shortcut. Each key is tied to a position, not to a frame: after a
  // move, F1 sends whatever is now first.
  for (int i = 0; raccourcis && i < 12; ++i) {
    auto *s = new QShortcut(QKeySequence(Qt::Key_F1 + i), raccourcis);
    s->setContext(Qt::WidgetWithChildrenShortcut);
    connect(s, &QShortcut::activated, this, [this, i] { EnvoieTrame(i); });
  }
  lEnvoyes->setText(QStringLiteral("0 envoyée(s)"));
}

int TBarreEnvois::Periode() const { return SelPeriode->value(); }

void TBarreEnvois::PosePeriode(int ms) { SelPeriode->setValue(ms); }

// Both remembered counts get a value no real count reaches, and this comes before the emit: a
// directly connected slot may call Actualise inside it, and labels would stay stale if the count
// looked unchanged.
void TBarreEnvois::Repeter(bool oui) {
  // La fenêtre répond par Actualise : le compte est alors refait.
  envoyesAffiches = manqueesAffichees = ~quint64(0);
  emit RepetitionDemandee(oui, SelPeriode->value());
}

void TBarreEnvois::Actualise(const RepetitionEnvoi &r) {
  if (SelRepeter->isChecked() != r.Actif()) {
    // Without the blocker, setChecked would emit toggled, and Repeter would send the window a
    // second request for a state it already has.
    const QSignalBlocker b(SelRepeter);
    SelRepeter->setChecked(r.Actif());
  }
  SelPeriode->setEnabled(!r.Actif());
  // The label is rewritten only when the count moves, which spares needless repaints on calls
  // where nothing changed.
  if (r.Envoyes() != envoyesAffiches) {
    envoyesAffiches = r.Envoyes();
    lEnvoyes->setText(QStringLiteral("%1 envoyée(s)").arg(r.Envoyes()));
  }
  if (r.Manquees() != manqueesAffichees) {
    manqueesAffichees = r.Manquees();
    lManquees->setText(QStringLiteral("%1 manquée(s)").arg(r.Manquees()));
    lManquees->setVisible(r.Manquees() > 0);
  }
}

void TBarreEnvois::Reconstruit() {
  BarreTrames->clear();
  // Everything is rebuilt rather than patched, because removing or moving one frame shifts the
  // indexes its neighbours hold.
  const QList<TrameEnregistree> &t = Trames.Trames();
  for (int i = 0; i < t.size(); ++i) {
    QAction *a = BarreTrames->addAction(TexteBouton(i, t[i].nom));
    a->setToolTip(Bulle(t[i].texte));
    a->setData(i);
    connect(a, &QAction::triggered, this, [this, i] { EnvoieTrame(i); });
  }
}

void TBarreEnvois::EnvoieTrame(int index) {
  // Shortcuts exist for all twelve keys whatever the list holds: with three frames, F5 asks for
  // index 4 and nothing happens.
  if (index < 0 || index >= Trames.Nombre())
    return;
  // L'envoi peut montrer une boîte et la fenêtre, nous avec, disparaître :
  // plus rien ici ensuite.
  emit EnvoiDemande(Trames.Trames()[index].texte);
}

bool TBarreEnvois::AjouteTrame(const QString &nom) {
  QString erreur;
  // The text is read from the window now, once the name has been given, not when the dialog
  // opened.
  if (!Trames.Ajoute(nom, source.TexteEnvoi(), &erreur)) {
    ErreurApplication(QStringLiteral("La trame n'est pas enregistrée : ") + erreur);
    return false;
  }
  Reconstruit();
  return true;
}

bool TBarreEnvois::Renomme(int index, const QString &nom) {
  QString erreur;
  if (!Trames.Renomme(index, nom, &erreur)) {
    ErreurApplication(QStringLiteral("La trame n'est pas renommée : ") + erreur);
    return false;
  }
  Reconstruit();
  return true;
}

bool TBarreEnvois::Supprime(int index) {
  // A refusal here is silent, as in Deplace, and the buttons are left as they were.
  if (!Trames.Supprime(index))
    return false;
  Reconstruit();
  return true;
}

bool TBarreEnvois::Deplace(int de, int vers) {
  if (!Trames.Deplace(de, vers))
    return false;
  Reconstruit();
  return true;
}

bool TBarreEnvois::Exporte(const QString &chemin) {
  QString erreur;
  if (!EcritFichierTrames(chemin, Trames.Trames(), erreur)) {
    ErreurApplication(QStringLiteral("Les trames ne sont pas exportées : ") + erreur);
    return false;
  }
  return true;
}

bool TBarreEnvois::Importe(const QString &chemin) {
  QByteArray octets;
  QString erreur;
  // Tout ou rien : une ligne refusée n'en laisse entrer aucune.
  if (LitFichierBorne(chemin, TailleMaxFichier, octets, erreur) && Trames.Importe(octets, erreur)) {
    Reconstruit();
    return true;
  }
  // The file is read first and the list is touched only if that succeeded, so erreur comes from
  // whichever step failed. It is appended, not passed to arg, so a path containing "%1" cannot
  // swallow it.
  ErreurApplication(QStringLiteral("Les trames de « %1 » ne sont pas importées : ").arg(chemin) +
                    erreur);
  return false;
}

void TBarreEnvois::MenuTrame(const QPoint &ou) {
  QAction *a = BarreTrames->actionAt(ou);
  if (!a)
    return;
  // The index is copied before the menu opens, so the action is not needed afterwards, even if the
  // buttons are rebuilt meanwhile.
  const int i = a->data().toInt();
  // No parent is given: the menu is on the stack, and a bar destroyed while it is open would
  // otherwise delete it too.
  QMenu menu;
  QAction *renommer = menu.addAction(QStringLiteral("Renommer..."));
  QAction *gauche = menu.addAction(QStringLiteral("Vers la gauche"));
  QAction *droite = menu.addAction(QStringLiteral("Vers la droite"));
  QAction *supprimer = menu.addAction(QStringLiteral("Supprimer"));
  gauche->setEnabled(i > 0);
  // With three frames, i = 2 gives 3 < 3, so the last one cannot go right.
  droite->setEnabled(i + 1 < Trames.Nombre());
  QPointer<TBarreEnvois> moi(this);
  QAction *choix = menu.exec(BarreTrames->mapToGlobal(ou));
  // A menu closed without a choice returns null; moi is tested first because the bar may be gone.
  if (!moi || !choix)
    return;
  if (choix == renommer) {
    bool ok = false;
    // value(i) yields an empty name if the list has shrunk since, where an index operator would
    // read out of bounds. This dialog is a second event loop, hence the new test of moi.
    const QString nom =
        Fabrique::DemandeTexte(this, QStringLiteral("Renommer la trame"), QStringLiteral("Nom :"),
                               Trames.Trames().value(i).nom, &ok);
    if (moi && ok)
      Renomme(i, nom);
  } else if (choix == gauche) {
    Deplace(i, i - 1);
  } else if (choix == droite) {
    Deplace(i, i + 1);
  } else if (choix == supprimer) {
    Supprime(i);
  }
}

void TBarreEnvois::DemandeAjout() {
  bool ok = false;
  QPointer<TBarreEnvois> moi(this);
  // The suggested name counts from the list: three frames give "Trame 4".
  const QString nom =
      Fabrique::DemandeTexte(this, QStringLiteral("Enregistrer la trame"), QStringLiteral("Nom :"),
                             QStringLiteral("Trame %1").arg(Trames.Nombre() + 1), &ok);
  if (moi && ok)
    AjouteTrame(nom);
}

void TBarreEnvois::DemandeExport() {
  QPointer<TBarreEnvois> moi(this);
  const QString chemin =
      QFileDialog::getSaveFileName(this, QStringLiteral("Exporter les trames"),
                                   Fabrique::DossierDepart(), QStringLiteral("Trames (*.json)"));
  // A cancelled dialog returns an empty path, and nothing is written.
  if (moi && !chemin.isEmpty())
    Exporte(chemin);
}

void TBarreEnvois::DemandeImport() {
  QPointer<TBarreEnvois> moi(this);
  const QString chemin = QFileDialog::getOpenFileName(this, QStringLiteral("Importer des trames"),
                                                      Fabrique::DossierDepart(),
                                                      QStringLiteral("Trames (*.json);;Tous (*)"));
  if (moi && !chemin.isEmpty())
    Importe(chemin);
}
