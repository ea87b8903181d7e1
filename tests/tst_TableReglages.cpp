#include "CHILDWIN.h"
#include "CarteReglages.h"
#include "Principa.h"
#include "USelCom.h"
#include "USelIp.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QSpinBox>
#include <QtTest>

// Une ligne de la table vaut pour la fenêtre neuve, pour la session qui ne
// dit rien et pour le dialogue qui s'ouvre : les trois disent la même valeur.
class TstTableReglages : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { DemarreApplication(); }
  void cleanupTestCase() { ArreteApplication(); }
  void defautsAccordes_data();
  void defautsAccordes();
  void clesUniques();
};

void TstTableReglages::defautsAccordes_data() {
  QTest::addColumn<int>("sorte");
  for (SorteFenetre s : ToutesLesSortes())
    QTest::newRow(qPrintable(NomSorte(s))) << int(s);
}

void TstTableReglages::defautsAccordes() {
  QFETCH(int, sorte);
  const auto s = SorteFenetre(sorte);
  const QVariantMap defauts = ReglagesParDefaut(s);
  // La session qui ne dit rien.
  QVariantMap session;
  QString erreur;
  QVERIFY(ValideReglagesJson(s, QJsonObject(), QStringLiteral("f"), session, erreur));
  // La fenêtre neuve : ses réglages communs avant tout dialogue.
  QVariantMap fenetre;
  if (s == SorteFenetre::Serie) {
    TMDIChild f(7);
    f.Timer1->stop();
    fenetre = CarteCommuns(s, f.Coeur->Reglages);
  } else {
    fenetre = CarteCommuns(s, ReglagesTerminal());
  }
  // Le dialogue neuf.
  QVariantMap dialogue;
  std::unique_ptr<QDialog> d;
  if (s == SorteFenetre::Serie) {
    auto *c = new TFenSelCom;
    d.reset(c);
    dialogue = c->Carte();
  } else {
    auto *c = new TFenSelIp;
    d.reset(c);
    c->MontreAdresse(s == SorteFenetre::ClientIp);
    dialogue = c->Carte(s);
  }
  int cases = 0;
  int champs = 0;
  for (const DefReglage &r : TableReglages(s)) {
    const QString cle = QLatin1String(r.cle);
    QCOMPARE(session.value(cle), r.defaut);
    if (MembreCommun(r))
      QVERIFY2(fenetre.value(cle) == r.defaut, qPrintable(cle));
    // Le dialogue série ne rend pas le port (il se choisit à part), ni l'un
    // ni l'autre le lien stable ; la réponse à l'expéditeur est une case de
    // la fenêtre UDP.
    if (cle != QLatin1String("IdentitePort") &&
        !(s == SorteFenetre::Serie && cle == QLatin1String("Port")) &&
        cle != QLatin1String("RepondreExpediteur"))
      QVERIFY2(dialogue.value(cle) == r.defaut, qPrintable(cle));
    // Un champ qui porte le nom du réglage a ses bornes, à l'unité près.
    if (auto *champ = d->findChild<QSpinBox *>(QStringLiteral("Sel") + cle);
        champ && r.type == TypeReglage::Entier && r.choix.isEmpty()) {
      QVERIFY2(champ->minimum() == r.min && champ->maximum() == r.max, qPrintable(cle));
      ++champs;
    }
    if (r.libelle && MembreCommun(r)) {
      auto *c = d->findChild<QCheckBox *>(QStringLiteral("Sel") + cle);
      QVERIFY2(c, qPrintable(cle));
      QCOMPARE(c->text(), QString::fromUtf8(r.libelle));
      QCOMPARE(c->isChecked(), r.defaut.toBool());
      ++cases;
    }
  }
  QCOMPARE(defauts, session);
  QVERIFY(cases > 10);
  QVERIFY(champs >= 4);
}

// Une clé ne dit qu'un réglage dans une sorte de fenêtre ; un membre n'a
// qu'une ligne.
void TstTableReglages::clesUniques() {
  for (SorteFenetre s : ToutesLesSortes()) {
    QSet<QString> cles;
    for (const DefReglage &r : TableReglages(s)) {
      QVERIFY2(!cles.contains(QLatin1String(r.cle)), r.cle);
      cles.insert(QLatin1String(r.cle));
    }
  }
  QList<MembreReglage> membres;
  for (const DefReglage &r : TousLesReglages()) {
    if (std::holds_alternative<std::monostate>(r.membre))
      continue;
    QVERIFY2(!membres.contains(r.membre), r.cle);
    membres << r.membre;
  }
}

QTEST_MAIN(TstTableReglages)
#include "tst_TableReglages.moc"
