/*
 * Builds a tool window for composing a message and keeps the displayed bytes in step with the
 * inputs. The constructor creates the widgets from the default values of ChampsImaje and connects
 * the inputs last. A change then goes through seTeteChange to the member CalculeMessage, which
 * takes a snapshot with LitChamps, passes it to the free function of the same name and spreads the
 * result over the labels and lMessage. Button1Click emits the text of lMessage, so what is shown
 * is what is handed over for sending. The first calculation comes from showEvent, not from the
 * constructor.
 */
#include "UImaje.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Fabrique;

// Shared pointer to the window; the destructor resets it, so code using it must accept null.
TFenImaje *FenImaje = nullptr;

namespace {
// Étiquette d'affichage d'octets : bleu marine, gras.
QLabel *Octets(QWidget *parent, const char *nom) {
  QLabel *l = Valeur(parent, nom, QString());
  // The palette is copied, changed and set back, because a change to the copy alone would not
  // reach the label; the font below follows the same path.
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor(0, 0, 128));
  l->setPalette(p);
  // Bold has to be applied before fontMetrics is read, so that the minimum height is measured on
  // the font really displayed.
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  // Vide à la construction, écrite à l'affichage : la ligne doit déjà tenir.
  l->setMinimumHeight(l->fontMetrics().height());
  return l;
}

// Largeur de deux octets affichés ("#00#00") dans la police de l'étiquette :
// la colonne doit les tenir avant même que le calcul ne les écrive.
int LargeurDeuxOctets(const QLabel *l) {
  // The measure uses the label's own bold font, plus 6 pixels of margin; call it only on a label
  // already made by Octets.
  return l->fontMetrics().horizontalAdvance(QStringLiteral("#00#00")) + 6;
}

} // namespace

