/*
 * Tests the dialog TFenSelCom that sets up a serial channel: its default state, its port list, and
 * the transfer of its settings. AppliqueReglages takes the controls to Voies and to the window's
 * own Coeur->Reglages, and ChargeReglages brings them back. Tests of the dialog alone build a
 * fresh one, while the transfer tests share the global FenSelCom, which exists from initTestCase
 * to cleanupTestCase. Each of these must therefore put the dialog back to its defaults, delete its
 * window and reset its channel with RazVoie. Ports come from a replaced Decouverte, from
 * pseudo-terminals or from a test platform, so no adapter has to be plugged in.
 */
#include "CHILDWIN.h"
#include "COMDRV2.h"
#include "Enregistreur.h"
#include "PairePty.h"
#include "PortSerieTest.h"
#include "Principa.h"
#include "USelCom.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <climits>

namespace {
// Copies the entries in the order shown, so that a whole list can be compared at once, order
// included.
QStringList Elements(const QComboBox *liste) {
  QStringList l;
  for (int i = 0; i < liste->count(); ++i)
    l.append(liste->itemText(i));
  return l;
}
} // namespace

class TstUSelCom : public QObject {
  Q_OBJECT
private slots:
  // Qt Test calls this slot before the first test and cleanupTestCase after the last one, by their
  // reserved names.
  void initTestCase();
  void cleanupTestCase();
  void controlesParDefaut();
  void champsNumeriques_data();
  void champsNumeriques();
  void listeDesPorts();
  void portOuvertAffiche();
  void listeRelevee();
  void listeSansOuvrir();
  void portChoisi();
  void transferts();
  void chargeGardeLesValeursInconnues();
  void carFin_data();
  void carFin();

private:
  // Fenêtre sans automate : seuls ses transferts servent ici.
  TMDIChild *fenetre(int voie);
};

void TstUSelCom::initTestCase() {
  DemarreApplication();
  // The transfer tests dereference FenSelCom without checking it. A failure here makes Qt Test
  // skip them all.
  QVERIFY(FenSelCom);
  QVERIFY(FenSelCom->parent() == FenPrinc);
  QVERIFY(!FenSelCom->isVisible());
}

void TstUSelCom::cleanupTestCase() { ArreteApplication(); }

// The caller owns the window: it has no parent here and must be deleted at the end of the test.
TMDIChild *TstUSelCom::fenetre(int voie) {
  auto *f = new TMDIChild(voie);
  // A QTimer fires only from the event loop, so stopping it right after construction leaves no
  // room for a tick.
  f->Timer1->stop();
  return f;
}

