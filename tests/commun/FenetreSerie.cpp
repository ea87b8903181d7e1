/*
 * Opens a serial window as a user would, answering its start dialogue from a timer, and wraps this
 * in an object that also holds the application and the pseudo-terminals. OuvreFenetreSerie fills
 * the shared dialogue, clicks a button, then waits for the channel to come to rest.
 * CadreAvecFenetreSerie relies on member order: the application starts first and stops last.
 */
#include "FenetreSerie.h"

#include "CHILDWIN.h"
#include "COMDRV2.h"
#include "Principa.h"
#include "USelCom.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

void ReglagesConnus(TFenSelCom &d) {
  d.SelVitesse->FixeItemIndex(6);
  d.SelLong->FixeItemIndex(3);
  d.SelParite->FixeItemIndex(0);
  d.SelStop->FixeItemIndex(0);
  d.SelFlux->FixeItemIndex(0);
  for (QSpinBox *c :
       {d.SelEntreCar, d.SelFinLigne, d.SelFinTrame, d.SelRs485Avant, d.SelRs485Apres})
    c->setValue(0);
  d.SelRs485->setChecked(false);
  d.SelSansEcho->setChecked(false);
  d.SelTimeOut->setValue(300);
  d.SelTimeOutCar->setValue(0);
  d.SelSurLong->setChecked(true);
  d.SelLongAttend->setValue(10);
  d.SelCarFin->FixeItemIndex(0);
  d.SelValCarFin->setValue(0);
  d.SelSiNonVide->setChecked(true);
  d.SelAvecChaine->setChecked(true);
  d.SelAvecHexa->setChecked(true);
  for (QCheckBox *c : {d.SelAvecDebut, d.SelAvecFin, d.SelAvecCRLF, d.SelAvecCRC16,
                       d.SelAvecFFSomme, d.SelAvecLRC8})
    c->setChecked(false);
  d.SelValDebut->setValue(2);
  d.SelValFin->setValue(3);
}

TMDIChild *OuvreFenetreSerie(const QString &port, const Reglage &regle, bool accepte,
                             const Reglage &verifie) {
  bool repondu = false;
  QTimer repondeur;
  repondeur.setInterval(5);
  QObject::connect(&repondeur, &QTimer::timeout, [&] {
    if (repondu || !FenSelCom->isVisible())
      return;
    // Set before the callbacks and the click, so that a tick arriving while they run does not
    // answer again.
    repondu = true;
    if (verifie)
      verifie(*FenSelCom);
    ReglagesConnus(*FenSelCom);
    FenSelCom->SelPort->setEditText(port);
    // Applied after the known settings and the port, so regle can override either.
    if (regle)
      regle(*FenSelCom);
    if (accepte)
      FenSelCom->BitBtn1->click();
    else
      FenSelCom->BitBtn2->click();
  });
  repondeur.start();
  const int avant = int(FenPrinc->Enfants().size());
  const int voie = FenPrinc->Ouvrir1Click();
  if (voie == 0 || FenPrinc->Enfants().size() != avant + 1)
    return nullptr;
  // QPointer turns null if the window is destroyed during the waits below, which ends the last one
  // early and makes the function return nullptr.
  QPointer<TMDIChild> f = qobject_cast<TMDIChild *>(FenPrinc->Enfants().last());
  if (!f || f->Voie != voie)
    return nullptr;
  if (!QTest::qWaitFor([&] { return repondu; }, 10000))
    return nullptr;
  (void)QTest::qWaitFor([&] { return !f || Voies[voie].Etat == int(EtatSerie::Repos); }, 10000);
  return f;
}

#ifndef Q_OS_WIN
CadreAvecFenetreSerie::Demarrage::Demarrage() {
  DemarreApplication();
  // Les ports de la machine ne sont pas sondés.
  FenSelCom->Decouverte = [] { return QList<PortDecouvert>(); };
}

CadreAvecFenetreSerie::Demarrage::~Demarrage() { ArreteApplication(); }

CadreAvecFenetreSerie::CadreAvecFenetreSerie(const Reglage &regle) {
  if (pty.ok())
    serie = OuvreFenetreSerie(pty.esclave(), regle);
}

// This body runs before the members are destroyed, so the window closes while its terminal still
// exists. serie becomes null only once the window is really deleted, and the event loop must turn
// for a deferred deletion to happen.
CadreAvecFenetreSerie::~CadreAvecFenetreSerie() {
  if (serie)
    serie->parentWidget()->close();
  (void)QTest::qWaitFor([&] { return !serie; }, 10000);
}
#endif
