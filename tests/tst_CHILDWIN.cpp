#include "AideTcp.h"
#include "BarreEnvois.h"
#include "CHILDWIN.h"
#include "COMDRV2.h"
#include "Enregistreur.h"
#include "FenetreSerie.h"
#include "MemoireReglages.h"
#include "Octets.h"
#include "PairePty.h"
#include "PortSerieTest.h"
#include "Principa.h"
#include "UImaje.h"
#include "ULogo.h"
#include "USelCom.h"
#include "VueTrace.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <termios.h>
#include <unistd.h>

using enum EtatSerie;

namespace {
QStringList Lignes(TMDIChild *f) {
  return f->Affiche->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Lignes de la trace qui commencent par l'en-tête donné.
QStringList LignesDebutant(TMDIChild *f, const QString &entete) {
  QStringList r;
  for (const QString &l : Lignes(f))
    if (l.startsWith(entete))
      r.append(l);
  return r;
}

// Couleur du texte à la première occurrence de mot dans la trace.
QRgb CouleurDe(TMDIChild *f, const QString &mot) {
  for (qsizetype i = 0; i < f->Affiche->Modele().Taille(); ++i)
    for (const MorceauTrace &m : f->Affiche->MorceauxLigne(i))
      if (m.texte.contains(mot))
        return m.couleur;
  return 0;
}
} // namespace

Q_DECLARE_METATYPE(RaisonArret)

class TstCHILDWIN : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();
  void composants();
  void vieDeLaFenetre();
  void portOccupe();
  void portAbsentUneBoite();
  void captureLongueur_data();
  void captureLongueur();
  void emission_data();
  void emission();
  void deuxClics();
  void trameRefusee_data();
  void trameRefusee();
  void collageBorne_data();
  void collageBorne();
  void options();
  void proprietes();
  void unePanneUneBoite_data();
  void unePanneUneBoite();
  void lignePerdueAuRepos();
  void voieRetrouvee_data();
  void voieRetrouvee();
  void repetition_data();
  void repetition();
  void repetitionArretee_data();
  void repetitionArretee();
  void deuxFenetres();
  void fermerNeFaitRien();
  void deuxOuvrirDeSuite();
  void fermeture_data();
  void fermeture();
  void constructeurs();
  void modbusRTU();
  void appareilPourClientModbus();
  void modbusRTUOptions_data();
  void modbusRTUOptions();
  void ligneEtFichier();

private:
  EnregistreurBoites *boites = nullptr;
};

void TstCHILDWIN::initTestCase() {
  DemarreApplication();
  // Les ports de la machine ne sont pas sondés par ces essais.
  FenSelCom->Decouverte = [] { return QList<PortDecouvert>(); };
}

void TstCHILDWIN::cleanupTestCase() { ArreteApplication(); }

void TstCHILDWIN::init() { boites = new EnregistreurBoites; }

