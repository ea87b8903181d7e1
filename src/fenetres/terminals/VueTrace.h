#pragma once
// Vue de trace commune à toutes les fenêtres terminal, au-dessus du modèle de
// la logique : une ligne par entrée, seules les lignes et les colonnes à
// l'écran sont mises en texte et peintes (police à chasse fixe : une colonne
// est un caractère). Les réceptions et les émissions vont toujours en fin de
// trace ; l'utilisateur y tape des notes, jamais dans une entrée enregistrée.
// Les octets reçus sont dessinés comme texte, jamais comme HTML.
#include "CopieTrace.h"
#include "ModeleTrace.h"

#include <QAbstractScrollArea>
#include <QRawFont>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPainter;
class QTimer;

// La couleur des notes de l'utilisateur.
inline constexpr std::uint32_t CouleurNote = 0x008080;

class TVueTrace : public QAbstractScrollArea {
  Q_OBJECT
public:
  // Lignes gardées au plus ; les plus anciennes tombent par le haut.
  static constexpr int MaxLignes = int(ModeleTrace::MaxLignesDefaut);
  static constexpr qint64 BudgetDefaut = ModeleTrace::BudgetDefaut;
  // Un rafraîchissement par image de l'écran, au plus, quel que soit le débit.
  static constexpr int PeriodeMs = 16;

  explicit TVueTrace(QWidget *parent = nullptr);
  ~TVueTrace() override;

  // Une entrée, une ligne en fin de trace.
  void Ajoute(const EntreeTrace &entree, SorteLigne sorte = SorteLigne::Octets,
              std::int64_t quand = 0);
  void AjouteLigne(const QString &texte, std::uint32_t couleur,
                   SorteLigne sorte = SorteLigne::Evenement);
  // Repeint et remet les barres à jour tout de suite, sans attendre l'image
  // suivante (essais, bancs).
  void TermineLot();

  const ModeleTrace &Modele() const { return modele; }
  qint64 Budget() const { return modele.Budget(); }
  void FixeBudget(qint64 octets);
  void FixeMaxLignes(qsizetype n);
  qint64 Poids() const { return modele.Poids(); }
  // La trace telle qu'elle se lit, une ligne par entrée.
  QStringList Lignes() const;
  QString toPlainText() const { return Lignes().join(QLatin1Char('\n')); }
  // Les morceaux d'une ligne (sa place parmi les lignes gardées).
  QList<MorceauTrace> MorceauxLigne(qsizetype ligne) const;

  // --- Sélection ---------------------------------------------------------
  struct Place {
    std::int64_t numero = -1;
    int colonne = 0;
    bool operator==(const Place &) const = default;
    bool operator<(const Place &p) const {
      return numero < p.numero || (numero == p.numero && colonne < p.colonne);
    }
  };
  void Selectionne(Place ancre, Place curseur);
  void SelectionneTout();
  bool ASelection() const { return !(ancre == curseur); }
  // Le texte choisi tel qu'il se lit, une ligne par entrée touchée.
  QString TexteSelection() const;
  void Copie();
  // Suit la fin : la dernière ligne reste en vue à chaque ajout.
  bool SuitLaFin() const { return suit; }
  // La ligne (sa place) en haut de la vue, et la colonne à gauche.
  qsizetype LigneDuHaut() const;
  int ColonneAGauche() const;
  int LignesVisibles() const;

  // --- Lecteur d'écran ------------------------------------------------------
  // La géométrie de la peinture : colonne c de la ligne r de la vue en
  // (MargeGauche + (c - ColonneAGauche()) * LargeurColonne(), r * HauteurLigne()).
  static constexpr int MargeGauche = 2;
  int LargeurColonne() const { return largeurCar; }
  int HauteurLigne() const { return hauteurLigne; }
  Place Ancre() const { return ancre; }
  Place Curseur() const { return curseur; }
  // Fait défiler la vue jusqu'à la place.
  void Montre(const Place &p) { MontrePlace(p); }

  // --- Notes ---------------------------------------------------------------
  // Le texte tapé fait une note, sa propre ligne en fin de trace ; elle se
  // ferme avec Entrée ou quand une autre entrée arrive.
  void Tape(const QString &texte);

  // --- Recherche (Ctrl+F) -------------------------------------------------
  static constexpr int MaxSurlignees = BalayageTrace::MaxGardees;
  void OuvreRecherche();
  void FermeRecherche();
  bool RechercheOuverte() const;
  // Relance le comptage et le surlignage, par tranches, depuis la fin.
  void Cherche(const QString &texte, bool hexa, bool casse);
  // Sélectionne la correspondance suivante (ou précédente) depuis la
  // sélection, en repartant de l'autre bout ; faux s'il n'y en a aucune.
  bool Suivante(bool arriere = false);
  bool ComptageFini() const { return balayage.Fini(); }
  int Trouvees() const { return balayage.Trouvees(); }

  // --- Menu : enregistrer, copier en hexadécimal, effacer ---------------
  // Copie un instantané de la trace, mis en forme et écrit par un fil à
  // part ; la trace continue de recevoir. Faux si une copie est en cours.
  bool Enregistre(const QString &chemin, bool html);
  bool EnregistrementEnCours() const { return bool(copie); }
  // Les octets des entrées touchées par la sélection, une ligne par entrée.
  QString HexaSelection() const;
  void Efface();

signals:
  // Chaque entrée, une fois dans la trace ; la ligne de son sens, qui la
  // suit, n'en est pas une.
  void EntreeAjoutee(const EntreeTrace &entree);
  // Une note fermée : le journal la prend.
  void NoteFinie(const QString &texte);
  void EnregistrementFini(bool ok, const QString &message);

protected:
  void paintEvent(QPaintEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void contextMenuEvent(QContextMenuEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;
  bool event(QEvent *e) override;

private:
  struct Barre;
  void Planifie();
  void MetAJour();
  void Rafraichit();
  void PlaceBarre();
  void Balaye();
  void AfficheCompte();
  void SuitCopie();
  void EnregistreSous();
  void CopieHexa();
  void FermeNote();
  void MontrePlace(const Place &p);
  void DeplaceCurseur(Place p, bool etend);
  void Defile();
  Place PlaceA(const QPoint &pixel) const;
  Place Borne(Place p) const;
  QStringList OctetsSelection(bool premiere) const;
  void Dessine(QPainter &p, const QPoint &ou, const QString &texte);

  ModeleTrace modele;
  int largeurCar = 8;
  QRawFont police;
  int hauteurLigne = 16;
  int montee = 12;
  bool suit = true;
  std::int64_t haut = 0; // numéro de la ligne du haut quand la vue ne suit pas
  bool ajuste = false;   // les barres changées par la vue, pas par l'utilisateur
  QTimer *rafraichit = nullptr;
  QTimer *peint = nullptr; // la vue, après les barres
  bool retarde = false;    // la vue se peindra au tic de peint
  Place ancre, curseur;
  bool glisse = false;
  QTimer *defilement = nullptr;
  QPoint souris;
  bool noteOuverte = false;
  std::unique_ptr<Barre> barre;
  BalayageTrace balayage;
  QTimer *minuterieRecherche = nullptr;
  QHash<std::int64_t, QList<Trouvaille>> surlignees;
  std::unique_ptr<CopieTrace> copie;
  QString cheminCopie;
  QTimer *minuterieCopie = nullptr;
  QAction *actCopie = nullptr;
  QAction *actTout = nullptr;
  QAction *actRecherche = nullptr;
  QAction *actEnregistre = nullptr;
  QAction *actCopieHexa = nullptr;
  QAction *actEfface = nullptr;
};