void TstUSelCom::controlesParDefaut() {
  // Un dialogue neuf : celui du démarrage n'a pas encore servi.
  TFenSelCom d;
  QCOMPARE(d.windowTitle(), QStringLiteral("Sélection des paramètres d'une voie"));
  // La taille de conception au moins, plus si les textes le demandent.
  QCOMPARE(d.size().expandedTo(QSize(611, 263)), d.size());
  // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
  QCOMPARE(d.minimumSize(), d.maximumSize());
  QCOMPARE(d.Label1->text(), QStringLiteral("Nom du port Windows à ouvrir :"));
  QCOMPARE(d.SelPort->currentIndex(), -1);

  struct Groupe {
    TGroupeRadio *g;
    QString titre;
    QStringList items;
    int choix;
  };
  // The last value of each entry is the index of the default choice: 6 in the speeds is 9600. The
  // speeds are not in rising order, 230400 coming after 256000, so an index must be counted in
  // this list.
  const QList<Groupe> groupes = {
      {d.SelVitesse, "Vitesse",
       QStringLiteral("110 300 600 1200 2400 4800 9600 14400 19200 38400 56000 57600 115200 "
                      "128000 256000 230400 460800 921600 Autre")
           .split(' '),
       6},
      {d.SelLong, "Longueur", {"5 bits", "6 bits", "7 bits", "8 bits"}, 3},
      {d.SelParite, "Parité", {"Sans", "Impaire", "Paire", "Marque", "Espace"}, 0},
      {d.SelStop, "Arrêt", {"1 stop", "1,5 stop", "2 stops"}, 0},
      {d.SelFlux, "Contrôle de flux", {"Aucun", "RTS/CTS", "XON/XOFF", "DTR/DSR"}, 0},
      {d.SelCarFin, "Caractère :", {"CR", "LF", "Autre :"}, 0},
  };
  for (const Groupe &g : groupes) {
    QCOMPARE(g.g->title(), g.titre);
    QCOMPARE(g.g->Items(), g.items);
    QCOMPARE(g.g->ItemIndex(), g.choix);
    for (int i = 0; i < g.items.size(); ++i)
      QCOMPARE(g.g->Bouton(i)->text(), g.items[i]);
  }
  QCOMPARE(d.GroupeTimeOuts->title(), QStringLiteral("Time outs"));
  QCOMPARE(d.GroupeCapture->title(), QStringLiteral("Mode de capture"));
  QCOMPARE(d.GroupeEcriture->title(), QStringLiteral("Ecriture"));

  struct Champ {
    QSpinBox *s;
    int valeur, min, max;
  };
  // The two time outs accept any int, negative ones included. The other fields hold a byte value,
  // and SelLongAttend starts at 1 because a capture length of 0 is not accepted.
  const QList<Champ> champs = {
      {d.SelTimeOut, 1000, INT_MIN, INT_MAX},
      {d.SelTimeOutCar, 0, INT_MIN, INT_MAX},
      {d.SelLongAttend, 10, 1, 255},
      {d.SelValCarFin, 0, 0, 255},
      {d.SelValDebut, 2, 0, 255},
      {d.SelValFin, 3, 0, 255},
  };
  for (const Champ &c : champs) {
    QCOMPARE(c.s->value(), c.valeur);
    QCOMPARE(c.s->minimum(), c.min);
    QCOMPARE(c.s->maximum(), c.max);
  }

  QCOMPARE(d.SelSurLong->text(), QStringLiteral("Sur longueur :"));
  QCOMPARE(d.SelSurCar->text(), QStringLiteral("Sur caractère de stop :"));
  QVERIFY(d.SelSurLong->isChecked());
  QVERIFY(!d.SelSurCar->isChecked());

  struct Case {
    QCheckBox *c;
    QString texte;
    bool cochee;
    QGroupBox *groupe;
  };
  const QList<Case> cases = {
      {d.SelSiNonVide, "Ne commencer une réception que si buffer non vide", true, d.GroupeCapture},
      {d.SelAvecChaine, "Avec affichage chaine", true, d.GroupeCapture},
      {d.SelAvecHexa, "Avec affichage hexadécimal", true, d.GroupeCapture},
      {d.SelAvecDebut, "Envoyer caractère de début", false, d.GroupeEcriture},
      {d.SelAvecFin, "Envoyer caractère de fin", false, d.GroupeEcriture},
      {d.SelAvecCRLF, "Envoyer CR LF en fin", false, d.GroupeEcriture},
      {d.SelAvecCRC16, "Envoyer CRC16 en fin", false, d.GroupeEcriture},
      {d.SelAvecFFSomme, "Envoyer $FF - Somme() en fin", false, d.GroupeEcriture},
      {d.SelAvecLRC8, "Envoyer LRC8 ASCII en fin", false, d.GroupeEcriture},
  };
  for (const Case &c : cases) {
    QCOMPARE(c.c->text(), c.texte);
    QCOMPARE(c.c->isChecked(), c.cochee);
    // The parent matters as well as the text: it shows in which group the box really sits.
    QCOMPARE(c.c->parentWidget(), c.groupe);
  }
  QCOMPARE(d.BitBtn1->text(), QStringLiteral("OK"));
  QCOMPARE(d.BitBtn2->text(), QStringLiteral("Annuler"));
  QVERIFY(!d.BitBtn1->icon().isNull());

  // Les boutons ferment avec leur résultat.
  QTimer::singleShot(0, &d, [&] { d.BitBtn2->click(); });
  QCOMPARE(d.exec(), int(QDialog::Rejected));
  // The click is queued before exec, which blocks until the dialog closes; it then runs inside the
  // dialog's own event loop.
  QTimer::singleShot(0, &d, [&] { d.BitBtn1->click(); });
  QCOMPARE(d.exec(), int(QDialog::Accepted));

  // Chaque contrôle se trouve par son nom.
  for (const char *nom :
       {"SelPort",       "lSelPort",     "SelVitesse",     "SelLong",      "SelParite",
        "SelStop",       "SelTimeOut",   "SelTimeOutCar",  "SelSurLong",   "SelSurCar",
        "SelLongAttend", "SelCarFin",    "SelValCarFin",   "SelSiNonVide", "SelAvecChaine",
        "SelAvecHexa",   "SelAvecDebut", "SelValDebut",    "SelAvecFin",   "SelValFin",
        "SelAvecCRLF",   "SelAvecCRC16", "SelAvecFFSomme", "SelAvecLRC8",  "BitBtn1",
        "BitBtn2",       "Label1"})
    QVERIFY2(d.findChild<QWidget *>(QLatin1String(nom)), nom);
}

