#pragma once
// La fenêtre du rapport d'une séquence finie : son issue, les étapes réussies
// et échouées, les temps de réponse, le premier échec avec ce qui est venu à
// la place, puis chaque étape exécutée ; « Enregistrer le rapport... » en
// texte ou en CSV. Non modale : la fenêtre terminal continue derrière.
#include "Sequence.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;
class ModeleRapport;

class TFenRapport : public QDialog {
  Q_OBJECT
public:
  explicit TFenRapport(QWidget *parent);

  QLabel *lIssue = nullptr;
  QLabel *lResume = nullptr;
  QLabel *lEchec = nullptr;
  // Une ligne par étape exécutée, lue dans le rapport à l'affichage : un
  // rapport de 10 000 lignes s'ouvre sans bloquer la fenêtre.
  QTableView *Table = nullptr;
  QLabel *lOmises = nullptr;
  QPushButton *btnEnregistrer = nullptr;
  QPushButton *btnFermer = nullptr;

  // Le rapport montré remplace le précédent.
  void Montre(const RapportSequence &r);
  const RapportSequence &Rapport() const { return rapport; }
  // Le texte ou le CSV, par l'écriture sûre ; une erreur est montrée par une boîte.
  bool Enregistre(const QString &chemin, bool csv);
  // Le texte d'une case de la table.
  QString TexteCase(int ligne, int colonne) const;

private:
  void DemandeEnregistrement();
  RapportSequence rapport;
  ModeleRapport *modele = nullptr;
};
