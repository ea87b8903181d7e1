#pragma once
// Éditions d'envoi bornées : un texte plus long que la limite est coupé et
// la coupure est dite par un message.
#include "ReglagesFenetres.h"

#include <QPlainTextEdit>
#include <functional>

class QLineEdit;

// Édition de plusieurs lignes : ce qui est collé ou déposé est coupé avant
// d'entrer, pour que la mise en page ne travaille jamais sur plus que la
// limite.
class TEditionEnvoi : public QPlainTextEdit {
  Q_OBJECT
public:
  TEditionEnvoi(qsizetype limite, QWidget *parent = nullptr);
  qsizetype Limite() const { return limite; }

protected:
  void insertFromMimeData(const QMimeData *source) override;

private:
  qsizetype limite;
};

// Édition d'une ligne : Qt la coupait en silence à sa longueur maximale ;
// elle coupe désormais à limite et le dit, quelle que soit l'origine du
// texte (frappe, collage, dépôt, constructeur).
void BorneEdition(QLineEdit *edition, qsizetype limite);

// Le message de coupure, montré après le retour à la boucle d'événements :
// jamais au milieu d'une modification de l'édition.
void SignaleCoupure(QObject *contexte, qsizetype limite);

// Clavier des éditions d'envoi : Haut / Bas parcourent les derniers textes
// envoyés par les fenêtres de la même sorte. Entrée envoie dans une édition
// d'une ligne ; dans celle de plusieurs lignes, c'est Ctrl+Entrée (Entrée y
// fait une nouvelle ligne) et Haut / Bas ne prennent l'historique qu'en
// première / dernière ligne, ailleurs ils déplacent le curseur.
void BrancheClavierEnvoi(QLineEdit *edition, SorteFenetre sorte, std::function<void()> envoie);
void BrancheClavierEnvoi(QPlainTextEdit *edition, SorteFenetre sorte, std::function<void()> envoie);
