/*
 * Builds the fixed-size dialog that composes a Markem request and shows the result as two pieces
 * of text, eTrame and eTrame2. A click on either button runs CalculeTrame, which collects the
 * inputs through LitChamps, passes them to the free function of the same name and copies the
 * returned texts into the widgets. CalculeEntete then parses the header labels back into bytes to
 * obtain eTrame and the checksum, so those labels carry state between the two steps and must be
 * written first. Resultat simply reads the two edits.
 */
#include "UMarkemImaje.h"

#include "Boites.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QValidator>
#include <climits>

using namespace Fabrique;

// Null until DemarreApplication creates the single instance; the destructor sets it back to null.
TFenMarkem *FenMarkem = nullptr;

namespace {
// Le nom de message s'écrit en majuscules, comme l'imprimante le connaît.
class ValidateurMajuscules : public QValidator {
public:
  using QValidator::QValidator;
  // The text comes in by reference, so the converted form replaces what was typed. Since the
  // answer is Acceptable for any input, nothing is refused here.
  State validate(QString &texte, int &) const override {
    texte = Majuscules(texte);
    return Acceptable;
  }
};

// Relit un octet affiché "$hh".
std::uint8_t OctetDollar(const QLabel *l) {
  // mid(1) drops the "$" and the rest is read in base 16: "$1F" gives 31. Text that does not parse
  // gives 0.
  return std::uint8_t(l->text().mid(1).toUInt(nullptr, 16));
}
} // namespace

