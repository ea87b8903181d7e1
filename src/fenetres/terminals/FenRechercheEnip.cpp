/*
 * Lets the user search for EtherNet/IP devices and lists the answers in a table. Rafraichir
 * gathers the ticked interfaces and the typed targets into one request and hands it to Recherche,
 * which reports back through signals: a row for each answer, a message for each incident, then a
 * closing summary. Answers stay in Recherche and are read there by rank, while the table keeps
 * display text plus the bare address needed by a double-click. That double-click only emits
 * OuvreClient; opening the client is left to whoever listens.
 */
#include "FenRechercheEnip.h"

#include "Lecteur.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Column numbers in the order of the header labels; Colonnes comes last and so gives their count.
enum Colonne { Adresse, Fabricant, Type, Produit, Revision, Statut, Serie, Nom, Colonnes };

// Gives "7" for a number without a known name and "7 (Nom)" for one that has it.
QString NumeroEtNom(unsigned numero, const QString &nom) {
  return nom.isEmpty() ? QString::number(numero) : QStringLiteral("%1 (%2)").arg(numero).arg(nom);
}
} // namespace

TFenRechercheEnip::TFenRechercheEnip(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FenRechercheEnip"));
  // Closing destroys the window together with Recherche, which is a member, so the window must be
  // allocated with new and not reused after closing.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Recherche des équipements EtherNet/IP"));
  resize(1100, 420);

  GroupeInterfaces = new QGroupBox(QStringLiteral("Diffusion sur les interfaces"), this);
  auto *cases = new QVBoxLayout(GroupeInterfaces);
  // Read once, when the window is built. Liste[i] and Interfaces[i] describe the same interface,
  // and Rafraichir relies on that pairing, so neither list may be sorted or filtered alone.
  Liste = InterfacesDiffusion();
  for (const InterfaceDiffusion &i : std::as_const(Liste)) {
    // rien n'est coché : aucune diffusion sans le choix de l'utilisateur
    auto *c = new QCheckBox(QStringLiteral("%1 : %2 (diffusion %3)")
                                .arg(i.nom, i.adresse.toString(), i.diffusion.toString()),
                            GroupeInterfaces);
    // The size is taken before the append, so the names start at Interface_0.
    c->setObjectName(QStringLiteral("Interface_%1").arg(Interfaces.size()));
    cases->addWidget(c);
    Interfaces.append(c);
  }
  if (Liste.isEmpty())
    cases->addWidget(
        new QLabel(QStringLiteral("Aucune interface IPv4 en marche ne diffuse"), GroupeInterfaces));

  auto *lCibles = new QLabel(QStringLiteral("Adresse ou plage :"), this);
  eCibles = new QLineEdit(this);
  eCibles->setObjectName(QStringLiteral("eCibles"));
  eCibles->setPlaceholderText(QStringLiteral("192.168.1.10, 192.168.1.1-254 ou 192.168.1.0/24"));
  eCibles->setMaxLength(64);
  lCibles->setBuddy(eCibles);
  cbTcp = new QCheckBox(QStringLiteral("TCP (une adresse)"), this);
  cbTcp->setObjectName(QStringLiteral("cbTcp"));
  btnRafraichir = new QPushButton(QStringLiteral("Rafraîchir"), this);
  btnRafraichir->setObjectName(QStringLiteral("btnRafraichir"));
  btnRafraichir->setDefault(true);
  lEtat = new QLabel(this);
  lEtat->setObjectName(QStringLiteral("lEtat"));
  // les textes des incidents citent le système : jamais lus comme du HTML
  lEtat->setTextFormat(Qt::PlainText);
  lEtat->setWordWrap(true);

  Table = new QTableWidget(0, Colonnes, this);
  Table->setObjectName(QStringLiteral("Table"));
  Table->setHorizontalHeaderLabels(
      {QStringLiteral("Adresse"), QStringLiteral("Fabricant"), QStringLiteral("Type d'appareil"),
       QStringLiteral("Code produit"), QStringLiteral("Révision"), QStringLiteral("Statut"),
       QStringLiteral("N° de série"), QStringLiteral("Nom du produit")});
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::SingleSelection);
  Table->verticalHeader()->hide();
  // une ligne par réponse : un nom trop long se coupe, entier dans sa bulle
  Table->setWordWrap(false);
  Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // This exception for the last column must follow the call above, which sets the mode of all the
  // sections at once.
  Table->horizontalHeader()->setSectionResizeMode(Nom, QHeaderView::Stretch);
  Table->setToolTip(QStringLiteral("Double-clic : une fenêtre client TCP vers l'équipement"));

  auto *ligne = new QHBoxLayout;
  ligne->addWidget(lCibles);
  ligne->addWidget(eCibles, 1);
  ligne->addWidget(cbTcp);
  ligne->addWidget(btnRafraichir);
  auto *tout = new QVBoxLayout(this);
  tout->addWidget(GroupeInterfaces);
  tout->addLayout(ligne);
  tout->addWidget(lEtat);
  tout->addWidget(Table, 1);

  connect(btnRafraichir, &QPushButton::clicked, this, &TFenRechercheEnip::Rafraichir);
  connect(eCibles, &QLineEdit::returnPressed, this, &TFenRechercheEnip::Rafraichir);
  connect(&Recherche, &RechercheEnip::NouvelleReponse, this, &TFenRechercheEnip::AjouteLigne);
  // The text is kept as well as shown, because the summary in Finie replaces the label and repeats
  // the last incident.
  connect(&Recherche, &RechercheEnip::Incident, this, [this](const QString &t) {
    DernierIncident = t;
    Etat(QStringLiteral("Recherche en cours... %1").arg(t), true);
  });
  connect(&Recherche, &RechercheEnip::Finie, this, &TFenRechercheEnip::Finie);
  // The address comes from UserRole and not from the cell text, which may end with " (TCP)".
  connect(Table, &QTableWidget::cellDoubleClicked, this, [this](int rang, int) {
    const QTableWidgetItem *a = Table->item(rang, Adresse);
    if (a)
      emit OuvreClient(a->data(Qt::UserRole).toString(), PortDestination);
  });
  Etat(QStringLiteral("Cochez une interface ou tapez une adresse, puis « Rafraîchir »."));
}