void TstCHILDWIN::cleanup() {
  // Chaque test repart d'un cadre vide et de voies libres.
  for (QWidget *w : FenPrinc->Enfants())
    if (auto *s = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
      s->close();
  QTRY_VERIFY(FenPrinc->Enfants().isEmpty());
  for (int i = 1; i <= MaxVoies; ++i)
    QVERIFY2(!Voies[i].Occupee, qPrintable(QString::number(i)));
  delete boites;
  boites = nullptr;
}

void TstCHILDWIN::composants() {
  TMDIChild f(7);
  f.Timer1->stop();
  QCOMPARE(f.size(), QSize(978, 500));
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  QCOMPARE(f.Panel1->height(), 73);
  QCOMPARE(f.btnReglage->toolTip(), QStringLiteral("Options"));
  QCOMPARE(f.btnEcrire->toolTip(), QStringLiteral("Envoyer la trame"));
  QVERIFY(f.btnReglage->autoRaise() && f.btnEcrire->autoRaise());
  QVERIFY(!f.btnReglage->icon().isNull() && !f.btnEcrire->icon().isNull());
  QVERIFY(!f.BitBtn1->icon().isNull());
  QVERIFY(f.BitBtn1->text().isEmpty());
  QCOMPARE(f.Button1->toolTip(), QStringLiteral("Trame Imaje"));
  QCOMPARE(f.Button2->toolTip(), QStringLiteral("Logo"));
  // Les deux boutons des constructeurs tiennent dans le panneau du haut.
  for (QToolButton *b : {f.Button1, f.Button2}) {
    QVERIFY(b->isVisible());
    QCOMPARE(b->parentWidget(), f.Panel1);
    QVERIFY(f.Panel1->rect().contains(b->geometry()));
    QVERIFY(!b->icon().isNull());
  }
  QVERIFY(!f.Button1->geometry().intersects(f.Button2->geometry()));
  QCOMPARE(f.eEcritText->toPlainText(), QStringLiteral("eEcritText"));
  QCOMPARE(f.eEcritText->font().pixelSize(), 13);
  QVERIFY(f.eEcritText->font().bold());
  QCOMPARE(f.eEcritText->font().families().first(), QStringLiteral("Courier New"));
  QCOMPARE(f.Splitter1->orientation(), Qt::Vertical);
  QCOMPARE(f.Splitter1->handleWidth(), 8);
  QCOMPARE(f.Splitter1->widget(0), f.Panel1);
  QCOMPARE(f.Splitter1->widget(1), static_cast<QWidget *>(f.Affiche));
  QVERIFY(f.Affiche->toPlainText().isEmpty());
  QCOMPARE(f.Timer1->interval(), 10);
  QCOMPARE(f.Timer1->timerType(), Qt::PreciseTimer);
  QCOMPARE(f.Voie, 7);
  const ReglagesTerminal &r = f.Coeur->Reglages;
  const Trailers &t = r.Ecriture;
  QCOMPARE(f.Coeur->LongEmission, 0);
  // Les réglages d'une fenêtre neuve sont ceux de la table.
  QVERIFY(!f.Coeur->Reconfigurer && !r.SurCar && r.SiNonVide && r.AvecChaine && r.AvecHexa);
  QVERIFY(!t.AvecDebut && !t.AvecFin && !t.AvecCRLF && !t.AvecCRC16 && !t.AvecFFSomme &&
          !t.AvecLRC8);
  QCOMPARE(r.LongAttend, 10);
  QCOMPARE(t.ValDebut, 2);
  QCOMPARE(t.ValFin, 3);
  for (const char *nom : {"Panel1", "btnReglage", "btnEcrire", "BitBtn1", "eEcritText", "Splitter1",
                          "Affiche", "Timer1", "Button1", "Button2"})
    QVERIFY2(f.findChild<QObject *>(QLatin1String(nom)), nom);
}

void TstCHILDWIN::vieDeLaFenetre() {
  PairePty pty;
  QVERIFY(pty.ok());
  // Annuler : la voie se libère et la suivante reprend le même numéro.
  QPointer<TMDIChild> f = OuvreFenetreSerie(pty.esclave(), {}, false);
  QTRY_VERIFY(!f);
  QVERIFY(FenPrinc->Enfants().isEmpty());
  QVERIFY(!Voies[1].Occupee);
  QCOMPARE(Voies[1].HandleVoie, -1);
  QVERIFY(boites->boites.isEmpty());

  // Les valeurs du dernier usage sont proposées, sans port choisi.
  f = OuvreFenetreSerie(pty.esclave(), [](TFenSelCom &d) { d.SelLongAttend->setValue(33); });
  QVERIFY(f);
  QCOMPARE(f->Voie, 1);
  QCOMPARE(f->windowTitle(), QStringLiteral("Suivi de la voie 1 port : ") + pty.esclave());
  QCOMPARE(f->parentWidget()->windowTitle(), f->windowTitle());
  QCOMPARE(Voies[1].NomPort, pty.esclave());
  QVERIFY(Voies[1].Occupee);
  QCOMPARE(f->Coeur->Reglages.LongAttend, 33);
  // La première ligne de la trace est le ":" du départ.
  QCOMPARE(f->Affiche->toPlainText(), QStringLiteral(":"));
  QVERIFY(boites->boites.isEmpty());

  PairePty pty2;
  bool vu = false;
  QPointer<TMDIChild> g = OuvreFenetreSerie(pty2.esclave(), {}, true, [&](TFenSelCom &d) {
    vu = true;
    QCOMPARE(d.SelLongAttend->value(), 33);
    QCOMPARE(d.SelPort->currentIndex(), -1);
    QVERIFY(d.SelPort->currentText().isEmpty());
    QVERIFY(!d.SelPort->isHidden());
    QVERIFY(d.PortOuvert.isEmpty());
  });
  QVERIFY(vu);
  QVERIFY(g);
  QCOMPARE(g->Voie, 2);
  QCOMPARE(g->windowTitle(), QStringLiteral("Suivi de la voie 2 port : ") + pty2.esclave());

  // Fermer la première rend la voie 1, donnée à la fenêtre suivante.
  f->parentWidget()->close();
  QTRY_VERIFY(!f);
  QVERIFY(!Voies[1].Occupee);
  f = OuvreFenetreSerie(pty.esclave());
  QVERIFY(f);
  QCOMPARE(f->Voie, 1);
}

void TstCHILDWIN::portOccupe() {
  PairePty pty;
  QVERIFY(pty.ok());
  QPointer<TMDIChild> tient = OuvreFenetreSerie(pty.esclave());
  QVERIFY(tient);
  // La liste montre le port tenu comme occupé ; le choisir échoue à
  // l'ouverture avec la boîte du pilote, puis la fenêtre se ferme.
  FenSelCom->Decouverte = [&] {
    return QList<PortDecouvert>{{pty.esclave(), {}, {}, false, 0, 0}};
  };
  QStringList items;
  QPointer<TMDIChild> f = OuvreFenetreSerie(QString(), [&](TFenSelCom &d) {
    for (int i = 0; i < d.SelPort->count(); ++i)
      items.append(d.SelPort->itemText(i));
    d.SelPort->setCurrentIndex(0);
  });
  FenSelCom->Decouverte = [] { return QList<PortDecouvert>(); };
  QCOMPARE(items, QStringList{pty.esclave() + QStringLiteral(" (Occupé)")});
  QTRY_VERIFY(!f);
  QVERIFY(tient);
  QCOMPARE(boites->boites.size(), 1);
  QCOMPARE(boites->boites[0].type, TypeBoite::ErreurVoie);
  QVERIFY2(boites->boites[0].texte.contains(pty.esclave()), qPrintable(boites->boites[0].texte));
  QVERIFY(!Voies[2].Occupee);
  QVERIFY(Voies[1].Occupee);
}

void TstCHILDWIN::portAbsentUneBoite() {
  // Une vraie boîte fait tourner une boucle modale : les tics continuent.
  // Pendant ce temps l'automate reste dans son état d'attente.
  int nb = 0;
  InstalleBoites([&](TypeBoite, const QString &) {
    ++nb;
    QTest::qWait(150);
  });
  QPointer<TMDIChild> f = OuvreFenetreSerie(QStringLiteral("/dev/ttyMarvestoAbsent7"));
  QTRY_VERIFY(!f);
  QCOMPARE(nb, 1);
  QVERIFY(!Voies[1].Occupee);
  delete boites; // rend les boîtes d'avant
  boites = new EnregistreurBoites;
}

void TstCHILDWIN::captureLongueur_data() {
  QTest::addColumn<QByteArray>("envoi");
  QTest::addColumn<QString>("entete");
  QTest::addColumn<QString>("marqueur");
  QTest::newRow("complète") << QByteArray("0123456789") << "10/10:"
                            << "<OK>";
  QTest::newRow("incomplète") << QByteArray("ABCD") << "4/10:"
                              << "<TimeOut>";
}

void TstCHILDWIN::captureLongueur() {
  QFETCH(QByteArray, envoi);
  QFETCH(QString, entete);
  QFETCH(QString, marqueur);
  PairePty pty;
  QPointer<TMDIChild> f = OuvreFenetreSerie(pty.esclave());
  QVERIFY(f);
  QVERIFY(f->Coeur->Reglages.SiNonVide);
  // Rien n'arrive : rien n'est tracé.
  QTest::qWait(400);
  QCOMPARE(Lignes(f), QStringList{":"});
  pty.ecrit(envoi);
  QTRY_COMPARE_WITH_TIMEOUT(Lignes(f).size(), 2, 5000);
  const QString ligne = Lignes(f)[1];
  QVERIFY2(ligne.startsWith(entete), qPrintable(ligne));
  QVERIFY2(ligne.endsWith(marqueur), qPrintable(ligne));
  QVERIFY(ligne.contains(QStringLiteral("[") + QString::fromLatin1(envoi) + "]"));
  QCOMPARE(CouleurDe(f, marqueur), QRgb(marqueur == "<OK>" ? 0x00FF00 : 0xFF0000));
  QCOMPARE(CouleurDe(f, entete), QRgb(0x0000FF));
  QTest::qWait(400);
  QCOMPARE(Lignes(f).size(), 2);
  QVERIFY(boites->boites.isEmpty());
}

void TstCHILDWIN::emission_data() {
  QTest::addColumn<QString>("texte");
  QTest::addColumn<QString>("trailers");
  QTest::addColumn<QByteArray>("attendu");
  // Le texte d'une fenêtre neuve part tel quel, ses dix caractères.
  QTest::newRow("texte initial") << QString() << "CRLF" << QByteArray("eEcritText\r\n");
  QTest::newRow("Modbus CRC16") << "#01#03#00#00#00#0A"
                                << "CRC16" << Hex("01 03 00 00 00 0A C5 CD");
  QTest::newRow("deux lignes") << "AB\nCD"
                               << "" << QByteArray("ABCD");
  QTest::newRow("# en fin de ligne") << "A#\nB"
                                     << "" << Hex("41 00 42");
  QTest::newRow("Windows-1252") << QStringLiteral("€é") << "somme" << Hex("80 E9 69");
  QTest::newRow("début, fin, LRC8") << "0102"
                                    << "debut fin LRC8"
                                    << QByteArray("\x02"
                                                  "0102\x03") +
                                           "FD";
}

void TstCHILDWIN::emission() {
  QFETCH(QString, texte);
  QFETCH(QString, trailers);
  QFETCH(QByteArray, attendu);
  PairePty pty;
  QPointer<TMDIChild> f = OuvreFenetreSerie(pty.esclave(), [&](TFenSelCom &d) {
    d.SelAvecCRLF->setChecked(trailers.contains("CRLF"));
    d.SelAvecCRC16->setChecked(trailers.contains("CRC16"));
    d.SelAvecFFSomme->setChecked(trailers.contains("somme"));
    d.SelAvecDebut->setChecked(trailers.contains("debut"));
    d.SelAvecFin->setChecked(trailers.contains("fin"));
    d.SelAvecLRC8->setChecked(trailers.contains("LRC8"));
  });
  QVERIFY(f);
  if (!texte.isNull())
    f->eEcritText->setPlainText(texte);
  f->btnEcrire->click();
  QCOMPARE(f->Coeur->LongEmission, int(attendu.size()));
  QByteArray recu;
  QTRY_VERIFY_WITH_TIMEOUT((recu += pty.lit()).size() >= attendu.size(), 5000);
  QCOMPARE(recu, attendu);
  QTRY_COMPARE(f->Coeur->LongEmission, 0);
  const QStringList l = LignesDebutant(f, QString::number(attendu.size()) + ":");
  QCOMPARE(l.size(), 1);
  QVERIFY(l[0].endsWith("<EMISSION>"));
  QCOMPARE(CouleurDe(f, "<EMISSION>"), QRgb(0x808080));
  QTRY_COMPARE(Voies[f->Voie].Etat, int(Repos));
}

void TstCHILDWIN::deuxClics() {
  PairePty pty;
  QPointer<TMDIChild> f = OuvreFenetreSerie(pty.esclave());
  QVERIFY(f);
  f->eEcritText->setPlainText("UN");
  f->btnEcrireClick();
  f->eEcritText->setPlainText("DEUX");
  f->btnEcrireClick(); // une trame attend : rien
  QCOMPARE(f->Coeur->LongEmission, 2);
  // le tic prend la trame : sous charge il peut tarder au-delà de 10 ms
  QTRY_VERIFY(!f->btnEcrire->isEnabled() || f->Coeur->LongEmission == 0);
  QByteArray recu;
  QTRY_COMPARE((recu += pty.lit()), QByteArray("UN"));
  QTRY_VERIFY(f->btnEcrire->isEnabled());
  QTest::qWait(100);
  QCOMPARE(recu + pty.lit(), QByteArray("UN"));
  QCOMPARE(LignesDebutant(f, "2:").size(), 1);
  QCOMPARE(LignesDebutant(f, "4:").size(), 0);
}

void TstCHILDWIN::trameRefusee_data() {
  QTest::addColumn<QString>("texte");
  QTest::addColumn<bool>("lrc8");
  QTest::addColumn<QString>("message");
  QTest::newRow("LRC8 non hexadécimal")
      << "xGZ" << true << "'$GZ' n'est pas une valeur entière correcte";
  QTest::newRow("trop longue") << QString(16385, QLatin1Char('A')) << false
                               << "Trame trop longue : 16385 octets, la limite est de 16384 "
                                  "octets.";
}

void TstCHILDWIN::trameRefusee() {
  QFETCH(QString, texte);
  QFETCH(bool, lrc8);
  QFETCH(QString, message);
  PairePty pty;
  QPointer<TMDIChild> f =
      OuvreFenetreSerie(pty.esclave(), [&](TFenSelCom &d) { d.SelAvecLRC8->setChecked(lrc8); });
  QVERIFY(f);
  f->eEcritText->setPlainText(texte);
  f->btnEcrireClick();
  QCOMPARE(boites->boites.size(), 1);
  QCOMPARE(boites->boites[0].type, TypeBoite::ErreurApplication);
  QCOMPARE(boites->boites[0].texte, message);
  QCOMPARE(f->Coeur->LongEmission, 0);
  QTest::qWait(100);
  QCOMPARE(pty.lit(), QByteArray());
  QCOMPARE(Lignes(f), QStringList{":"});
  // La limite elle-même passe.
  if (!lrc8) {
    f->eEcritText->setPlainText(QString(16384, QLatin1Char('A')));
    f->btnEcrireClick();
    QCOMPARE(f->Coeur->LongEmission, 16384);
  }
}

void TstCHILDWIN::collageBorne_data() {
  // Ce que l'édition tient, le texte qu'elle a, la sélection qu'un collage
  // remplace, le texte collé, et ce qu'elle tient après.
  QTest::addColumn<QString>("avant");
  QTest::addColumn<int>("debut");
  QTest::addColumn<int>("fin");
  QTest::addColumn<QString>("colle");
  QTest::addColumn<QString>("apres");
  QTest::addColumn<bool>("coupe");
  constexpr int L = 3 * 16384;
  const QString plein(L, QLatin1Char('x'));
  QTest::newRow("la limite tient") << "" << 0 << 0 << plein << plein << false;
  QTest::newRow("un de trop") << "" << 0 << 0 << plein + 'y' << plein << true;
  QTest::newRow("un mégaoctet") << "" << 0 << 0 << QString(1 << 20, QLatin1Char('x')) << plein
                                << true;
  // Coupé à la fin de ce qui entre : le texte d'après le curseur reste.
  QTest::newRow("au milieu") << "ABC" << 1 << 1 << plein << "A" + QString(L - 3, 'x') + "BC"
                             << true;
  QTest::newRow("la sélection fait place") << "ABC" << 0 << 3 << plein << plein << false;
  QTest::newRow("paire de substitution")
      << QString(L - 1, QLatin1Char('a')) << L - 1 << L - 1 << QStringLiteral("\U0001F600")
      << QString(L - 1, QLatin1Char('a')) << true;
}

void TstCHILDWIN::collageBorne() {
  QFETCH(QString, avant);
  QFETCH(int, debut);
  QFETCH(int, fin);
  QFETCH(QString, colle);
  QFETCH(QString, apres);
  QFETCH(bool, coupe);
  TMDIChild f(7);
  f.Timer1->stop();
  // La coupure des lignes par mots coûte le carré de la longueur d'une trame.
  QCOMPARE(f.eEcritText->lineWrapMode(), QPlainTextEdit::NoWrap);
  f.eEcritText->setPlainText(avant);
  QTextCursor c = f.eEcritText->textCursor();
  c.setPosition(debut);
  c.setPosition(fin, QTextCursor::KeepAnchor);
  f.eEcritText->setTextCursor(c);
  QApplication::clipboard()->setText(colle);
  f.eEcritText->paste();
  QCOMPARE(f.eEcritText->toPlainText(), apres);
  QCoreApplication::processEvents(); // le message suit la modification
  if (coupe) {
    QCOMPARE(boites->textes(),
             QStringList{"Texte trop long : l'édition tient au plus 49152 caractères, la fin du "
                         "texte n'a pas été prise."});
    QCOMPARE(boites->boites[0].type, TypeBoite::Message);
  } else {
    QVERIFY(boites->boites.isEmpty());
  }
}

void TstCHILDWIN::options() {
  // Le backend d'essai montre ce qui atteint le périphérique.
  PlateformeEssai essai;
  InstallePlateforme(&essai);
  auto rend = qScopeGuard([] { InstallePlateforme(nullptr); });
  const QString chemin = QStringLiteral("/dev/ttyEssai0");
  essai.Ajoute(chemin);
  QPointer<TMDIChild> f = OuvreFenetreSerie(chemin, [](TFenSelCom &d) {
    d.SelAvecCRC16->setChecked(true);
    d.SelLongAttend->setValue(12);
  });
  QVERIFY(f);
  PortEssai *port = essai.Port();
  QVERIFY(port);
  QCOMPARE(port->ConfigsEcrites.size(), 1);
  QCOMPARE(port->Config.Vitesse, 9600u);
  // Le dialogue a servi autrement entre-temps.
  ReglagesConnus(*FenSelCom);
  FenSelCom->SelAvecCRC16->setChecked(false);

  // Annuler : réglages inchangés, mais le port est reconfiguré au repos.
  bool vu = false;
  QTimer::singleShot(50, [&] {
    TFenSelCom &d = *FenSelCom;
    vu = d.isVisible();
    QCOMPARE(d.lSelPort->text(), chemin);
    QVERIFY(!d.lSelPort->isHidden());
    QVERIFY(d.SelPort->isHidden());
    QVERIFY(d.SelAvecCRC16->isChecked());
    QCOMPARE(d.SelLongAttend->value(), 12);
    d.SelLongAttend->setValue(50);
    d.BitBtn2->click();
  });
  f->btnReglageClick();
  QVERIFY(vu);
  QCOMPARE(f->Coeur->Reglages.LongAttend, 12);
  QVERIFY(f->Coeur->Reconfigurer);
  QTRY_VERIFY(!f->Coeur->Reconfigurer);
  QCOMPARE(port->ConfigsEcrites.size(), 2);
  QCOMPARE(port->ConfigsEcrites[1], port->ConfigsEcrites[0]);

  // OK avec d'autres réglages de ligne : ils atteignent le périphérique.
  QTimer::singleShot(50, [&] {
    TFenSelCom &d = *FenSelCom;
    d.SelVitesse->FixeItemIndex(int(d.SelVitesse->Items().indexOf("115200")));
    d.SelLong->FixeItemIndex(2); // 7 bits
    d.SelParite->FixeItemIndex(2);
    d.SelStop->FixeItemIndex(2); // deux stops
    d.SelTimeOut->setValue(700);
    d.SelTimeOutCar->setValue(30);
    d.BitBtn1->click();
  });
  f->btnReglageClick();
  QCOMPARE(Voies[f->Voie].Vitesse, 115200);
  QTRY_VERIFY(!f->Coeur->Reconfigurer);
  QCOMPARE(port->ConfigsEcrites.size(), 3);
  QCOMPARE(port->Config.Vitesse, 115200u);
  QCOMPARE(int(port->Config.Longueur), 7);
  QCOMPARE(int(port->Config.Parite), 2);
  QCOMPARE(int(port->Config.Stop), 2);
  QCOMPARE(port->Delais.ConstLecture, 700u);
  QCOMPARE(port->Delais.IntervalleLecture, 30u);
  FenSelCom->PortOuvert.clear();
  QVERIFY(boites->boites.isEmpty());
  f->parentWidget()->close();
  QTRY_VERIFY(!f);
}

void TstCHILDWIN::proprietes() {
  PlateformeEssai essai;
  InstallePlateforme(&essai);
  auto rend = qScopeGuard([] { InstallePlateforme(nullptr); });
  essai.Ajoute(QStringLiteral("/dev/ttyEssai0"));
  QPointer<TMDIChild> f = OuvreFenetreSerie(QStringLiteral("/dev/ttyEssai0"));
  QVERIFY(f);
  // Chaque champ a sa valeur : une ligne mal placée se voit.
  ProprietesPort &p = essai.Port()->Props;
  p = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 4294967295u};
  f->BitBtn1->click();
  QCOMPARE(boites->boites.size(), 1);
  QCOMPARE(boites->boites[0].type, TypeBoite::Message);
  QCOMPARE(boites->boites[0].texte, QStringLiteral("wPacketLength      :1\r"
                                                   "wPacketVersion     :2\r"
                                                   "dwServiceMask      :3\r"
                                                   "dwMaxTxQueue       :4\r"
                                                   "dwMaxRxQueue       :5\r"
                                                   "dwMaxBaud          :6\r"
                                                   "dwProvSubType      :7\r"
                                                   "dwProvCapabilities :8\r"
                                                   "dwSettableParams   :9\r"
                                                   "dwSettableBaud     :10\r"
                                                   "wSettableData      :11\r"
                                                   "wSettableStopParity:12\r"
                                                   "dwCurrentTxQueue   :13\r"
                                                   "dwCurrentRxQueue   :14\r"
                                                   "dwProvSpec1        :15\r"
                                                   "dwProvSpec2        :4294967295"));
  boites->vide();
  essai.Panne(AppelSerie::Proprietes, EIO);
  f->BitBtn1Click();
  QCOMPARE(boites->textes(), QStringList{"Erreur dans GetCommConfig :/dev/ttyEssai0"});
  f->parentWidget()->close();
  QTRY_VERIFY(!f);

  // Port jamais ouvert : le même message, avec son nom.
  boites->vide();
  TMDIChild g(9);
  g.Timer1->stop();
  FixeNomPort(9, QStringLiteral("/dev/ttyUSB9"));
  g.BitBtn1Click();
  QCOMPARE(boites->textes(), QStringList{"Erreur dans GetCommConfig :/dev/ttyUSB9"});
}

