#pragma once
// Le dialogue « Séquences » d'une fenêtre terminal : la liste des étapes
// (envoyer, attendre une réponse dans un délai, pause, répéter un bloc), le
// choix sur un échec, et démarrer / pause / arrêter. Non modal : la séquence
// avance au tic de la fenêtre, le dialogue ne fait que la regarder. Une liste
// modifiée n'entre dans la fenêtre que valable, et jamais pendant qu'elle tourne.
#include "Automatismes.h"

#include "DialogueSuivi.h"
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class TGroupeRadio;

class TFenSequence : public TDialogueSuivi {
  Q_OBJECT
public:
  // horloge : celle des échanges de la fenêtre, en µs.
  TFenSequence(Automatismes &automatismes, std::function<std::int64_t()> horloge, QWidget *parent);

  QListWidget *Liste = nullptr;
  QLabel *lTexte = nullptr;
  QComboBox *SelSorte = nullptr;
  QLineEdit *eTexte = nullptr;
  QCheckBox *SelTrailers = nullptr;
  QSpinBox *SelDuree = nullptr;
  QSpinBox *SelFois = nullptr;
  TGroupeRadio *SelEchec = nullptr;
  QLabel *lErreur = nullptr;
  QLabel *lEtat = nullptr;
  QPushButton *btnAjouter = nullptr;
  QMenu *MenuAjout = nullptr;
  QPushButton *btnSupprimer = nullptr;
  QPushButton *btnMonter = nullptr;
  QPushButton *btnDescendre = nullptr;
  QPushButton *btnImporter = nullptr;
  QPushButton *btnExporter = nullptr;
  QPushButton *btnDemarrer = nullptr;
  QPushButton *btnPause = nullptr;
  QPushButton *btnArreter = nullptr;
  QPushButton *btnFermer = nullptr;

  // La liste telle que le dialogue la montre.
  const Sequence &SequenceEditee() const { return editee; }
  // Le dialogue reprend la séquence de la fenêtre.
  void Recharge();
  // État du déroulement, étape en cours, séquence changée ailleurs.
  void Actualise() override;

  // Ce que les boutons font ; une erreur est montrée par une boîte.
  void Ajoute(SorteEtape sorte);
  void Supprime();
  void Deplace(int sens);
  bool Importe(const QString &chemin);
  bool Exporte(const QString &chemin);
  void Demarre();
  void Pause();
  void Arrete();

signals:
  // La séquence de la fenêtre a changé.
  void Change();

private:
  void Remplit();
  void MontreEtape();
  void EtapeModifiee();
  void Applique();
  void SuitCommandes();
  void DemandeImport();
  void DemandeExport();
  Automatismes &automatismes;
  std::function<std::int64_t()> horloge;
  Sequence editee;
  bool invalide = false;
  bool montre = false; // l'éditeur se remplit : ses signaux ne modifient rien
  int etapeMarquee = -2;
  EtatSequence etatMontre = EtatSequence::Finie;
};