void TFenRechercheEnip::Etat(const QString &texte, bool erreur) {
  lEtat->setText(texte);
  lEtat->setStyleSheet(erreur ? QStringLiteral("color: #B00000") : QString());
}

void TFenRechercheEnip::Rafraichir() {
  DemandeRecherche d;
  d.port = PortDestination;
  d.ecouteMs = EcouteMs;
  // Broadcasts and typed targets add up in the same request; either may be absent.
  for (int i = 0; i < Interfaces.size(); ++i)
    if (Interfaces[i]->isChecked())
      d.diffusions.append(Liste[i].diffusion);
  const QString texte = eCibles->text().trimmed();
  if (!texte.isEmpty()) {
    QString erreur;
    // An unreadable entry stops here with its explanation, before the table is cleared, so the
    // previous results stay visible.
    const std::optional<QList<quint32>> cibles = LitCibles(texte, erreur);
    if (!cibles) {
      Etat(erreur, true);
      return;
    }
    if (cbTcp->isChecked()) {
      if (cibles->size() != 1) {
        Etat(QStringLiteral("Par TCP, une seule adresse à la fois"), true);
        return;
      }
      d.tcp = QHostAddress(cibles->constFirst());
    } else {
      d.cibles = *cibles;
    }
  }
  // Old rows and the old incident go before the launch, so that whatever the new search reports is
  // not wiped afterwards. If the launch is refused, the table stays empty and the reason is shown.
  Table->setRowCount(0);
  DernierIncident.clear();
  if (!Recherche.Lance(d)) {
    Etat(Recherche.Erreur(), true);
    return;
  }
  Etat(QStringLiteral("Recherche en cours..."));
}