void TstCHILDWIN::unePanneUneBoite_data() {
  QTest::addColumn<int>("appel");
  QTest::addColumn<int>("rang");
  QTest::addColumn<bool>("surCar");
  QTest::addColumn<bool>("emission");
  QTest::addColumn<QString>("message");
  // Chaque appel du pilote a sa ligne dans l'essai de l'automate ; ici, la
  // vraie boucle modale d'une boîte, ouverte pendant un tic.
  QTest::newRow("fin de lecture") << int(AppelSerie::Resultat) << 1 << false << false
                                  << "GETOVERLAPPEDRESULT";
  QTest::newRow("écriture") << int(AppelSerie::DemarreEcriture) << 1 << false << true
                            << "d'écriture";
  QTest::newRow("reconfiguration")
      << int(AppelSerie::LitConfig) << 2 << false << false << "Erreur dans GetCommConfig :";
}

void TstCHILDWIN::unePanneUneBoite() {
  // Une vraie boîte fait tourner une boucle modale où les tics continuent :
  // l'automate attend qu'elle soit fermée, et une panne donne une boîte.
  QFETCH(int, appel);
  QFETCH(int, rang);
  QFETCH(bool, surCar);
  QFETCH(bool, emission);
  QFETCH(QString, message);
  PlateformeEssai essai;
  InstallePlateforme(&essai);
  auto rend = qScopeGuard([] { InstallePlateforme(nullptr); });
  const QString chemin = QStringLiteral("/dev/ttyEssai0");
  essai.Ajoute(chemin);
  essai.Panne(AppelSerie(appel), EIO, rang);
  QStringList vues;
  InstalleBoites([&](TypeBoite, const QString &texte) {
    vues.append(texte);
    QTest::qWait(150);
  });
  QPointer<TMDIChild> f = OuvreFenetreSerie(chemin, [&](TFenSelCom &d) {
    // Sans SiNonVide, une réception part dès le premier repos.
    d.SelSiNonVide->setChecked(emission || rang == 2);
    d.SelSurCar->setChecked(surCar);
  });
  QVERIFY(f);
  if (emission) {
    f->eEcritText->setPlainText("AB");
    f->btnEcrireClick();
  }
  if (rang == 2)
    f->Coeur->Reconfigurer = true;
  QTest::qWait(600);
  QVERIFY(f);
  QCOMPARE(vues.size(), 1);
  QVERIFY2(vues[0].contains(message), qPrintable(vues[0]));
  QVERIFY(vues[0].endsWith(chemin));
  QCOMPARE(f->Affiche->toPlainText().left(1), QStringLiteral(":"));
  f->parentWidget()->close();
  QTRY_VERIFY(!f);
  delete boites; // rend les boîtes d'avant
  boites = new EnregistreurBoites;
}