// Covers texts a user can leave behind that are not numbers. An empty field without bounds reads
// as 0, while one limited to 1 to 255 reads as 1, its lowest value.
void TstUSelCom::champsNumeriques_data() {
  QTest::addColumn<QString>("champ");
  QTest::addColumn<QString>("texte");
  QTest::addColumn<int>("valeur");
  QTest::newRow("sans bornes, vide") << "SelTimeOut"
                                     << "" << 0;
  QTest::newRow("sans bornes, signe seul") << "SelTimeOutCar"
                                           << "-" << 0;
  QTest::newRow("sans bornes, négatif") << "SelTimeOut"
                                        << "-250" << -250;
  QTest::newRow("sans bornes, grand") << "SelTimeOut"
                                      << "3600000" << 3600000;
  QTest::newRow("bornes, vide") << "SelLongAttend"
                                << "" << 1;
  QTest::newRow("bornes, valeur") << "SelLongAttend"
                                  << "255" << 255;
  QTest::newRow("0 à 255, vide") << "SelValCarFin"
                                 << "" << 0;
}

void TstUSelCom::champsNumeriques() {
  QFETCH(QString, champ);
  QFETCH(QString, texte);
  QFETCH(int, valeur);
  TFenSelCom d;
  auto *s = d.findChild<QSpinBox *>(champ);
  QVERIFY(s);
  // The text goes into the inner QLineEdit because setValue could not produce an empty field or a
  // lone minus sign.
  s->findChild<QLineEdit *>()->setText(texte);
  QCOMPARE(TFenSelCom::Nombre(s), valeur);
}

