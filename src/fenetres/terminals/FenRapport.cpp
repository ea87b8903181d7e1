#include "FenRapport.h"

#include "Boites.h"
#include "Composants.h"
#include "FichierSur.h"
#include "Lecteur.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
QString Sorte(SorteEtape s) {
  switch (s) {
  case SorteEtape::Envoi:
    return QStringLiteral("Envoi");
  case SorteEtape::Attente:
    return QStringLiteral("Attente");
  case SorteEtape::Pause:
    return QStringLiteral("Pause");
  case SorteEtape::Repete:
    return QStringLiteral("Répétition");
  case SorteEtape::FinRepete:
    return QStringLiteral("Fin de répétition");
  }
  return {};
}

// Ce qui est venu (une attente) ou pourquoi l'envoi n'est pas parti.
QString Detail(const LigneRapport &l) {
  if (!l.raison.isEmpty())
    return l.raison;
  if (l.sorte != SorteEtape::Attente)
    return {};
  if (l.tailleRecue < 0)
    return QStringLiteral("rien reçu");
  QString t = HexaEspaces(l.recu);
  if (l.tailleRecue > l.recu.size())
    t += QStringLiteral(" … (%1 octets)").arg(l.tailleRecue);
  return t;
}

QTableWidgetItem *Case(const QString &texte, bool nombre = false) {
  auto *i = new QTableWidgetItem(texte);
  i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  if (nombre)
    i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return i;
}
} // namespace

TFenRapport::TFenRapport(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FenRapport"));
  setWindowTitle(QStringLiteral("Rapport de la séquence"));
  lIssue = Fabrique::Valeur(this, "lIssue", QString());
  QFont gras = lIssue->font();
  gras.setBold(true);
  lIssue->setFont(gras);
  lResume = Fabrique::Valeur(this, "lResume", QString());
  lResume->setWordWrap(true);
  lEchec = Fabrique::Alerte(this, "lEchec");
  Table = new QTableWidget(0, 7, this);
  Table->setObjectName(QStringLiteral("Table"));
  Table->setHorizontalHeaderLabels({QStringLiteral("N°"), QStringLiteral("Étape"),
                                    QStringLiteral("Passage"), QStringLiteral("Sorte"),
                                    QStringLiteral("Résultat"), QStringLiteral("Temps (ms)"),
                                    QStringLiteral("Attendu, puis reçu ou raison")});
  Table->verticalHeader()->hide();
  // une ligne par étape, serrée : on en lit beaucoup d'un coup d'œil
  Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->horizontalHeader()->setStretchLastSection(true);
  lOmises = Fabrique::Valeur(this, "lOmises", QString());
  btnEnregistrer =
      Fabrique::Bouton(this, "btnEnregistrer", QStringLiteral("Enregistrer le rapport..."));
  btnFermer = Fabrique::Bouton(this, "btnFermer", QStringLiteral("Fermer"));
  auto *bas = new QHBoxLayout;
  bas->addWidget(btnEnregistrer);
  bas->addStretch();
  bas->addWidget(btnFermer);
  auto *l = new QVBoxLayout(this);
  l->addWidget(lIssue);
  l->addWidget(lResume);
  l->addWidget(lEchec);
  l->addWidget(Table, 1);
  l->addWidget(lOmises);
  l->addLayout(bas);
  connect(btnEnregistrer, &QPushButton::clicked, this, &TFenRapport::DemandeEnregistrement);
  connect(btnFermer, &QPushButton::clicked, this, &QDialog::close);
  resize(700, 420);
}

void TFenRapport::Montre(const RapportSequence &r) {
  rapport = r;
  // Le texte du rapport, tel qu'il s'enregistre : l'issue, les comptes et les
  // temps, puis le premier échec (ou son absence) en dernière ligne.
  QStringList lignes = r.Texte().trimmed().split(QLatin1Char('\n'));
  lIssue->setText(lignes.value(0));
  const QString echec = lignes.size() > 1 ? lignes.takeLast() : QString();
  lignes.removeFirst();
  lResume->setText(lignes.join(QLatin1Char('\n')));
  lEchec->setText(echec);
  QPalette p = lEchec->palette();
  p.setColor(QPalette::WindowText, r.premierEchec ? QColor(0xC0, 0, 0) : QColor(0, 0x80, 0));
  lEchec->setPalette(p);

  Table->setRowCount(int(r.lignes.size()));
  for (int i = 0; i < r.lignes.size(); ++i) {
    const LigneRapport &x = r.lignes[i];
    Table->setItem(i, 0, Case(QString::number(x.rang), true));
    Table->setItem(i, 1, Case(QString::number(x.etape), true));
    Table->setItem(i, 2, Case(QString::number(x.passage), true));
    Table->setItem(i, 3, Case(Sorte(x.sorte)));
    QTableWidgetItem *resultat =
        Case(x.reussie ? QStringLiteral("réussie") : QStringLiteral("échouée"));
    if (!x.reussie)
      resultat->setForeground(QColor(0xC0, 0, 0));
    Table->setItem(i, 4, resultat);
    Table->setItem(
        i, 5, Case(x.tempsUs < 0 ? QString() : QString::number(x.tempsUs / 1000.0, 'f', 1), true));
    QString attendu = x.attendu.isEmpty() ? QString() : TexteLisible(x.attendu);
    const QString detail = Detail(x);
    if (!attendu.isEmpty() && !detail.isEmpty())
      attendu += QStringLiteral(" ; ");
    Table->setItem(i, 6, Case(attendu + detail));
  }
  Table->resizeColumnsToContents();
  lOmises->setText(r.lignesOmises > 0
                       ? QStringLiteral("%1 étapes de plus, non détaillées").arg(r.lignesOmises)
                       : QString());
  lOmises->setVisible(r.lignesOmises > 0);
  // La première ligne échouée sous les yeux.
  for (int i = 0; i < r.lignes.size(); ++i)
    if (!r.lignes[i].reussie) {
      Table->scrollToItem(Table->item(i, 0));
      break;
    }
}

bool TFenRapport::Enregistre(const QString &chemin, bool csv) {
  QString erreur;
  if (EcritFichierSur(chemin, csv ? rapport.Csv() : rapport.Texte().toUtf8(), erreur))
    return true;
  ErreurApplication(QStringLiteral("Impossible d'enregistrer le rapport dans « %1 » : %2")
                        .arg(QDir::toNativeSeparators(chemin), erreur));
  return false;
}

void TFenRapport::DemandeEnregistrement() {
  QPointer<TFenRapport> moi(this);
  QString filtre;
  const QString chemin = QFileDialog::getSaveFileName(
      this, QStringLiteral("Enregistrer le rapport"), Fabrique::DossierDepart(),
      QStringLiteral("Texte (*.txt);;CSV, pour un tableur (*.csv)"), &filtre);
  if (!moi || chemin.isEmpty())
    return;
  const bool csv = filtre.startsWith(QLatin1String("CSV")) ||
                   chemin.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
  Enregistre(Fabrique::AvecSuffixe(chemin, csv ? QStringLiteral("csv") : QStringLiteral("txt")),
             csv);
}