// The order matters: widgets first, then the default check states, then the connections. The
// handler reads all the inputs at once through LitChamps, so it must not run while some member
// pointers are still null.
TFenImaje::TFenImaje(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FenImaje"));
  setWindowTitle(QStringLiteral("Test trame Imaje"));
  resize(1000, 704);
  // Single source of the starting values: changing a default in ChampsImaje changes what the
  // window shows when it opens.
  const ChampsImaje d;

  // The outer layout holds GroupBox1 and the button bar; the inner one, pile, stacks header,
  // blocks, text and frame inside the group.
  auto *principal = new QVBoxLayout(this);
  GroupBox1 = new QGroupBox(QStringLiteral("Envoi d'un message compet hors bibliothèque"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  principal->addWidget(GroupBox1, 1);
  auto *pile = new QVBoxLayout(GroupBox1);

  // En-tête
  {
    auto *h = new QHBoxLayout;
    auto *g = new QGridLayout;
    // Columns 0 to 2 hold label, input and bytes of the left half, column 3 is a 20 pixel gap, and
    // columns 4 to 6 repeat the pattern on the right.
    g->addWidget(Libelle(GroupBox1, QStringLiteral("Identifiant :")), 0, 0);
    // The assignment inside the call stores the widget in its member and places it in the grid at
    // once; the same form is used for the other widgets.
    g->addWidget(seIdentifiant = Champ(GroupBox1, "seIdentifiant", 0, 255, d.seIdentifiant), 0, 1);
    g->addWidget(lIdentifiant = Octets(GroupBox1, "lIdentifiant"), 0, 2);
    g->addWidget(Libelle(GroupBox1, QStringLiteral("Longeur :")), 1, 0);
    g->addWidget(lLongueur = Octets(GroupBox1, "lLongueur"), 1, 2);
    g->addWidget(Libelle(GroupBox1, QStringLiteral("Tête :")), 0, 4);
    g->addWidget(seTete = Champ(GroupBox1, "seTete", 0, 255, d.seTete), 0, 5);
    g->addWidget(lTete = Octets(GroupBox1, "lTete"), 0, 6);
    g->addWidget(Libelle(GroupBox1, QStringLiteral("Structure :")), 1, 4);
    g->addWidget(lStr = Octets(GroupBox1, "lStr"), 1, 6);
    // The column is 70 pixels wide at least and grows with the font: a measured width of 60 stays
    // at 70, while 86 gives 86.
    g->setColumnMinimumWidth(2, qMax(70, LargeurDeuxOctets(lLongueur)));
    g->setColumnMinimumWidth(3, 20);
    g->setColumnMinimumWidth(6, qMax(70, LargeurDeuxOctets(lStr)));
    h->addLayout(g);
    h->addSpacing(20);
    cPostD = new TGroupeRadio(GroupBox1, "cPostD", QStringLiteral("Nombre de post date"),
                              {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")},
                              Qt::Horizontal);
    // The choice is set before the Click signal is connected, so it starts no calculation.
    cPostD->FixeItemIndex(d.cPostD);
    h->addWidget(cPostD, 0, Qt::AlignTop);
    h->addStretch(1);
    pile->addLayout(h);
  }

  auto *blocs = new QHBoxLayout;
  // Paramètres généraux
  {
    GroupBox2 = new TGroupeCoche(GroupBox1, "cGeneraux", QStringLiteral("Paramètres généraux"));
    // Not a second box: cGeneraux points to the one in the group's title, so reading or connecting
    // it acts on the group itself. cCompteur1 and cHor work the same way.
    cGeneraux = GroupBox2->Coche;
    QWidget *p = GroupBox2;
    auto *g = new QGridLayout(p);
    g->setVerticalSpacing(2);
    // Three parallel tables indexed by bit number: names, captions and members must keep the same
    // order, or a caption would drive the wrong bit.
    const char *noms[8] = {"genB0", "genB1", "genB2", "genB3", "genB4", "genB5", "genB6", "genB7"};
    const QString textes[8] = {QStringLiteral("Mode din"),
                               QStringLiteral("Unité marge en HTrame (mm sinon)"),
                               QStringLiteral("Déclenchement répétitif"),
                               QStringLiteral("Déclenchement manuel"),
                               QStringLiteral("Mode tachy"),
                               QStringLiteral("Sens vertical inversé"),
                               QStringLiteral("Sens horizontal inversé"),
                               QStringLiteral("Message inversé")};
    // Holds the addresses of the members, not their values, which are still null here; writing
    // through *cases[k] in the loop fills the member itself.
    QCheckBox **cases[8] = {&genB0, &genB1, &genB2, &genB3, &genB4, &genB5, &genB6, &genB7};
    // Les huit bits de O1, du bit 7 au bit 0, serrés.
    auto *bits = new QVBoxLayout;
    bits->setSpacing(0);
    // Counting down puts genB7 on the top line and genB0 on the bottom one.
    for (int k = 7; k >= 0; --k)
      bits->addWidget(*cases[k] = Case(p, noms[k], textes[k]));
    g->addLayout(bits, 0, 0, 1, 2);
    g->addWidget(lO1 = Octets(p, "lO1"), 0, 2, Qt::AlignTop);
    // Row 0 is taken by the check boxes and lO1, so the spin boxes start at row 1.
    int l = 1;
    // Adds one row of caption, input and bytes. The members are passed as references to pointers
    // so that they get filled here, and l moves on at each call, so the order of the calls is the
    // order on screen.
    auto ligne = [&](const QString &libelle, QSpinBox *&s, const char *nom, int min, int max,
                     int val, QLabel *&lab, const char *nomLab) {
      g->addWidget(Libelle(p, libelle), l, 0);
      g->addWidget(s = Champ(p, nom, min, max, val), l, 1);
      g->addWidget(lab = Octets(p, nomLab), l, 2);
      ++l;
    };
    ligne(QStringLiteral("Valeur multitop"), seGenO2, "seGenO2", 0, 255, d.seGenO2, lO2, "lO2");
    ligne(QStringLiteral("Filtrage top objet ( x100µs )"), seGenO3, "seGenO3", 0, 255, d.seGenO3,
          lO3, "lO3");
    ligne(QStringLiteral("Division trachy"), seGenO4, "seGenO4", 0, 255, d.seGenO4, lO4, "lO4");
    // This input and the next three start at 1, unlike the others in this block, so zero cannot be
    // entered for them.
    ligne(QStringLiteral("Marge aller"), seGenO5, "seGenO5", 1, 9999, d.seGenO5, lO5, "lO5");
    ligne(QStringLiteral("Marge retour"), seGenO7, "seGenO7", 1, 9999, d.seGenO7, lO7, "lO7");
    ligne(QStringLiteral("Intervalle"), seGenO9, "seGenO9", 1, 9999, d.seGenO9, lO9, "lO9");
    ligne(QStringLiteral("Vitesse impression"), seGenO11, "seGenO11", 1, 9999, d.seGenO11, lO11,
          "lO11");
    // Deux octets : 0..65535.
    ligne(QStringLiteral("Numéro algorythme"), seGenO13, "seGenO13", 0, 65535, d.seGenO13, lO13,
          "lO13");
    // After the eight calls l is 9, the first free row; giving it the stretch pushes the rows
    // above together at the top.
    g->setRowStretch(l, 1);
    g->setColumnStretch(0, 1);
    // La colonne des octets doit tenir deux octets sans être rognée.
    g->setColumnMinimumWidth(2, LargeurDeuxOctets(lO13));
    // The stretch factors 4, 4 and 3 share the width between the three blocks: 990 pixels give
    // about 360, 360 and 270, as far as the minimum widths allow.
    blocs->addWidget(GroupBox2, 4);
  }
  // Compteur 1
  {
    GroupBox3 = new TGroupeCoche(GroupBox1, "cCompteur1", QStringLiteral("Compteur 1"));
    cCompteur1 = GroupBox3->Coche;
    QWidget *p = GroupBox3;
    auto *g = new QGridLayout(p);
    g->setVerticalSpacing(2);
    int l = 0;
    g->addWidget(Libelle(p, QStringLiteral("Nombre de chiffres :")), l, 0);
    g->addWidget(seCO1 = Champ(p, "seCO1", 0, 15, d.seCO1), l, 1);
    // The row number advances only with the last widget of a row, so caption, input and bytes all
    // land on row 0. Moving the l++ to an earlier widget would split the row.
    g->addWidget(lCO1 = Octets(p, "lCO1"), l++, 2);
    g->addWidget(cCO1_4 = Case(p, "cCO1_4", QStringLiteral("Décrémentation"), d.cCO1_4), l++, 0, 1,
                 2);
    g->addWidget(cCO1_5 = Case(p, "cCO1_5", QStringLiteral("Init sur top objet"), d.cCO1_5), l++, 0,
                 1, 2);
    // Bit 6 inutilisé : la case reste grisée, le bit à 0.
    g->addWidget(cCO1_6 = Case(p, "cCO1_6", QStringLiteral("Inutilisé"), d.cCO1_6), l++, 0, 1, 2);
    cCO1_6->setEnabled(false);
    g->addWidget(cCO1_7 = Case(p, "cCO1_7", QStringLiteral("Affichage zéros en tête"), d.cCO1_7),
                 l++, 0, 1, 2);
    // l is not advanced here, because lCO2 goes on this same row 5; the next line moves to row 6,
    // where the helper below takes over.
    g->addWidget(cCO2 = Case(p, "cCO2", QStringLiteral("Incrémentation objet/message"), d.cCO2), l,
                 0, 1, 2);
    g->addWidget(lCO2 = Octets(p, "lCO2"), l++, 2);
    auto ligne = [&](const QString &libelle, QSpinBox *&s, const char *nom, int max, int val,
                     QLabel *&lab, const char *nomLab) {
      g->addWidget(Libelle(p, libelle), l, 0);
      g->addWidget(s = Champ(p, nom, 0, max, val), l, 1);
      g->addWidget(lab = Octets(p, nomLab), l, 2);
      ++l;
    };
    // Nine digits is the widest limit of this form that a spin box can hold: 999999999 fits in a
    // 32-bit int, whose maximum is 2147483647, but ten nines would not.
    ligne(QStringLiteral("Valeur de départ"), seCO3, "seCO3", 999999999, d.seCO3, lCO3, "lCO3");
    ligne(QStringLiteral("Valeur finale"), seCO4, "seCO4", 999999999, d.seCO4, lCO4, "lCO4");
    ligne(QStringLiteral("Pas d'incrément"), seCO5, "seCO5", 99, d.seCO5, lCO5, "lCO5");
    ligne(QStringLiteral("Diviseur d'incrément"), seCO6, "seCO6", 99999, d.seCO6, lCO6, "lCO6");
    g->setRowStretch(l, 1);
    g->setColumnStretch(0, 1);
    // Le diviseur s'écrit sur quatre octets, les valeurs sur neuf chiffres.
    g->setColumnMinimumWidth(
        2, lCO6->fontMetrics().horizontalAdvance(QStringLiteral("#00#00#00#00")) + 6);
    blocs->addWidget(GroupBox3, 4);
  }
  // Code horaire
  {
    GroupBox4 = new TGroupeCoche(GroupBox1, "cHor", QStringLiteral("Code horaire"));
    cHor = GroupBox4->Coche;
    QWidget *p = GroupBox4;
    auto *g = new QGridLayout(p);
    g->addWidget(Libelle(p, QStringLiteral("Temps de début")), 0, 0, 1, 3);
    g->addWidget(seH1 = Champ(p, "seH1", 0, 23, d.seH1), 1, 0);
    g->addWidget(seH2 = Champ(p, "seH2", 0, 59, d.seH2), 1, 1);
    // There is no lH2 and no lH4: the two spin boxes of a row share one byte label.
    g->addWidget(lH1 = Octets(p, "lH1"), 1, 2);
    g->addWidget(Libelle(p, QStringLiteral("Intervalle")), 2, 0, 1, 3);
    g->addWidget(seH3 = Champ(p, "seH3", 0, 23, d.seH3), 3, 0);
    g->addWidget(seH4 = Champ(p, "seH4", 0, 59, d.seH4), 3, 1);
    g->addWidget(lH3 = Octets(p, "lH3"), 3, 2);
    gH5 = new TGroupeRadio(p, "gH5", QString(),
                           {QStringLiteral("Numérique"), QStringLiteral("Alphabétique"),
                            QStringLiteral("Alphanumérique")});
    gH5->FixeItemIndex(d.gH5);
    g->addWidget(gH5, 4, 0, 1, 2);
    g->addWidget(lH5 = Octets(p, "lH5"), 4, 2);
    g->setRowStretch(5, 1);
    g->setColumnStretch(2, 1);
    blocs->addWidget(GroupBox4, 3);
  }
  pile->addLayout(blocs);

  auto *texte = new QGroupBox(QStringLiteral("Texte du message"), GroupBox1);
  {
    auto *h = new QHBoxLayout(texte);
    h->addWidget(eTexte = Edition(texte, "eTexte", d.eTexte));
  }
  pile->addWidget(texte);

  lMessage = new TTexteTrame(GroupBox1, "lMessage");
  QFont courier(QStringLiteral("Courier New"));
  // Where Courier New is not installed, the hint makes Qt look for another fixed-width font, so
  // the bytes stay aligned.
  courier.setStyleHint(QFont::Monospace);
  courier.setBold(true);
  lMessage->setFont(courier);
  lMessage->setMinimumHeight(40);
  pile->addWidget(lMessage, 1);

  auto *bas = new QHBoxLayout;
  bas->addWidget(Button1 = Bouton(this, "Button1", QStringLiteral("Envoyer")));
  bas->addStretch(1);
  principal->addLayout(bas);

  // The title boxes are set before their toggled signals are connected below, so these three lines
  // start no calculation.
  cGeneraux->setChecked(d.cGeneraux);
  cCompteur1->setChecked(d.cCompteur1);
  cHor->setChecked(d.cHor);

  // Un seul gestionnaire pour les 38 entrées : la trame suit chaque changement.
  for (QSpinBox *s :
       {seIdentifiant, seTete, seGenO2, seGenO3, seGenO4, seGenO5, seGenO7, seGenO9, seGenO11,
        seGenO13, seCO1, seCO3, seCO4, seCO5, seCO6, seH1, seH2, seH3, seH4})
    connect(s, &QSpinBox::valueChanged, this, &TFenImaje::seTeteChange);
  // textChanged also fires when the text is set from code, which textEdited would not do. The slot
  // takes no argument, so Qt drops the one carried by the signal.
  connect(eTexte, &QLineEdit::textChanged, this, &TFenImaje::seTeteChange);
  for (QCheckBox *c : {genB0, genB1, genB2, genB3, genB4, genB5, genB6, genB7, cCO1_4, cCO1_5,
                       cCO1_6, cCO1_7, cCO2, cGeneraux, cCompteur1, cHor})
    connect(c, &QCheckBox::toggled, this, &TFenImaje::seTeteChange);
  for (TGroupeRadio *r : {cPostD, gH5})
    connect(r, &TGroupeRadio::Click, this, &TFenImaje::seTeteChange);
  connect(Button1, &QPushButton::clicked, this, &TFenImaje::Button1Click);
  // Fenêtre outil et non dialogue : Échap la ferme comme il ferme les autres
  // constructeurs.
  auto *echap = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  echap->setObjectName(QStringLiteral("Echap"));
  connect(echap, &QShortcut::activated, this, &QWidget::close);
  CentreSurEcran(this);
}

// The test keeps the destruction of one window from clearing the pointer while it designates
// another.
TFenImaje::~TFenImaje() {
  if (FenImaje == this)
    FenImaje = nullptr;
}

// Recalculates at each show event, which fills the labels on first opening, when no input has
// changed yet.
void TFenImaje::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  FormShow();
}

void TFenImaje::FormShow() { CalculeMessage(); }

void TFenImaje::seTeteChange() { CalculeMessage(); }

// Copies each input into a plain value, so the calculation needs no widget. A new input must be
// created, connected in the constructor and copied here: if the copy is left out, the field
// silently keeps its ChampsImaje default.
ChampsImaje TFenImaje::LitChamps() const {
  ChampsImaje c;
  c.seIdentifiant = seIdentifiant->value();
  c.seTete = seTete->value();
  c.cPostD = cPostD->ItemIndex();
  // The three presence boxes are copied as flags only. The inputs of an unticked block are still
  // read below; nothing is filtered at this stage.
  c.cGeneraux = cGeneraux->isChecked();
  c.cCompteur1 = cCompteur1->isChecked();
  c.cHor = cHor->isChecked();
  // Same order as in the constructor: box genBk goes to index k, so ticking genB3 sets genB[3].
  const QCheckBox *cases[8] = {genB0, genB1, genB2, genB3, genB4, genB5, genB6, genB7};
  for (std::size_t k = 0; k < 8; ++k)
    c.genB[k] = cases[k]->isChecked();
  c.seGenO2 = seGenO2->value();
  c.seGenO3 = seGenO3->value();
  c.seGenO4 = seGenO4->value();
  c.seGenO5 = seGenO5->value();
  c.seGenO7 = seGenO7->value();
  c.seGenO9 = seGenO9->value();
  c.seGenO11 = seGenO11->value();
  c.seGenO13 = seGenO13->value();
  c.seCO1 = seCO1->value();
  c.cCO1_4 = cCO1_4->isChecked();
  c.cCO1_5 = cCO1_5->isChecked();
  c.cCO1_6 = cCO1_6->isChecked();
  c.cCO1_7 = cCO1_7->isChecked();
  c.cCO2 = cCO2->isChecked();
  c.seCO3 = seCO3->value();
  c.seCO4 = seCO4->value();
  c.seCO5 = seCO5->value();
  c.seCO6 = seCO6->value();
  c.seH1 = seH1->value();
  c.seH2 = seH2->value();
  c.seH3 = seH3->value();
  c.seH4 = seH4->value();
  c.gH5 = gH5->ItemIndex();
  c.eTexte = eTexte->text();
  return c;
}

// The leading :: is required: inside the class the bare name finds this member, which takes no
// argument, and the call would not compile.
void TFenImaje::CalculeMessage() {
  const AffichageImaje a = ::CalculeMessage(LitChamps());
  // Pairs each label with the address of its text. The pointers refer to the local a, which
  // therefore has to live until the loop ends; a new byte label needs its own line here.
  const std::pair<QLabel *, const QString *> sorties[] = {{lIdentifiant, &a.lIdentifiant},
                                                          {lLongueur, &a.lLongueur},
                                                          {lTete, &a.lTete},
                                                          {lStr, &a.lStr},
                                                          {lO1, &a.lO1},
                                                          {lO2, &a.lO2},
                                                          {lO3, &a.lO3},
                                                          {lO4, &a.lO4},
                                                          {lO5, &a.lO5},
                                                          {lO7, &a.lO7},
                                                          {lO9, &a.lO9},
                                                          {lO11, &a.lO11},
                                                          {lO13, &a.lO13},
                                                          {lCO1, &a.lCO1},
                                                          {lCO2, &a.lCO2},
                                                          {lCO3, &a.lCO3},
                                                          {lCO4, &a.lCO4},
                                                          {lCO5, &a.lCO5},
                                                          {lCO6, &a.lCO6},
                                                          {lH1, &a.lH1},
                                                          {lH3, &a.lH3},
                                                          {lH5, &a.lH5}};
  for (const auto &[etiquette, texte] : sorties)
    etiquette->setText(*texte);
  // Written from the same result as the labels, so the bytes shown by field and the whole frame
  // agree.
  lMessage->setText(a.lMessage);
}

// Sends the text on display without recalculating; this holds because each connected input has
// already refreshed it.
void TFenImaje::Button1Click() { emit TrameAEnvoyer(lMessage->text()); }