void TstUSelCom::listeDesPorts() {
  EnregistreurBoites boites;
  // Pseudo-terminals give two port names that really exist on the system, one to be held open and
  // one left free.
  PairePty libre, occupe;
  QVERIFY(libre.ok() && occupe.ok());
  // Un port tenu par une voie ouverte est occupé.
  FixeNomPort(5, occupe.esclave());
  // Channel 5 needs its port name before it can open; from here until FermeVoie, that port is in
  // use.
  QVERIFY(OuvreVoie(5));

  TFenSelCom d;
  // Supplies an occupied port, one that does not exist and a free one. The absent one must not
  // reach the list, and only the free one has the description, maker and USB identifiers that its
  // tooltip shows.
  d.Decouverte = [&] {
    QList<PortDecouvert> l;
    l.append({occupe.esclave(), {}, {}, false, 0, 0});
    l.append({QStringLiteral("/dev/ttyMarvestoAbsent7"), {}, {}, false, 0, 0});
    l.append({libre.esclave(), QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"), true,
              0x0403, 0x6001});
    return l;
  };
  d.SelPort->addItem(QStringLiteral("reste d'un usage précédent"));
  // An entry left selected from earlier use must vanish when FormShow fills the list again.
  d.SelPort->setCurrentIndex(0);
  d.PortOuvert.clear();
  d.FormShow();

  QStringList attendus = {libre.esclave(), occupe.esclave() + QStringLiteral(" (Occupé)")};
  // Rangés par nom, les numéros dans l'ordre des nombres.
  QCollator ordre;
  // Numeric mode puts /dev/pts/9 before /dev/pts/10, where plain text order would do the opposite.
  // The names vary from run to run, so the expected order has to be computed.
  ordre.setNumericMode(true);
  std::sort(attendus.begin(), attendus.end(),
            [&](const QString &a, const QString &b) { return ordre.compare(a, b) < 0; });
  QStringList vus;
  for (int i = 0; i < d.SelPort->count(); ++i)
    vus.append(d.SelPort->itemText(i));
  QCOMPARE(vus, attendus);
  // Filling the list must choose nothing: no port is picked on the user's behalf.
  QCOMPARE(d.SelPort->currentIndex(), -1);
  QVERIFY(d.SelPort->currentText().isEmpty());
  QVERIFY(!d.SelPort->isHidden());
  QVERIFY(d.lSelPort->isHidden());
  const int iLibre = d.SelPort->findText(libre.esclave());
  // The identifiers are written as four hexadecimal digits each, leading zero kept: 0x0403 gives
  // 0403.
  QCOMPARE(d.SelPort->itemData(iLibre, Qt::ToolTipRole).toString(),
           QStringLiteral("FT232R USB UART\nFTDI\nUSB 0403:6001"));
  QVERIFY(boites.boites.isEmpty()); // sonder ne montre rien

  // Le port occupé choisi donne son nom nu.
  d.SelPort->setCurrentIndex(d.SelPort->findText(occupe.esclave(), Qt::MatchStartsWith));
  QCOMPARE(d.PortChoisi(), occupe.esclave());
  // Frees the port only once the occupied entry has been checked.
  FermeVoie(5);

  // Sans port, la liste est vide.
  d.Decouverte = [] { return QList<PortDecouvert>(); };
  d.FormShow();
  QCOMPARE(d.SelPort->count(), 0);
  QCOMPARE(d.PortChoisi(), QString());
}

void TstUSelCom::listeRelevee() {
  // Dialogue ouvert : un adaptateur branché puis retiré apparaît puis
  // disparaît de la liste, sans que le choix de l'utilisateur change.
  PairePty a, b;
  QList<PortDecouvert> ports{{a.esclave(), {}, {}, false, 0, 0}};
  TFenSelCom d;
  // The lambda returns the local list as it stands at each call, so changing ports below acts as
  // plugging in or removing an adapter.
  d.Decouverte = [&] { return ports; };
  d.PortOuvert.clear();
  d.show();
  // Reads the list afresh at each call, which QTRY_COMPARE needs: it evaluates the expression
  // again until it matches or the time runs out.
  const auto items = [&] { return Elements(d.SelPort); };
  QCOMPARE(items(), QStringList{a.esclave()});
  // Releve runs while the dialog is shown and must stop once it is hidden, as checked at the end.
  QVERIFY(d.Releve->isActive());
  d.SelPort->setCurrentIndex(0);

  ports.append({b.esclave(), {}, {}, false, 0, 0});
  QTRY_COMPARE_WITH_TIMEOUT(items().size(), 2, 3000);
  // The choice is kept by name: the list has been filled again, yet the same port stays current.
  QCOMPARE(d.SelPort->currentText(), a.esclave());

  // Un nom tapé reste tel quel quand la liste change.
  d.SelPort->setEditText(QStringLiteral("/dev/serial/by-id/usb-tape"));
  // Removes the port chosen earlier, but the typed name has replaced it by now and must survive
  // its departure.
  ports.removeFirst();
  QTRY_COMPARE_WITH_TIMEOUT(items(), QStringList{b.esclave()}, 3000);
  QCOMPARE(d.PortChoisi(), QStringLiteral("/dev/serial/by-id/usb-tape"));

  d.hide();
  QVERIFY(!d.Releve->isActive());
}