TFenMarkem::TFenMarkem(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FenMarkem"));
  setWindowTitle(QStringLiteral("Construction d'un message pour Markem Image"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // A default-constructed ChampsMarkem supplies the starting values, so the number, name,
  // allocation, count and texts take their defaults from that structure.
  const ChampsMarkem d;
  auto *pile = new QVBoxLayout(this);

  // Entete
  GroupBox1 = new QGroupBox(QStringLiteral("Entete"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  {
    QWidget *p = GroupBox1;
    auto *h = new QHBoxLayout(p);
    auto *g = new QGridLayout;
    int l = 0;
    // Fills the member through the reference val and moves to the next row by itself. Column 1
    // stays empty for an input field.
    auto ligne = [&](const QString &libelle, QLabel *&val, const char *nom, const QString &texte) {
      g->addWidget(Libelle(p, libelle), l, 0);
      g->addWidget(val = Valeur(p, nom, texte), l, 2);
      ++l;
    };
    ligne(QStringLiteral("Début de trame :"), eEntDebut, "eEntDebut", QStringLiteral("$01"));
    // The previous call has already advanced l to 1, so the spin box lands on the row that the
    // next call labels "Numéro imprimante :". Moving this line would put it beside another label.
    g->addWidget(eEntNum = Champ(p, "eEntNum", 1, 63, d.eEntNum), l, 1);
    ligne(QStringLiteral("Numéro imprimante :"), eEntNumero, "eEntNumero", QStringLiteral("$00"));
    ligne(QStringLiteral("Code fonction :"), eEntCode, "eEntCode", QStringLiteral("$00"));
    ligne(QStringLiteral("Longueur data LL"), eEntLongL, "eEntLongL", QStringLiteral("$00"));
    ligne(QStringLiteral("Longueur data HH"), eEntLongH, "eEntLongH", QStringLiteral("$00"));
    ligne(QStringLiteral("Checksum"), eEntCHK, "eEntCHK", QStringLiteral("$00"));
    g->setColumnMinimumWidth(2, 40);
    h->addLayout(g);
    h->addSpacing(30);
    auto *codes = new QVBoxLayout;
    auto radio = [&](const char *nom, const QString &texte) {
      auto *r = Radio(p, nom, texte);
      codes->addWidget(r);
      return r;
    };
    eEntCodeAB = radio("eEntCodeAB", QStringLiteral("Lecture compteurs"));
    eEntCodeC5 = radio("eEntCodeC5", QStringLiteral("Sélection rapide"));
    eEntCodeAA = radio("eEntCodeAA", QStringLiteral("Sélection normale"));
    eEntCodeC4 = radio("eEntCodeC4", QStringLiteral("MAJ Données variables"));
    // Radio buttons with the same parent exclude each other, so checking one here means the group
    // starts with a choice. It is also the case LitChamps falls back on.
    eEntCodeAB->setChecked(true);
    codes->addStretch(1);
    h->addLayout(codes);
    h->addStretch(1);
    auto *boutons = new QVBoxLayout;
    boutons->addWidget(BitBtn1 = Bouton(p, "BitBtn1", QStringLiteral("Recalculer")));
    // "Reclaculer" : le texte du système, gardé tel quel exprès.
    boutons->addWidget(BitBtn2 = Bouton(p, "BitBtn2", QStringLiteral("Reclaculer et fermer")));
    boutons->addStretch(1);
    h->addLayout(boutons);
  }
  pile->addWidget(GroupBox1);

  // La trame : en-tête à gauche, données et CRC à droite.
  {
    auto *h = new QHBoxLayout;
    h->addWidget(eTrame = Edition(this, "eTrame", QStringLiteral("#00#00#00#00#00#00")), 1);
    h->addWidget(eTrame2 = Edition(this, "eTrame2", QStringLiteral("eTrame")), 3);
    pile->addLayout(h);
  }

  auto *selection = new QGroupBox(QStringLiteral("Données commues sélection message"), this);
  {
    auto *h = new QHBoxLayout(selection);
    h->addWidget(Libelle(selection, QStringLiteral("Nom message :")));
    h->addWidget(eSelNom = Edition(selection, "eSelNom", d.eSelNom), 1);
    // A line edit does not take ownership of its validator; passing it as parent is what frees the
    // validator with the edit.
    eSelNom->setValidator(new ValidateurMajuscules(eSelNom));
  }
  pile->addWidget(selection);

  auto *zone = new QGroupBox(QStringLiteral("Zone des données variables"), this);
  {
    QWidget *p = zone;
    auto *g = new QGridLayout(p);
    g->addWidget(Libelle(p, QStringLiteral("Sous commande :")), 0, 0, Qt::AlignTop);
    auto *bits = new QGridLayout;
    const char *noms[8] = {"eDataCmd0", "eDataCmd1", "eDataCmd2", "eDataCmd3",
                           "eDataCmd4", "eDataCmd5", "eDataCmd6", "eDataCmd7"};
    const QString textes[8] = {QStringLiteral("Auto P"),      QStringLiteral("Auto ACK"),
                               QStringLiteral("Reservé"),     QStringLiteral("BBE Offset"),
                               QStringLiteral("Alloc. lock"), QStringLiteral("Line sel b0"),
                               QStringLiteral("Line sel b1"), QStringLiteral("Line sel b2")};
    // Addresses of the members, so that the loop can store each new box in its own field. The
    // three arrays share one index, the bit number, and must stay in the same order.
    QCheckBox **cases[8] = {&eDataCmd0, &eDataCmd1, &eDataCmd2, &eDataCmd3,
                            &eDataCmd4, &eDataCmd5, &eDataCmd6, &eDataCmd7};
    // Highest bit first, four per row: bit 7 goes to row 0, column 0, bit 4 to row 0, column 3,
    // bit 3 to row 1, column 0.
    for (int k = 7; k >= 0; --k)
      bits->addWidget(*cases[k] = Case(p, noms[k], textes[k]), (7 - k) / 4, (7 - k) % 4);
    // Bit 2 réservé : toujours 0.
    eDataCmd2->setEnabled(false);
    g->addLayout(bits, 0, 1, 1, 2);
    g->addWidget(eDataCmd = Valeur(p, "eDataCmd", QStringLiteral("$00")), 0, 3, Qt::AlignTop);

    g->addWidget(Libelle(p, QStringLiteral("Allocation :")), 1, 0);
    // Full int range because negative entries have a meaning of their own, as the text beside the
    // field says.
    g->addWidget(eDataAlloc = Champ(p, "eDataAlloc", INT_MIN, INT_MAX, d.eDataAlloc), 1, 1);
    g->addWidget(Libelle(p, QStringLiteral("0=Illimté  N=Nombre d'impression -1=Effacer alloc puis "
                                           "illimité -2=Verrouiller")),
                 1, 2);
    g->addWidget(eDataAll = Valeur(p, "eDataAll", QStringLiteral("$00000000")), 1, 3);

    g->addWidget(Libelle(p, QStringLiteral("Nombre de données :")), 2, 0);
    g->addWidget(eDataNombre = Champ(p, "eDataNombre", 0, 255, d.eDataNombre), 2, 1);
    g->addWidget(eDataNum = Valeur(p, "eDataNum", QStringLiteral("$00")), 2, 3);

    QSpinBox **nums[4] = {&eDataNum1, &eDataNum2, &eDataNum3, &eDataNum4};
    QLineEdit **txts[4] = {&eDataTexte1, &eDataTexte2, &eDataTexte3, &eDataTexte4};
    for (int k = 0; k < 4; ++k) {
      const QByteArray nNum = "eDataNum" + QByteArray::number(k + 1);
      const QByteArray nTxt = "eDataTexte" + QByteArray::number(k + 1);
      g->addWidget(Libelle(p, QStringLiteral("Data %1 :").arg(k + 1)), 3 + k, 0);
      g->addWidget(*nums[k] = Champ(p, nNum.constData(), 0, 255, k), 3 + k, 1);
      g->addWidget(*txts[k] = Edition(p, nTxt.constData(), d.eDataTexte[std::size_t(k)]), 3 + k, 2,
                   1, 2);
    }
    g->setColumnStretch(2, 1);
    g->setColumnMinimumWidth(3, 80);
    // The data lines occupy rows 3 to 6; the empty row 7 absorbs spare height and keeps them
    // together.
    g->setRowStretch(7, 1);
  }
  pile->addWidget(zone, 1);

  // La taille de conception est un minimum : une police plus large que
  // prévu agrandit le dialogue au lieu de rogner ses textes.
  setFixedSize(QSize(896, 683).expandedTo(sizeHint()));

  connect(BitBtn1, &QPushButton::clicked, this, &TFenMarkem::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TFenMarkem::BitBtn2Click);
  // Comes after setFixedSize because centring works from the window's size and its minimum size.
  CentreSurEcran(this);
}

// The test keeps the destruction of another instance from clearing a pointer that is still in use.
TFenMarkem::~TFenMarkem() {
  if (FenMarkem == this)
    FenMarkem = nullptr;
}

// Does not calculate: before a successful CalculeTrame it returns the placeholder texts set by the
// constructor.
ResultatTrame TFenMarkem::Resultat() const { return {eTrame->text(), eTrame2->text()}; }

ChampsMarkem TFenMarkem::LitChamps() const {
  ChampsMarkem c;
  c.eEntNum = eEntNum->value();
  if (eEntCodeC5->isChecked())
    c.code = CodeMarkem::SelectionRapide;
  else if (eEntCodeAA->isChecked())
    c.code = CodeMarkem::SelectionNormale;
  else if (eEntCodeC4->isChecked())
    c.code = CodeMarkem::MajDonnees;
  else
    c.code = CodeMarkem::LectureCompteurs;
  const QCheckBox *cases[8] = {eDataCmd0, eDataCmd1, eDataCmd2, eDataCmd3,
                               eDataCmd4, eDataCmd5, eDataCmd6, eDataCmd7};
  // Index k is the bit number, the same order as in the constructor.
  for (std::size_t k = 0; k < 8; ++k)
    c.eDataCmd[k] = cases[k]->isChecked();
  c.eDataAlloc = eDataAlloc->value();
  c.eSelNom = eSelNom->text();
  c.eDataNombre = eDataNombre->value();
  const QLineEdit *txts[4] = {eDataTexte1, eDataTexte2, eDataTexte3, eDataTexte4};
  for (std::size_t k = 0; k < 4; ++k)
    c.eDataTexte[k] = txts[k]->text();
  return c;
}

bool TFenMarkem::CalculeTrame() {
  // The leading :: is required: the member of the same name would otherwise hide the free
  // function.
  const TrameMarkem t = ::CalculeTrame(LitChamps());
  // Leaves before any widget is written, so after an error the previous results stay displayed.
  if (!t.erreur.isEmpty()) {
    ErreurApplication(t.erreur);
    return false;
  }
  eEntNumero->setText(t.eEntNumero);
  eEntCode->setText(t.eEntCode);
  // The three optional texts are copied only when the calculation supplies them; otherwise the
  // label keeps what it already shows.
  if (t.eDataCmd)
    eDataCmd->setText(*t.eDataCmd);
  if (t.eDataAll)
    eDataAll->setText(*t.eDataAll);
  if (t.eDataNum)
    eDataNum->setText(*t.eDataNum);
  eTrame2->setText(t.eTrame2);
  eTrame2->home(false); // le début d'une trame longue reste visible
  eEntLongL->setText(t.eEntLongL);
  eEntLongH->setText(t.eEntLongH);
  // Last, because it reads the number, code and length labels just written above; called earlier,
  // it would build the header from old values.
  CalculeEntete();
  return true;
}

void TFenMarkem::CalculeEntete() {
  const EnteteMarkem e =
      ::CalculeEntete(OctetDollar(eEntDebut), OctetDollar(eEntNumero), OctetDollar(eEntCode),
                      OctetDollar(eEntLongL), OctetDollar(eEntLongH));
  eTrame->setText(e.eTrame);
  eEntCHK->setText(e.eEntCHK);
}

// The result can be ignored: on failure the error box has already been shown, and the dialog stays
// open either way.
void TFenMarkem::BitBtn1Click() { CalculeTrame(); }

void TFenMarkem::BitBtn2Click() {
  // Fermer avec OK seulement si une trame a été composée.
  if (CalculeTrame())
    accept();
}
