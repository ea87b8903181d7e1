#pragma once
// Le dialogue « Réponses automatiques » d'une fenêtre terminal : ses règles
// (motif, réponse, trailers, délai, allumée) et leurs coups, la marche et le
// plafond. Non modal : la fenêtre continue de recevoir et de répondre pendant
// qu'on le regarde. Une règle modifiée n'entre dans la logique que valable ;
// tant qu'une ligne ne l'est pas, la fenêtre garde ses règles d'avant.
#include "ReponsesAutomatiques.h"

#include "DialogueSuivi.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

class TFenReponses : public TDialogueSuivi {
  Q_OBJECT
public:
  TFenReponses(ReponsesAutomatiques &reponses, QWidget *parent);

  enum Colonne { ColActive, ColMotif, ColReponse, ColTrailers, ColDelai, ColCoups, NbColonnes };

  QCheckBox *SelMarche = nullptr;
  QSpinBox *SelPlafond = nullptr;
  QTableWidget *Table = nullptr;
  QLabel *lErreur = nullptr;
  QLabel *lPause = nullptr;
  QPushButton *btnReprendre = nullptr;
  QPushButton *btnAjouter = nullptr;
  QPushButton *btnSupprimer = nullptr;
  QPushButton *btnMonter = nullptr;
  QPushButton *btnDescendre = nullptr;
  QPushButton *btnImporter = nullptr;
  QPushButton *btnExporter = nullptr;
  QPushButton *btnFermer = nullptr;

  // Les règles telles que la table les montre.
  QList<RegleReponse> ReglesTable() const;
  // La table reprend les règles de la fenêtre.
  void Recharge();
  // Coups, pause et règles changées ailleurs (une session rouverte).
  void Actualise() override;

  // Ce que les boutons font ; une erreur est montrée par une boîte et rien
  // n'est changé.
  void Ajoute();
  void Supprime();
  void Deplace(int sens);
  bool Importe(const QString &chemin);
  bool Exporte(const QString &chemin);

signals:
  // Les règles, leur marche ou le plafond ont changé dans la logique.
  void Change();

private:
  void Remplit(const QList<RegleReponse> &regles);
  void Applique();
  void SuitBoutons();
  void DemandeImport();
  void DemandeExport();
  ReponsesAutomatiques &reponses;
  bool invalide = false; // une ligne de la table n'est pas une règle
};