void TstUSelCom::listeSansOuvrir() {
  // Ouvrir un port lève DTR, et bien des cartes redémarrent : montrer la
  // liste et la relever quand les ports changent n'en ouvre aucun.
  PlateformeEssai essai;
  essai.Ajoute(QStringLiteral("/dev/ttyEssai1"));
  essai.Ajoute(QStringLiteral("/dev/ttyEssai2"), EtatPort::Occupe);
  // Keeps the platform in place before the test, to be put back at the end. Decouverte is not
  // replaced here, so the list comes from the installed platform.
  PlateformeSerie *avant = InstallePlateforme(&essai);
  {
    TFenSelCom d;
    d.PortOuvert.clear();
    d.show();
    const auto items = [&] { return Elements(d.SelPort); };
    QCOMPARE(items(), (QStringList{QStringLiteral("/dev/ttyEssai1"),
                                   QStringLiteral("/dev/ttyEssai2 (Occupé)")}));
    // Added while the dialog is open, so the list is refreshed as well as filled once before the
    // counters are checked.
    essai.Ajoute(QStringLiteral("/dev/ttyEssai3"));
    QTRY_COMPARE_WITH_TIMEOUT(items().size(), 3, 3000);
    d.hide();
  }
  // The inner block has already destroyed the dialog, so nothing in it can still use the test
  // platform when the former one returns.
  InstallePlateforme(avant);
  QCOMPARE(essai.Ouvertures, 0);
  QVERIFY(essai.Appels.isEmpty());
}

void TstUSelCom::portOuvertAffiche() {
  TFenSelCom d;
  d.PortOuvert = QStringLiteral("/dev/ttyUSB3");
  d.FormShow();
  QCOMPARE(d.lSelPort->text(), QStringLiteral("/dev/ttyUSB3"));
  // The dialog itself is never shown here, so isVisible would be false for both controls. isHidden
  // tells which of them was hidden on purpose.
  QVERIFY(d.SelPort->isHidden());
  QVERIFY(!d.lSelPort->isHidden());
  // Au retour de la liste, le libellé repart.
  d.PortOuvert.clear();
  d.Decouverte = [] { return QList<PortDecouvert>(); };
  d.FormShow();
  QVERIFY(!d.SelPort->isHidden());
  QVERIFY(d.lSelPort->isHidden());
}

void TstUSelCom::portChoisi() {
  PairePty pty;
  QVERIFY(pty.ok());
  QTemporaryDir dir;
  // Un lien au nom long, comme ceux de /dev/serial/by-id.
  const QString lien =
      dir.filePath("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0-un-nom-tres-long");
  QVERIFY(QFile::link(pty.esclave(), lien));
  // Makes sure the name really is longer than 39 characters, so that a cut at that length would
  // show in the comparisons below.
  QVERIFY(lien.size() > 39);

  // Le nom choisi reste tel quel, lien compris : c'est lui qui retrouve
  // l'adaptateur, le chemin où il mène peut échoir à un autre.
  TFenSelCom d;
  d.SelPort->setEditText(lien);
  QCOMPARE(d.PortChoisi(), lien);
  // The mark added to occupied ports is removed even from typed text, leaving the name alone.
  d.SelPort->setEditText(lien + " (Occupé)");
  QCOMPARE(d.PortChoisi(), lien);
  // Un chemin qui n'existe pas reste tel quel : l'ouverture dira pourquoi.
  d.SelPort->setEditText(QStringLiteral("/dev/ttyMarvestoAbsent7"));
  QCOMPARE(d.PortChoisi(), QStringLiteral("/dev/ttyMarvestoAbsent7"));
  d.SelPort->setEditText(QString());
  QCOMPARE(d.PortChoisi(), QString());
}