// rang is the position in Recherche.Reponses(), ligne the next free row of the table. The row must
// be inserted first, as setItem needs it to exist.
void TFenRechercheEnip::AjouteLigne(int rang) {
  const ReponseEnip &r = Recherche.Reponses().at(rang);
  const int ligne = Table->rowCount();
  Table->insertRow(ligne);
  auto pose = [this, ligne](int colonne, const QString &texte) {
    // un élément de tableau montre son texte tel quel, jamais du HTML
    auto *e = new QTableWidgetItem(texte);
    Table->setItem(ligne, colonne, e);
    return e;
  };
  QTableWidgetItem *a =
      pose(Adresse, r.source.toString() + (r.parTcp ? QStringLiteral(" (TCP)") : QString()));
  // Bare address for the double-click, without the TCP mark.
  a->setData(Qt::UserRole, r.source.toString());
  // An answer without a decoded identity skips this block and is shown as raw bytes below.
  if (r.identite) {
    const IdentiteEthernetIP &id = *r.identite;
    pose(Fabricant, NumeroEtNom(id.fabricant, NomFabricantCip(id.fabricant)));
    pose(Type, NumeroEtNom(id.typeAppareil, NomTypeAppareilCip(id.typeAppareil)));
    pose(Produit, QString::number(id.codeProduit));
    pose(Revision, QStringLiteral("%1.%2").arg(id.revisionMajeure).arg(id.revisionMineure));
    pose(Statut, QStringLiteral("0x") + Hexa(id.statut, 4));
    pose(Serie, QStringLiteral("0x") + Hexa(id.numeroSerie, 8));
    pose(Nom, id.nomProduit)->setToolTip(id.nomProduit);
    return;
  }
  // les octets dans la dernière colonne, qui prend la place restante : une
  // longue réponse ne fait pas déborder les colonnes taillées sur leur texte
  pose(Fabricant, QStringLiteral("Réponse illisible, %1 octets").arg(r.tailleRecue))
      ->setForeground(QColor(0xB0, 0, 0));
  QString t = HexaEspaces(r.octets);
  // With 64 bytes kept out of 200 received, the text ends with " ... (les 64 premiers)".
  if (r.octets.size() < r.tailleRecue)
    t += QStringLiteral(" ... (les %1 premiers)").arg(r.octets.size());
  pose(Nom, t)->setToolTip(t);
}

void TFenRechercheEnip::Finie() {
  int lues = 0;
  for (const ReponseEnip &r : Recherche.Reponses())
    lues += r.identite ? 1 : 0;
  const int illisibles = int(Recherche.Reponses().size()) - lues;
  // arg() replaces both %2 marks at once, so 3 gives "3 équipements trouvés", while 0 and 1 stay
  // singular as French wants.
  QString t = QStringLiteral("%1 équipement%2 trouvé%2").arg(lues).arg(lues > 1 ? "s" : "");
  if (illisibles > 0)
    t +=
        QStringLiteral(", %1 réponse%2 illisible%2").arg(illisibles).arg(illisibles > 1 ? "s" : "");
  // Answers beyond ReponsesMax are counted but not kept, so this number is the sole trace of them
  // here.
  if (Recherche.Ignorees() > 0)
    t += QStringLiteral(", %1 de plus ignorée%2 (au plus %3 gardées)")
             .arg(Recherche.Ignorees())
             .arg(Recherche.Ignorees() > 1 ? "s" : "")
             .arg(RechercheEnip::ReponsesMax);
  t += QLatin1Char('.');
  if (!DernierIncident.isEmpty())
    t += QLatin1Char(' ') + DernierIncident;
  // A search that met an incident ends in red even if it found devices.
  Etat(t, !DernierIncident.isEmpty());
}
