#pragma once
// Vue de trace commune à toutes les fenêtres terminal : elle seule connaît
// les règles d'insertion (en-tête en fin de trace, le reste au point
// d'insertion). Les octets reçus sont insérés comme texte, jamais comme HTML.
#include "Trame.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;

class TVueTrace : public QPlainTextEdit {
  Q_OBJECT
public:
  // Lignes gardées au plus ; les plus anciennes tombent par le haut.
  static constexpr int MaxLignes = 100000;
  // Caractères gardés au plus : une ligne de 16 Kio d'octets en hexa et en
  // caractères pèse 64 Ki caractères, les lignes seules ne bornent rien.
  // Les octets gardés de chaque entrée comptent un caractère chacun.
  static constexpr qint64 BudgetDefaut = 32'000'000;

  explicit TVueTrace(QWidget *parent = nullptr);
  ~TVueTrace() override;

  // Nouvelle ligne après la dernière, point d'insertion laissé à sa fin.
  void AjouteLigne(const QString &texte, std::uint32_t couleur);
  // Au point d'insertion, dans la couleur donnée.
  void Insere(const QString &texte, std::uint32_t couleur);
  // Au point d'insertion, dans la couleur courante.
  void InsereCouleurCourante(const QString &texte);
  void Insere(const QList<MorceauTrace> &morceaux);
  void AfficheOctets(const QByteArray &octets, bool avecHexa, bool avecChaine);
  void Ajoute(const EntreeTrace &entree);

  // Ferme le lot d'insertions en cours (mise en page, lignes en trop).
  // Appelé tout seul au retour dans la boucle d'événements.
  void TermineLot();
  // Le point d'insertion, lot en cours compris.
  QTextCursor PointInsertion() const;

  qint64 Budget() const { return budget; }
  // Ce qui reste après une chute : un seizième de marge sous le budget.
  qint64 Cible() const { return budget - budget / 16; }
  void FixeBudget(qint64 caracteres);
  // Ce que la trace garde : caractères du document et octets des entrées.
  qint64 Poids() const;
  // Les octets de l'entrée ouverte par ce bloc (vide pour une ligne d'événement).
  static QByteArray OctetsDe(const QTextBlock &bloc);

  // --- Recherche (Ctrl+F) ---------------------------------------------
  // Correspondances surlignées au plus : chacune est un curseur que le
  // document tient à jour à chaque insertion.
  static constexpr int MaxSurlignees = 1000;
  // Barre ouverte, la vue ne suit plus la fin : le point d'insertion reste
  // tenu à part et la vue y revient à la fermeture.
  void OuvreRecherche();
  void FermeRecherche();
  bool RechercheOuverte() const;
  // Relance le comptage et le surlignage, par tranches, depuis la fin.
  void Cherche(const QString &texte, bool hexa, bool casse);
  // Sélectionne la correspondance suivante (ou précédente) depuis la
  // sélection, en repartant de l'autre bout ; faux s'il n'y en a aucune.
  bool Suivante(bool arriere = false);
  bool ComptageFini() const;
  int Trouvees() const;

  // --- Menu : enregistrer, copier en hexadécimal, effacer --------------
  // Copie l'état de la trace par tranches, écrites par un fil à part ; la
  // trace continue de recevoir (ce qui arrive ensuite n'est pas écrit) et
  // n'en perd que des lignes déjà copiées. Faux si une copie est en cours.
  bool Enregistre(const QString &chemin, bool html);
  bool EnregistrementEnCours() const;
  // Les octets des entrées touchées par la sélection, une ligne par entrée.
  QString HexaSelection() const;
  void Efface();

signals:
  // Chaque entrée, une fois dans la trace (le journal s'y branche).
  void EntreeAjoutee(const EntreeTrace &entree);
  void EnregistrementFini(bool ok, const QString &message);

protected:
  void contextMenuEvent(QContextMenuEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

private:
  struct Barre;
  struct Balayage;
  struct Copie;
  void PlaceBarre();
  void Balaye();
  void AfficheCompte();
  void AvanceCopie();
  void EnregistreSous();
  void CopieHexa();
  QStringList OctetsSelection(bool premiere) const;
  int Correspondance(const QTextBlock &b, int debut, int fin, bool arriere) const;
  QTextCursor Selection(const QTextBlock &b, int place) const;

  QTextCursor &Curseur();
  void FinInsertion(const QTextCursor &c);
  void TailleAuBudget();
  qint64 budget = BudgetDefaut;
  // Partagé avec les octets gardés par les blocs : le document les libère
  // après la vue, quel que soit celui qui retire le bloc.
  std::shared_ptr<qint64> octetsGardes = std::make_shared<qint64>(0);
  QTextCursor lot;
  QTextCursor point;
  bool lotOuvert = false;
  QTextCursor pointGarde; // le point d'insertion, barre de recherche ouverte
  std::unique_ptr<Barre> barre;
  std::unique_ptr<Balayage> balayage;
  std::unique_ptr<Copie> copie;
  QAction *actRecherche = nullptr;
  QAction *actEnregistre = nullptr;
  QAction *actCopieHexa = nullptr;
  QAction *actEfface = nullptr;
};