void TstUSelCom::transferts() {
  // Dialogue -> voie et fenêtre, puis retour : chaque réglage fait l'aller
  // et le retour, et le nom du port passe dans PortOuvert.
  TFenSelCom &d = *FenSelCom;
  TMDIChild *f = fenetre(3);
  d.SelVitesse->FixeItemIndex(12); // 115200
  d.SelLong->FixeItemIndex(2);     // 7 bits
  d.SelParite->FixeItemIndex(2);
  d.SelStop->FixeItemIndex(2); // 2 stops
  d.SelFlux->FixeItemIndex(2); // XON/XOFF
  // The three delays differ, so two of them swapped on the way would show in the CadencePort
  // comparison.
  d.SelEntreCar->setValue(5);
  d.SelFinLigne->setValue(20);
  d.SelFinTrame->setValue(30);
  d.SelRs485->setChecked(true);
  d.SelRs485Avant->setValue(2);
  d.SelRs485Apres->setValue(3);
  d.SelSansEcho->setChecked(true);
  d.SelTimeOut->setValue(250);
  d.SelTimeOutCar->setValue(20);
  d.SelCarFin->FixeItemIndex(1);
  d.SelSurCar->setChecked(true);
  d.SelLongAttend->setValue(25);
  d.SelSiNonVide->setChecked(false);
  d.SelAvecChaine->setChecked(false);
  d.SelAvecHexa->setChecked(true);
  d.SelAvecDebut->setChecked(true);
  d.SelValDebut->setValue(0x55);
  d.SelAvecFin->setChecked(true);
  d.SelValFin->setValue(0xAA);
  d.SelAvecCRLF->setChecked(true);
  d.SelAvecCRC16->setChecked(true);
  d.SelAvecFFSomme->setChecked(false);
  d.SelAvecLRC8->setChecked(true);
  // Reads every control set above. The line settings go to Voies[3], the capture and writing
  // options to the window's Coeur->Reglages.
  f->AppliqueReglages();

  const TVoie &v = Voies[3];
  QCOMPARE(v.Vitesse, 115200);
  QCOMPARE(v.Longueur, 7);
  QCOMPARE(v.Parite, 2);
  QCOMPARE(v.Stop, 2);
  QCOMPARE(FluxVoie(v), ControleFlux::XonXoff);
  QCOMPARE(CadenceVoie(v), (CadencePort{5, 20, 30}));
  QCOMPARE(Rs485Voie(v), (ReglageRs485{true, 2, 3, true}));
  QCOMPARE(v.TimeOut, 250);
  QCOMPARE(v.TimeOutCar, 20);
  // Choice 1 is LF, stored as its character code 10 and not as the index.
  QCOMPARE(int(v.CarFin), 10);
  const ReglagesTerminal &r = f->Coeur->Reglages;
  const Trailers &t = r.Ecriture;
  QVERIFY(r.SurCar);
  QCOMPARE(r.LongAttend, 25);
  QVERIFY(!r.SiNonVide);
  QVERIFY(!r.AvecChaine);
  QVERIFY(r.AvecHexa);
  QVERIFY(t.AvecDebut && t.AvecFin && t.AvecCRLF && t.AvecCRC16 && t.AvecLRC8);
  QVERIFY(!t.AvecFFSomme);
  QCOMPARE(t.ValDebut, 0x55);
  QCOMPARE(t.ValFin, 0xAA);

  // Le dialogue revient aux défauts, puis ChargeReglages remet la fenêtre.
  TFenSelCom neuf;
  // Gives the shared dialog the state of another one. Groups are copied by index, check boxes and
  // spin boxes by object name, which must therefore match in both dialogs.
  auto copie = [&](TFenSelCom &de) {
    d.SelVitesse->FixeItemIndex(de.SelVitesse->ItemIndex());
    d.SelLong->FixeItemIndex(de.SelLong->ItemIndex());
    d.SelParite->FixeItemIndex(de.SelParite->ItemIndex());
    d.SelStop->FixeItemIndex(de.SelStop->ItemIndex());
    d.SelCarFin->FixeItemIndex(de.SelCarFin->ItemIndex());
    d.SelFlux->FixeItemIndex(de.SelFlux->ItemIndex());
    // The radio button is set by hand, since the loops below go through check boxes and spin boxes
    // only.
    d.SelSurLong->setChecked(true);
    for (QCheckBox *c : de.findChildren<QCheckBox *>())
      d.findChild<QCheckBox *>(c->objectName())->setChecked(c->isChecked());
    for (QSpinBox *s : de.findChildren<QSpinBox *>())
      d.findChild<QSpinBox *>(s->objectName())->setValue(s->value());
  };
  // Without this reset, the checks after ChargeReglages would pass on values still in place from
  // the first half of the test.
  copie(neuf);
  FixeNomPort(3, QStringLiteral("/dev/ttyUSB7"));
  f->ChargeReglages();
  QCOMPARE(d.PortOuvert, QStringLiteral("/dev/ttyUSB7"));
  QCOMPARE(d.SelVitesse->TexteChoisi(), QStringLiteral("115200"));
  QCOMPARE(d.SelLong->TexteChoisi(), QStringLiteral("7 bits"));
  QCOMPARE(d.SelParite->TexteChoisi(), QStringLiteral("Paire"));
  QCOMPARE(d.SelStop->TexteChoisi(), QStringLiteral("2 stops"));
  QCOMPARE(d.SelTimeOut->value(), 250);
  QCOMPARE(d.SelTimeOutCar->value(), 20);
  QCOMPARE(d.SelCarFin->TexteChoisi(), QStringLiteral("LF"));
  // The value field shows the code even though LF was chosen by its button: it was 0 after the
  // reset and is now 10.
  QCOMPARE(d.SelValCarFin->value(), 10);
  QVERIFY(d.SelSurCar->isChecked());
  QCOMPARE(d.SelLongAttend->value(), 25);
  QVERIFY(!d.SelSiNonVide->isChecked());
  QVERIFY(!d.SelAvecChaine->isChecked());
  QVERIFY(d.SelAvecHexa->isChecked());
  QVERIFY(d.SelAvecDebut->isChecked() && d.SelAvecFin->isChecked() && d.SelAvecCRLF->isChecked() &&
          d.SelAvecCRC16->isChecked() && d.SelAvecLRC8->isChecked());
  QVERIFY(!d.SelAvecFFSomme->isChecked());
  QCOMPARE(d.SelValDebut->value(), 0x55);
  QCOMPARE(d.SelValFin->value(), 0xAA);
  QCOMPARE(d.SelFlux->TexteChoisi(), QStringLiteral("XON/XOFF"));
  QCOMPARE(d.SelEntreCar->value(), 5);
  QCOMPARE(d.SelFinLigne->value(), 20);
  QCOMPARE(d.SelFinTrame->value(), 30);
  QVERIFY(d.SelRs485->isChecked() && d.SelSansEcho->isChecked());
  QCOMPARE(d.SelRs485Avant->value(), 2);
  QCOMPARE(d.SelRs485Apres->value(), 3);

  // Puts the shared dialog back to its defaults for the tests that follow, then removes the window
  // before resetting its channel.
  copie(neuf);
  d.PortOuvert.clear();
  delete f;
  RazVoie(3);
}

