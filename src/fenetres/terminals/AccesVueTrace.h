#pragma once
// La trace lue par un lecteur d'écran : l'interface de texte de Qt au-dessus
// de la vue. Elle n'expose qu'une fenêtre de lignes autour de celles à
// l'écran (le curseur au centre quand il y est), bornée en lignes et en
// caractères : une trace pleine (100 000 lignes, jusqu'à 49 152 colonnes
// chacune) ne tiendrait pas dans les positions entières de l'interface, et
// aucun appel ne doit la copier entière. La fenêtre ne bouge qu'au
// rafraîchissement de la vue ; entre deux, ses lignes restent celles
// annoncées, même tombées du modèle, et chaque déplacement s'annonce
// (insertion, retrait, curseur, sélection) : au plus deux annonces de texte,
// une de curseur et une de sélection par image, quel que soit le débit.
#include "VueTrace.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <deque>
#include <memory>
#include <vector>

// Enregistre la fabrique une fois pour toutes ; la vue l'appelle.
void InstalleAccesTrace();

class AccesVueTrace : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  // Lignes prises au-dessus et au-dessous de celles à l'écran.
  static constexpr int MargeLignes = 100;
  // Caractères exposés au plus (la ligne du centre reste, quelle que soit
  // sa longueur).
  static constexpr qsizetype MaxCaracteres = qsizetype(1) << 18;

  // Hors écran, Qt n'a pas de pont vers un lecteur, se dit inactif et ne
  // transmet rien : un témoin reçoit alors chaque annonce (essais, bancs).
  using Temoin = void (*)(QAccessibleEvent *);
  static void FixeTemoin(Temoin t);

  explicit AccesVueTrace(TVueTrace *vue);
  ~AccesVueTrace() override;

  void *interface_cast(QAccessible::InterfaceType t) override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;
  using QAccessibleWidget::text;

  void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                           int *endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                          int *endOffset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                       int *endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint &point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int *startOffset, int *endOffset) const override;

  // Remet la fenêtre sur la vue ; annonce : envoie les changements.
  void Synchronise(bool annonce);
  // Numéros de la première ligne exposée et de celle qui suit la dernière.
  std::int64_t PremierExpose() const;
  std::int64_t FinExposee() const;

private:
  struct Exposee {
    std::int64_t numero = 0;
    QString texte;
    SorteLigne sorte = SorteLigne::Evenement;
  };
  class Suivi;
  TVueTrace *Vue() const;
  std::pair<std::int64_t, std::int64_t> Fenetre() const;
  void Debuts();
  qsizetype LigneA(int offset) const;
  int Offset(const TVueTrace::Place &p, bool borne) const;
  TVueTrace::Place PlaceDe(int offset) const;
  void AnnonceTexte(const std::deque<Exposee> &anciennes, std::int64_t oa, std::int64_t ob,
                    std::int64_t change);
  void AnnonceCurseur(bool annonce);
  static QString Joint(const std::deque<Exposee> &d, qsizetype de, qsizetype a);
  // La fenêtre refaite sans annonce si aucune image ne l'a tenue à jour.
  void Prepare() const;

  std::deque<Exposee> lignes;
  std::vector<int> debuts; // position du début de chaque ligne exposée
  int total = 0;
  bool pret = false;
  int curseurAnnonce = -1;
  std::pair<int, int> selectionAnnoncee{-1, -1};
  TVueTrace::Place placeCurseur;
  std::pair<TVueTrace::Place, TVueTrace::Place> placesSelection;
  std::unique_ptr<Suivi> suivi;
};