void TstCHILDWIN::lignePerdueAuRepos() {
  // Rien n'est lancé au repos avec SiNonVide : l'autre bout qui s'en va se
  // dit quand même, une boîte, sans attendre un envoi. Un pseudo-terminal
  // sans lien ne se retrouve pas (son numéro ira au prochain programme qui en
  // demande un) : la voie, gardée, est dite perdue pour de bon.
  PairePty pty;
  QPointer<TMDIChild> f = OuvreFenetreSerie(pty.esclave());
  QVERIFY(f);
  QTest::qWait(50);
  QVERIFY2(boites->boites.isEmpty(), qPrintable(boites->textes().join("|")));
  pty.fermeMaitre();
  QTRY_COMPARE_WITH_TIMEOUT(boites->boites.size(), 1, 5000);
  QCOMPARE(boites->boites[0].type, TypeBoite::ErreurVoie);
  QCOMPARE(boites->boites[0].texte,
           QStringLiteral("Erreur 5 de lecture CLEARCOMMERROR sur ") + pty.esclave());
  QTRY_COMPARE(Voies[f->Voie].Etat, int(Perdue));
  QTest::qWait(200);
  QCOMPARE(boites->boites.size(), 1);
  QCOMPARE(Lignes(f), (QStringList{":", "Voie perdue", TexteTerminal::VoiePerdueDeBon}));
  QCOMPARE(CouleurDe(f, "Voie perdue"), QRgb(0xFF0000));
  QVERIFY(Voies[f->Voie].Occupee);
  QVERIFY(!Voies[f->Voie].Port);
  f->parentWidget()->close();
  QTRY_VERIFY(!f);
}

void TstCHILDWIN::voieRetrouvee_data() {
  // Le périphérique est perdu au repos, ou pendant une capture (la lecture
  // en cours finit par l'erreur du pilote) ; il revient tout de suite ou
  // après plusieurs relevés.
  QTest::addColumn<bool>("siNonVide");
  QTest::addColumn<int>("absenceMs");
  QTest::newRow("au repos, retour rapide") << true << 0;
  QTest::newRow("au repos, retour après plusieurs relevés") << true << 1800;
  QTest::newRow("pendant une capture") << false << 700;
}