void TstUSelCom::chargeGardeLesValeursInconnues() {
  // Une vitesse hors liste est celle de « Autre » ; une parité ou un arrêt
  // inconnus laissent le choix précédent.
  TFenSelCom &d = *FenSelCom;
  TMDIChild *f = fenetre(4);
  TVoie &v = Voies[4];
  v.Vitesse = 250000;
  v.Parite = 7;
  v.Stop = 3;
  v.Longueur = 8;
  // Choices to be kept or replaced: index 3 is 1200, parity 1 is Impaire and stop 2 is 2 stops.
  // Parity 7 and stop 3 have no button, so the last two must survive the loading.
  d.SelVitesse->FixeItemIndex(3);
  d.SelParite->FixeItemIndex(1);
  d.SelStop->FixeItemIndex(2);
  f->ChargeReglages();
  QCOMPARE(d.SelVitesse->TexteChoisi(), QStringLiteral("Autre"));
  QCOMPARE(d.SelVitesseAutre->value(), 250000);
  // Carte must give the speed itself, 250000, and not the word Autre or the index of its button.
  QCOMPARE(d.Carte().value(QStringLiteral("Vitesse")), QVariant(250000));
  QCOMPARE(d.SelParite->TexteChoisi(), QStringLiteral("Impaire"));
  QCOMPARE(d.SelStop->TexteChoisi(), QStringLiteral("2 stops"));
  // Une vitesse de la liste reprend son bouton.
  v.Vitesse = 921600;
  // Loading again from Autre shows that the dialog leaves that choice as soon as the speed has a
  // button of its own.
  f->ChargeReglages();
  QCOMPARE(d.SelVitesse->TexteChoisi(), QStringLiteral("921600"));
  d.SelVitesse->FixeItemIndex(6);
  d.SelParite->FixeItemIndex(0);
  d.SelStop->FixeItemIndex(0);
  d.PortOuvert.clear();
  delete f;
  RazVoie(4);
}

