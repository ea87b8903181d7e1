#pragma once
// Vue de trace commune à toutes les fenêtres terminal : elle seule connaît
// les règles d'insertion (en-tête en fin de trace, le reste au point
// d'insertion). Les octets reçus sont insérés comme texte, jamais comme HTML.
#include "Trame.h"

#include <QPlainTextEdit>
#include <QTextCursor>

class TVueTrace : public QPlainTextEdit {
  Q_OBJECT
public:
  // Lignes gardées au plus ; les plus anciennes tombent par le haut.
  static constexpr int MaxLignes = 100000;
  // Caractères gardés au plus : une ligne de 16 Kio d'octets en hexa et en
  // caractères pèse 64 Ki caractères, les lignes seules ne bornent rien.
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
  void FixeBudget(qint64 caracteres);

private:
  QTextCursor &Curseur();
  void FinInsertion(const QTextCursor &c);
  void TailleAuBudget();
  qint64 budget = BudgetDefaut;
  QTextCursor lot;
  QTextCursor point;
  bool lotOuvert = false;
};