void TstCHILDWIN::voieRetrouvee() {
  // L'adaptateur débranché puis rebranché : le lien qui le nomme mène à un
  // nouveau périphérique. La fenêtre le rouvre avec les mêmes réglages.
  QFETCH(bool, siNonVide);
  QFETCH(int, absenceMs);
  QTemporaryDir dossier;
  QVERIFY(dossier.isValid());
  const QString lien = dossier.filePath(QStringLiteral("adaptateur"));
  auto a = std::make_unique<PairePty>();
  QVERIFY(QFile::link(a->esclave(), lien));
  QPointer<TMDIChild> f = OuvreFenetreSerie(lien, [&](TFenSelCom &d) {
    d.SelVitesse->FixeItemIndex(int(d.SelVitesse->Items().indexOf(QStringLiteral("57600"))));
    d.SelStop->FixeItemIndex(2); // deux stops
    d.SelSiNonVide->setChecked(siNonVide);
    d.SelLongAttend->setValue(4);
  });
  QVERIFY(f);
  const int voie = f->Voie;
  // Le nom choisi partout : la voie, le titre, le port retenu, la session.
  QCOMPARE(Voies[voie].NomPort, lien);
  QCOMPARE(f->Coeur->Identite.lien, lien);
  QCOMPARE(f->windowTitle(), QStringLiteral("Suivi de la voie %1 port : %2").arg(voie).arg(lien));
  QVERIFY(MemoireCourante());
  QCOMPARE(MemoireCourante()->Reglages(SorteFenetre::Serie).value("Port").toString(), lien);
  FenetreSession session;
  QVERIFY(f->EtatSession(session));
  QCOMPARE(session.reglages.value("Port").toString(), lien);
  QCOMPARE(IdentiteDeTexte(session.reglages.value("IdentitePort").toString()).lien, lien);

  // Débranché : la paire disparaît, le lien ne mène plus nulle part.
  a.reset();
  QVERIFY(QFile::remove(lien));
  QTRY_COMPARE_WITH_TIMEOUT(Voies[voie].Etat, int(Perdue), 5000);
  QCOMPARE(boites->boites.size(), 1);
  QVERIFY2(boites->boites[0].texte.endsWith(QStringLiteral(" sur ") + lien),
           qPrintable(boites->boites[0].texte));
  QTest::qWait(absenceMs);
  QVERIFY(Voies[voie].Occupee);
  QCOMPARE(Voies[voie].Etat, int(Perdue));
  QVERIFY(VoieLibre() != voie); // la voie reste prise

  // Rebranché sous le même nom.
  PairePty b;
  QVERIFY(QFile::link(b.esclave(), lien));
  QTRY_COMPARE_WITH_TIMEOUT(Voies[voie].Etat, int(Repos), 5000);
  QCOMPARE(Voies[voie].NomPort, lien);
  QCOMPARE(Voies[voie].Vitesse, 57600);
  QCOMPARE(f->windowTitle(), QStringLiteral("Suivi de la voie %1 port : %2").arg(voie).arg(lien));
  QCOMPARE(LignesDebutant(f, "Voie perdue").size(), 1);
  QCOMPARE(LignesDebutant(f, "Voie retrouvée").size(), 1);
  QCOMPARE(boites->boites.size(), 1);
  // Les réglages de la ligne sont ceux du départ, posés sur le nouveau port
  // (un pseudo-terminal garde les stops ; il force 8 bits sans parité).
  const int esclave =
      ::open(QFile::encodeName(b.esclave()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  QVERIFY(esclave >= 0);
  termios t{};
  const int lu = ::tcgetattr(esclave, &t);
  ::close(esclave);
  QCOMPARE(lu, 0);
  QCOMPARE(t.c_cflag & CSTOPB, tcflag_t(CSTOPB));

  // La voie marche : une réception et une émission sur le nouveau port.
  const int avant = int(Lignes(f).size());
  b.ecrit("WXYZ");
  QTRY_VERIFY_WITH_TIMEOUT(!LignesDebutant(f, "4/4:").isEmpty(), 5000);
  QVERIFY(LignesDebutant(f, "4/4:").last().contains("[WXYZ]"));
  f->eEcritText->setPlainText(QStringLiteral("#41#42"));
  f->btnEcrireClick();
  QByteArray parti;
  QTRY_COMPARE_WITH_TIMEOUT(parti += b.lit(), QByteArray("AB"), 5000);
  QVERIFY(Lignes(f).size() > avant);
  f->parentWidget()->close();
  QTRY_VERIFY(!f);
}

void TstCHILDWIN::repetition_data() {
  // Avec un écho, chaque envoi attend la réponse du précédent ; sans
  // réponse, la voie se libère au time-out global (300 ms) et les périodes
  // passées entre-temps sont sautées, jamais rattrapées.
  QTest::addColumn<bool>("echo");
  QTest::addColumn<int>("periode");
  QTest::addColumn<int>("dureeMs");
  QTest::newRow("écho") << true << 20 << 600;
  QTest::newRow("sans réponse") << false << 10 << 1000;
}

void TstCHILDWIN::repetition() {
  QFETCH(bool, echo);
  QFETCH(int, periode);
  QFETCH(int, dureeMs);
  PairePty pty;
  QPointer<TMDIChild> f =
      OuvreFenetreSerie(pty.esclave(), [](TFenSelCom &d) { d.SelLongAttend->setValue(4); });
  QVERIFY(f);
  QByteArray recu;
  QTimer pair;
  pair.setInterval(2);
  connect(&pair, &QTimer::timeout, [&] {
    const QByteArray b = pty.lit();
    recu += b;
    if (echo && !b.isEmpty())
      pty.ecrit(b);
  });
  pair.start();
  f->eEcritText->setPlainText(QStringLiteral("#01#02#03#04"));
  TBarreEnvois &barre = *f->Envois;
  barre.SelPeriode->setValue(periode);
  barre.SelRepeter->setChecked(true);
  QVERIFY(!barre.SelPeriode->isEnabled());
  QTest::qWait(dureeMs);
  barre.SelRepeter->setChecked(false);
  const RepetitionEnvoi &r = f->Coeur->Repetition;
  QCOMPARE(r.DerniereRaison(), RaisonArret::Utilisateur);
  const auto n = qsizetype(r.Envoyes());
  // Le dernier envoi attend peut-être encore sa réponse.
  QTRY_COMPARE_WITH_TIMEOUT(recu.size(), n * 4, 2000);
  QCOMPARE(recu, QByteArray("\x01\x02\x03\x04").repeated(n));
  QCOMPARE(barre.lEnvoyes->text(), QStringLiteral("%1 envoyée(s)").arg(n));
  // Les périodes sautées se voient près du compte.
  QCOMPARE(barre.lManquees->isVisible(), r.Manquees() > 0);
  QCOMPARE(barre.lManquees->text(), QStringLiteral("%1 manquée(s)").arg(r.Manquees()));
  if (!echo) {
    QVERIFY(barre.lManquees->isVisible());
    const QString captures = qEnvironmentVariable("MARVESTO_CAPTURES");
    if (!captures.isEmpty())
      QVERIFY(f->parentWidget()->grab().save(captures + QStringLiteral("/repetition.png")));
  }
  QVERIFY(barre.SelPeriode->isEnabled());
  QTest::qWait(echo ? 100 : 400);
  QCOMPARE(LignesDebutant(f, "4:").size(), n);
  if (echo) {
    // Jamais deux émissions sans la réponse de la première entre elles.
    const QStringList lignes = Lignes(f).mid(1);
    for (qsizetype i = 0; i + 1 < lignes.size(); ++i)
      if (lignes[i].startsWith("4:"))
        QVERIFY2(lignes[i + 1].startsWith("4/4:"), qPrintable(lignes.join('\n')));
    QVERIFY2(n >= 5, qPrintable(QString::number(n)));
    QCOMPARE(LignesDebutant(f, "4/4:").size(), n);
  } else {
    // Un envoi au départ, puis un par time-out de 300 ms au plus.
    QVERIFY2(n >= 2 && n <= 1 + dureeMs / 300, qPrintable(QString::number(n)));
    QVERIFY(r.Manquees() > 0);
  }
  QVERIFY(boites->boites.isEmpty());
  f->parentWidget()->close();
  QTRY_VERIFY(!f);
}

void TstCHILDWIN::repetitionArretee_data() {
  QTest::addColumn<int>("cause");
  QTest::addColumn<RaisonArret>("raison");
  QTest::newRow("boîte d'erreur de la trame") << 0 << RaisonArret::Erreur;
  QTest::newRow("réglages acceptés") << 1 << RaisonArret::Reglages;
  QTest::newRow("voie perdue") << 2 << RaisonArret::Erreur;
}

void TstCHILDWIN::repetitionArretee() {
  QFETCH(int, cause);
  QFETCH(RaisonArret, raison);
  PairePty pty;
  QPointer<TMDIChild> f = OuvreFenetreSerie(pty.esclave(), [&](TFenSelCom &d) {
    d.SelSiNonVide->setChecked(false);
    d.SelAvecLRC8->setChecked(cause == 0);
  });
  QVERIFY(f);
  // Le LRC8 refuse un texte qui n'est pas hexadécimal : une boîte par envoi.
  f->eEcritText->setPlainText(cause == 0 ? QStringLiteral("xGZ") : QStringLiteral("#41"));
  f->Envois->SelPeriode->setValue(10);
  f->Envois->SelRepeter->setChecked(true);
  if (cause == 1) {
    QTest::qWait(100);
    QTimer::singleShot(50, [] { FenSelCom->BitBtn1->click(); });
    f->btnReglageClick();
  } else if (cause == 2) {
    QTest::qWait(100);
    pty.fermeMaitre();
  }
  QTRY_VERIFY_WITH_TIMEOUT(!f->Coeur->Repetition.Actif(), 5000);
  QCOMPARE(f->Coeur->Repetition.DerniereRaison(), raison);
  QVERIFY(!f->Envois->SelRepeter->isChecked());
  const int nb = int(boites->boites.size());
  QCOMPARE(nb, cause == 1 ? 0 : 1);
  QTest::qWait(200);
  QCOMPARE(int(boites->boites.size()), nb);
  if (cause == 1)
    QVERIFY(f->Coeur->Repetition.Envoyes() > 0);
  f->parentWidget()->close();
  QTRY_VERIFY(!f);
}

void TstCHILDWIN::deuxFenetres() {
  // Chacune sa voie et son minuteur ; un seul dialogue pour les deux.
  PairePty a, b;
  QPointer<TMDIChild> fa = OuvreFenetreSerie(a.esclave());
  QPointer<TMDIChild> fb =
      OuvreFenetreSerie(b.esclave(), [](TFenSelCom &d) { d.SelSurCar->setChecked(true); });
  QVERIFY(fa && fb);
  a.ecrit("0123456789");
  b.ecrit("xy\r");
  QTRY_COMPARE_WITH_TIMEOUT(Lignes(fa).size(), 2, 5000);
  QTRY_COMPARE_WITH_TIMEOUT(Lignes(fb).size(), 2, 5000);
  QVERIFY(Lignes(fa)[1].startsWith("10/10:"));
  QVERIFY(Lignes(fb)[1].startsWith("3:"));
}

void TstCHILDWIN::fermerNeFaitRien() {
  // "&Fermer" ne ferme ni la fenêtre active ni sa voie.
  PairePty pty;
  QPointer<TMDIChild> f = OuvreFenetreSerie(pty.esclave());
  QVERIFY(f);
  QCOMPARE(FenPrinc->EnfantActif(), static_cast<QWidget *>(f));
  FenPrinc->Fermer1->trigger();
  QTest::qWait(50);
  QVERIFY(f);
  QCOMPARE(FenPrinc->Enfants().size(), 1);
  QVERIFY(Voies[f->Voie].Occupee);
  QCOMPARE(Voies[f->Voie].Etat, int(Repos));
  QVERIFY(boites->boites.isEmpty());
  pty.ecrit("0123456789");
  QTRY_COMPARE_WITH_TIMEOUT(Lignes(f).size(), 2, 5000);
}

void TstCHILDWIN::deuxOuvrirDeSuite() {
  // Deux fenêtres créées avant le premier tic : le dialogue partagé sert
  // l'une, puis l'autre, jamais les deux à la fois.
  PairePty a, b;
  QStringList ports = {a.esclave(), b.esclave()};
  int reponses = 0;
  QTimer repondeur;
  repondeur.setInterval(5);
  QObject::connect(&repondeur, &QTimer::timeout, [&] {
    if (!FenSelCom->isVisible() || reponses >= ports.size())
      return;
    ReglagesConnus(*FenSelCom);
    FenSelCom->SelPort->setEditText(ports[reponses++]);
    FenSelCom->BitBtn1->click();
  });
  repondeur.start();
  QCOMPARE(FenPrinc->Ouvrir1Click(), 1);
  QCOMPARE(FenPrinc->Ouvrir1Click(), 2);
  QTRY_COMPARE(reponses, 2);
  QTRY_COMPARE(Voies[1].Etat, int(Repos));
  QTRY_COMPARE(Voies[2].Etat, int(Repos));
  QCOMPARE(Voies[1].NomPort, a.esclave());
  QCOMPARE(Voies[2].NomPort, b.esclave());
  QVERIFY(boites->boites.isEmpty());
}

void TstCHILDWIN::fermeture_data() {
  QTest::addColumn<int>("etat");
  QTest::newRow("repos") << int(Repos);
  QTest::newRow("capture sur longueur") << int(CaptureLongueur);
  QTest::newRow("attente du caractère de stop") << int(AttenteCarFin);
  QTest::newRow("écriture qui ne finit pas") << int(EcritureEnCours);
}

void TstCHILDWIN::fermeture() {
  QFETCH(int, etat);
  PairePty pty;
  QPointer<TMDIChild> f = OuvreFenetreSerie(pty.esclave(), [&](TFenSelCom &d) {
    // Sans time-out, la lecture et l'écriture ne finissent pas d'elles-mêmes ;
    // l'attente du caractère de stop, elle, finit sur le time-out global.
    d.SelTimeOut->setValue(etat == int(AttenteCarFin) ? 600000 : 0);
    d.SelSurCar->setChecked(etat == int(AttenteCarFin));
  });
  QVERIFY(f);
  const int voie = f->Voie;
  if (etat == int(CaptureLongueur) || etat == int(AttenteCarFin))
    pty.ecrit("A");
  if (etat == int(EcritureEnCours)) {
    // Le pseudo-terminal ne prend pas tout ce que l'autre bout ne lit pas.
    f->eEcritText->setPlainText(QString(16384, QLatin1Char('Z')));
    f->btnEcrireClick();
  }
  QTRY_COMPARE(Voies[voie].Etat, etat);
  QTest::qWait(50);
  QCOMPARE(Voies[voie].Etat, etat);
  f->parentWidget()->close();
  QTRY_VERIFY(!f);
  QVERIFY(!Voies[voie].Occupee);
  QCOMPARE(Voies[voie].HandleVoie, -1);
  QCOMPARE(Voies[voie].Etat, 0);
  // Le port est rendu : une autre ouverture du même périphérique réussit.
  QCOMPARE(SondePort(pty.esclave()), EtatPort::Libre);
  FixeNomPort(20, pty.esclave());
  QVERIFY(OuvreVoie(20));
  FermeVoie(20);
  QVERIFY(boites->boites.isEmpty());
}

void TstCHILDWIN::constructeurs() {
  PairePty pty;
  QPointer<TMDIChild> f = OuvreFenetreSerie(pty.esclave());
  QVERIFY(f);
  // "Trame Imaje" : la fenêtre outil se montre devant, sans bloquer le cadre.
  QVERIFY(!FenImaje->isVisible());
  QTest::mouseClick(f->Button1, Qt::LeftButton);
  QVERIFY(FenImaje->isVisible());
  QVERIFY(FenImaje->windowFlags() & Qt::WindowStaysOnTopHint);
  QVERIFY(!FenImaje->isModal());
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
  pty.ecrit("0123456789");
  QTRY_COMPARE_WITH_TIMEOUT(LignesDebutant(f, "10/10:").size(), 1, 5000);
  FenImaje->hide();

  // "Logo" : le dialogue modal tourne pendant que l'automate reçoit, et sa
  // trame part sur cette fenêtre-ci.
  bool vu = false;
  QByteArray recu;
  RepondeurDialogue repondeur(FenLogo);
  repondeur.Ajoute(
      [&](QDialog *) {
        vu = true;
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(FenLogo));
        pty.ecrit("ABCDEFGHIJ");
        QTRY_COMPARE_WITH_TIMEOUT(LignesDebutant(f, "10/10:").size(), 2, 5000);
        QTest::mouseClick(FenLogo->btnGenerer, Qt::LeftButton);
        QTest::mouseClick(FenLogo->Button9, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT((recu += pty.lit()).size() >= 8201, 10000);
      },
      false);
  QTest::mouseClick(f->Button2, Qt::LeftButton);
  // Le retour de la souris vient après la fermeture du dialogue.
  QVERIFY(vu);
  QVERIFY(!FenLogo->isVisible());
  QCOMPARE(recu.size(), 8201);
  QVERIFY(recu.startsWith("\x1B"
                          "X1L0100"));
  QCOMPARE(LignesDebutant(f, "8201:").size(), 1);
  QCOMPARE(LignesDebutant(f, "10/10:")[1], QStringLiteral("10/10: 41 42 43 44 45 46 47 48 49 4A"
                                                          "[ABCDEFGHIJ]<OK>"));
  QTRY_COMPARE(Voies[f->Voie].Etat, int(Repos));
  QVERIFY(boites->boites.isEmpty());
  f->parentWidget()->close();
  QTRY_VERIFY(!f);
}

namespace {
// Un vrai serveur Modbus RTU derrière une paire de pseudo-terminaux socat.
// Avec un rang, un relais (une seconde paire) abîme cet octet de chaque
// réponse avant qu'elle n'arrive à la fenêtre.
class ServeurModbus {
public:
  explicit ServeurModbus(int rangAbime = -1) : rang(rangAbime) {}
  ~ServeurModbus() {
    for (QProcess *p : {&relais, &serveur}) {
      p->kill();
      p->waitForFinished(5000);
    }
    for (QProcess *p : {&socat, &socat2}) {
      p->terminate();
      p->waitForFinished(5000);
    }
  }
  ServeurModbus(const ServeurModbus &) = delete;
  ServeurModbus &operator=(const ServeurModbus &) = delete;

  // La voie de la fenêtre, ou vide si un pair n'a pas démarré.
  QString Demarre() {
    const QString fenetre = dir.filePath("fenetre"), cote = dir.filePath("serveur");
    const QString relaisF = dir.filePath("relaisF"), relaisS = dir.filePath("relaisS");
    const bool avecRelais = rang >= 0;
    Paire(socat, fenetre, avecRelais ? relaisF : cote);
    if (avecRelais)
      Paire(socat2, relaisS, cote);
    QDeadlineTimer fin(10000);
    while (!(QFile::exists(fenetre) && QFile::exists(cote)) && !fin.hasExpired())
      QTest::qWait(20);
    if (!QFile::exists(fenetre) || !QFile::exists(cote))
      return {};
    serveur.setProcessChannelMode(QProcess::ForwardedChannels);
    serveur.start("/usr/bin/python3", {Pair("serveur_modbus_rtu.py"), cote});
    if (!serveur.waitForStarted(5000))
      return {};
    if (avecRelais) {
      relais.start("/usr/bin/python3",
                   {Pair("relais_abime.py"), relaisF, relaisS, QString::number(rang)});
      if (!relais.waitForStarted(5000) || !relais.waitForReadyRead(10000))
        return {};
    }
    QTest::qWait(1500); // le serveur ouvre son port
    return fenetre;
  }

private:
  static QString Pair(const char *script) {
    return QStringLiteral(MARVESTO_SOURCE_DIR "/tests/peers/") + QLatin1String(script);
  }
  static void Paire(QProcess &p, const QString &a, const QString &b) {
    p.start("socat", {"-d", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
  }
  int rang;
  QTemporaryDir dir;
  QProcess socat, socat2, serveur, relais;
};
} // namespace

void TstCHILDWIN::modbusRTU() {
  ServeurModbus pair;
  const QString voie = pair.Demarre();
  QVERIFY2(!voie.isEmpty(), "socat, pymodbus (scripts/deps.sh)");
  QPointer<TMDIChild> f = OuvreFenetreSerie(voie, [](TFenSelCom &d) {
    d.SelLongAttend->setValue(25);
    d.SelAvecCRC16->setChecked(true);
    d.SelTimeOut->setValue(1000);
  });
  QVERIFY(f);
  // Le lien de socat reste le nom de la voie : il la retrouve.
  QCOMPARE(Voies[f->Voie].NomPort, voie);
  f->eEcritText->setPlainText("#01#03#00#00#00#0A");
  f->btnEcrire->click();
  QTRY_VERIFY_WITH_TIMEOUT(!LignesDebutant(f, "25/25:").isEmpty(), 15000);
  QCOMPARE(LignesDebutant(f, "8:"),
           QStringList{QStringLiteral("8: 01 03 00 00 00 0A C5 CD[......ÅÍ]<EMISSION>")});
  const QString reponse = LignesDebutant(f, "25/25:")[0];
  QVERIFY2(reponse.startsWith("25/25: 01 03 14"), qPrintable(reponse));
  QVERIFY(reponse.endsWith("<OK>"));
  f->parentWidget()->close();
  QTRY_VERIFY(!f);
}

void TstCHILDWIN::appareilPourClientModbus() {
  // La fenêtre joue l'esclave absent pour un vrai client Modbus RTU : la
  // règle répond à sa lecture, le CRC ajouté par les trailers de la fenêtre,
  // et le client prend la réponse.
  QTemporaryDir dir;
  const QString fenetre = dir.filePath("fenetre"), cote = dir.filePath("client");
  QProcess socat, client;
  socat.start("socat", {"-d", "pty,raw,echo=0,link=" + fenetre, "pty,raw,echo=0,link=" + cote});
  QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(fenetre) && QFile::exists(cote), "socat", 10000);
  QPointer<TMDIChild> f = OuvreFenetreSerie(fenetre, [](TFenSelCom &d) {
    d.SelLongAttend->setValue(8);
    d.SelAvecCRC16->setChecked(true);
    d.SelTimeOut->setValue(1000);
  });
  QVERIFY(f);
  QVERIFY(f->Coeur->Auto.Reponses.Remplace(
      {{"#01#03#00#00#00#02*", "#01#03#04#12#34#56#78", true, true, 0}}));
  f->Coeur->Auto.Reponses.MetEnMarche(true);
  client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  client.start("/usr/bin/python3",
               {QStringLiteral(MARVESTO_SOURCE_DIR "/tests/peers/client_modbus_rtu.py"), cote});
  QVERIFY(client.waitForStarted(5000));
  QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 15000);
  QCOMPARE(client.readAllStandardOutput().trimmed(), QByteArray("REGISTRES 4660 22136"));
  QCOMPARE(client.exitCode(), 0);
  QCOMPARE(LignesDebutant(f, "8/8:"),
           QStringList{QStringLiteral("8/8: 01 03 00 00 00 02 C4 0B[......Ä.]<OK>")});
  const QStringList emises = LignesDebutant(f, "9:");
  QCOMPARE(emises.size(), 1);
  QVERIFY2(emises[0].startsWith("9: 01 03 04 12 34 56 78 ") &&
               emises[0].endsWith("<EMISSION> <AUTO>"),
           qPrintable(emises[0]));
  QCOMPARE(f->Coeur->Auto.Reponses.Coups(), QList<int>{1});
  f->parentWidget()->close();
  QTRY_VERIFY(!f);
  socat.terminate();
  socat.waitForFinished(5000);
}

void TstCHILDWIN::modbusRTUOptions_data() {
  QTest::addColumn<int>("rang");
  QTest::addColumn<QString>("reponse");
  QTest::addColumn<QString>("controle");
  QTest::addColumn<QString>("sens");
  // Registres 0 à 2 du serveur : 1000, 1001, 1002.
  QTest::newRow("réponse intacte") << -1 << "11/11: 01 03 06 10 00 10 01 10 02 FA E4<OK> +"
                                   << " <CRC OK>"
                                   << "Modbus 01 lecture de 3 registres : 1000 1001 1002, CRC OK";
  // L'octet de rang 5 inversé par le relais : 10 01 devient EF 01.
  QTest::newRow("un octet abîmé")
      << 5 << "11/11: 01 03 06 10 00 EF 01 10 02 FA E4<OK> +"
      << " <CRC faux : attendu "
      << "Modbus 01 lecture de 3 registres : 1000 EF01 1002, CRC faux : attendu ";
}

void TstCHILDWIN::modbusRTUOptions() {
  // Toutes les options sur un vrai serveur : heure, temps de réponse,
  // contrôle du CRC et sens.
  QFETCH(int, rang);
  QFETCH(QString, reponse);
  QFETCH(QString, controle);
  QFETCH(QString, sens);
  ServeurModbus pair(rang);
  const QString voie = pair.Demarre();
  QVERIFY2(!voie.isEmpty(), "socat, pymodbus (scripts/deps.sh)");
  QPointer<TMDIChild> f = OuvreFenetreSerie(voie, [](TFenSelCom &d) {
    d.SelLongAttend->setValue(11);
    d.SelAvecCRC16->setChecked(true);
    d.SelAvecChaine->setChecked(false);
    d.SelTimeOut->setValue(1000);
    for (QCheckBox *c : {d.SelHorodatage, d.SelTempsReponse, d.SelVerifierReponses, d.SelDecoder})
      c->setChecked(true);
  });
  QVERIFY(f);
  f->eEcritText->setPlainText("#01#03#00#00#00#03");
  f->btnEcrire->click();
  // Chaque ligne d'entrée commence par son heure ; celles du sens, non.
  const QRegularExpression heure(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "));
  auto lignes = [&] {
    QStringList r = Lignes(f);
    for (QString &l : r)
      l.remove(heure);
    return r;
  };
  auto reception = [&] {
    const QStringList l = lignes();
    for (qsizetype k = 0; k < l.size(); ++k)
      if (l[k].startsWith("11/11:"))
        return int(k);
    return -1;
  };
  QTRY_VERIFY_WITH_TIMEOUT(reception() >= 0, 15000);
  const QStringList l = lignes();
  const int i = reception();
  QVERIFY(i >= 2 && i + 1 < l.size());
  QVERIFY(Lignes(f)[i].contains(heure));
  QCOMPARE(l[i - 2], QStringLiteral("8: 01 03 00 00 00 03 05 CB<EMISSION>"));
  QCOMPARE(l[i - 1],
           QStringLiteral("Modbus 01 lecture de 3 registres à partir de 0000 (0), CRC OK"));
  QVERIFY2(l[i].startsWith(reponse), qPrintable(l[i]));
  QVERIFY2(l[i + 1].startsWith(sens), qPrintable(l[i + 1]));
  // "+N ms <contrôle>" : le temps se lit sur les dates du port, bien sous
  // le tic de 10 ms.
  const QString suite = l[i].mid(reponse.size());
  const qsizetype ms = suite.indexOf(QStringLiteral(" ms"));
  QVERIFY2(ms > 0 && suite.mid(ms + 3).startsWith(controle), qPrintable(l[i]));
  bool ok = false;
  const double n = suite.left(ms).toDouble(&ok);
  QVERIFY2(ok, qPrintable(l[i]));
  // Le chiffre lui-même se mesure au banc (bench_serie_latence) : ici, seulement
  // qu'il appartient à cet échange, donc sous le time-out de 1000 ms.
  QVERIFY2(n >= 0 && n < 1000, qPrintable(l[i]));
  qInfo("%s", qPrintable(l[i]));
  const QString captures = qEnvironmentVariable("MARVESTO_CAPTURES");
  if (!captures.isEmpty()) {
    // Assez large pour que la ligne se lise sans défiler.
    f->parentWidget()->resize(900, 300);
    QTest::qWait(50);
    QVERIFY(f->parentWidget()->grab().save(
        captures + (rang < 0 ? QStringLiteral("/fenetre-serie-options.png")
                             : QStringLiteral("/fenetre-serie-crc-faux.png"))));
  }
  f->parentWidget()->close();
  QTRY_VERIFY(!f);
}

void TstCHILDWIN::ligneEtFichier() {
  PairePty pty;
  QVERIFY(pty.ok());
  QPointer<TMDIChild> f = OuvreFenetreSerie(pty.esclave());
  QVERIFY(f);
  // Un pseudo-terminal n'a pas de lignes de modem : dit une fois, sans boîte.
  QTRY_COMPARE(f->lLignes->text(), QStringLiteral("non disponibles"));
  QVERIFY(!f->SelDTR->isEnabled());
  QVERIFY(!f->SelRTS->isEnabled());
  QVERIFY(f->btnBreak->isEnabled());
  QVERIFY(f->btnFichier->isEnabled());
  QVERIFY(f->ProgresFichier->isHidden());

  // Un méga-octet, octets quelconques, arrivé tel quel à l'autre bout.
  QTemporaryFile fichier;
  QVERIFY(fichier.open());
  QByteArray contenu(1 << 20, 0);
  quint32 x = 12345;
  for (char &c : contenu) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 24);
  }
  fichier.write(contenu);
  fichier.flush();
  // La taille de dessin, pour la capture : le cadre de l'essai est plus étroit.
  QWidget *sous = f->parentWidget();
  sous->resize(sous->size() + f->sizeHint() - f->size());
  QVERIFY(f->EnvoieFichier(fichier.fileName()));
  QByteArray recu;
  bool progresVu = false;
  QElapsedTimer montre;
  montre.start();
  while (recu.size() < contenu.size() && montre.elapsed() < 60000) {
    recu += pty.lit();
    const bool enCours = !f->ProgresFichier->isHidden() && f->ProgresFichier->value() > 0;
    // MARVESTO_CAPTURES=dossier : la fenêtre au milieu de l'envoi y est laissée.
    const QString captures = qEnvironmentVariable("MARVESTO_CAPTURES");
    if (enCours && !progresVu && !captures.isEmpty() && f->ProgresFichier->value() > 300)
      QVERIFY(
          f->parentWidget()->grab().save(captures + QStringLiteral("/fenetre-serie-fichier.png")));
    progresVu = progresVu || (enCours && f->ProgresFichier->value() > 300);
    QTest::qWait(1);
  }
  QCOMPARE(recu.size(), contenu.size());
  QVERIFY(recu == contenu);
  QVERIFY(progresVu);
  QTRY_VERIFY(f->ProgresFichier->isHidden());
  QVERIFY(f->btnFichier->isEnabled());
  const QStringList lignes = f->Affiche->toPlainText().split(QLatin1Char('\n'));
  // L'heure en tête quand un essai d'avant l'a laissée au dialogue.
  QVERIFY2(lignes.last().endsWith(QStringLiteral("Fichier %1 envoyé : 1048576 octets")
                                      .arg(QFileInfo(fichier.fileName()).fileName())),
           qPrintable(lignes.last()));
  QVERIFY(boites->boites.isEmpty());
}

QTEST_MAIN(TstCHILDWIN)
#include "tst_CHILDWIN.moc"