void TstUSelCom::carFin_data() {
  QTest::addColumn<int>("choix");
  QTest::addColumn<int>("autre");
  QTest::addColumn<int>("carFin");
  QTest::addColumn<QString>("montre");
  // With CR or LF chosen, the 99 in the free field must be ignored; only choice 2 takes its value
  // from there.
  QTest::newRow("CR") << 0 << 99 << 13 << "CR";
  QTest::newRow("LF") << 1 << 99 << 10 << "LF";
  QTest::newRow("Autre 27") << 2 << 27 << 27 << "Autre :";
  // La valeur 10 tapée dans "Autre :" se relit "LF".
  QTest::newRow("Autre 10") << 2 << 10 << 10 << "LF";
  // Zero is a valid stop character and must not be mistaken for a missing one.
  QTest::newRow("Autre 0") << 2 << 0 << 0 << "Autre :";
}

void TstUSelCom::carFin() {
  QFETCH(int, choix);
  QFETCH(int, autre);
  QFETCH(int, carFin);
  QFETCH(QString, montre);
  TFenSelCom &d = *FenSelCom;
  TMDIChild *f = fenetre(6);
  d.SelCarFin->FixeItemIndex(choix);
  d.SelValCarFin->setValue(autre);
  f->AppliqueReglages();
  QCOMPARE(int(Voies[6].CarFin), carFin);
  // Sets CR and 200, a value no row expects, so that what is read after ChargeReglages can only
  // come from the channel.
  d.SelCarFin->FixeItemIndex(0);
  d.SelValCarFin->setValue(200);
  f->ChargeReglages();
  QCOMPARE(d.SelCarFin->TexteChoisi(), montre);
  // The numeric field follows the stored code whichever button is chosen: 13 for CR, 10 for LF.
  QCOMPARE(d.SelValCarFin->value(), carFin);
  d.SelCarFin->FixeItemIndex(0);
  d.SelValCarFin->setValue(0);
  d.PortOuvert.clear();
  delete f;
  RazVoie(6);
}

// Creates the QApplication before any test runs; the dialogs and windows built here are widgets
// and cannot exist without it.
QTEST_MAIN(TstUSelCom)
#include "tst_USelCom.moc"
