#pragma once
// Ce que les deux dialogues de réglages ont en commun : les groupes "Mode de
// capture", "Ecriture" et "Trace" qui éditent les réglages communs des
// fenêtres terminal. Les cases viennent de la table des réglages.
#include "CoeurTerminal.h"
#include "Composants.h"

#include <QHash>

// Les groupes, leurs contrôles, et leur lecture vers les réglages communs et
// retour.
class GroupesReglages {
public:
  enum class Forme {
    Serie, // serré ; SiNonVide et l'affichage dans le groupe de capture
    Ip     // l'affichage sous le groupe de capture, posé par le dialogue
  };
  // Les contrôles sont créés à leur place dans l'ordre du dialogue : c'est
  // l'ordre de tabulation.
  void CreeGroupes(QWidget *dialogue, Forme forme);

  QGroupBox *GroupeCapture = nullptr;
  QRadioButton *SelSurLong = nullptr;
  QRadioButton *SelSurCar = nullptr;
  QSpinBox *SelLongAttend = nullptr;
  TGroupeRadio *SelCarFin = nullptr;
  QSpinBox *SelValCarFin = nullptr;
  QCheckBox *SelSiNonVide = nullptr; // série seulement
  QCheckBox *SelAvecChaine = nullptr;
  QCheckBox *SelAvecHexa = nullptr;
  QGroupBox *GroupeEcriture = nullptr;
  QCheckBox *SelAvecDebut = nullptr;
  QSpinBox *SelValDebut = nullptr;
  QCheckBox *SelAvecFin = nullptr;
  QSpinBox *SelValFin = nullptr;
  QCheckBox *SelAvecCRLF = nullptr;
  QCheckBox *SelAvecCRC16 = nullptr;
  QCheckBox *SelAvecFFSomme = nullptr;
  QCheckBox *SelAvecLRC8 = nullptr;
  // Options de la trace, et le fichier du journal (vide : chemin par défaut).
  QGroupBox *GroupeOptions = nullptr;
  QCheckBox *SelHorodatage = nullptr;
  QCheckBox *SelTempsReponse = nullptr;
  QCheckBox *SelVerifierReponses = nullptr;
  QCheckBox *SelDecoder = nullptr;
  QCheckBox *SelJournal = nullptr;
  QLineEdit *SelFichierJournal = nullptr;

  // Chaque case d'un réglage de la table, par clé.
  QHash<QString, QCheckBox *> Cases;

  void Ecrit(const ReglagesTerminal &r);
  void Lit(ReglagesTerminal &r) const;

private:
  // La case du réglage, nommée, libellée et cochée d'après la table.
  QCheckBox *CaseReglage(QWidget *parent, const char *cle);
  // Le champ d'un entier de la table : ses bornes et sa valeur par défaut.
  QSpinBox *ChampReglage(QWidget *parent, const char *cle);
  bool AuDialogue(const DefReglage &d) const;
  int Valeur(const QSpinBox *champ) const;
  Forme forme = Forme::Serie;
};
