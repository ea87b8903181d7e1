#pragma once
// Textes et règles des fenêtres TCP qui ne dépendent d'aucune fenêtre.
#include <QList>
#include <QString>

// Adresse d'un client à montrer : celle que le système a donnée, sinon le
// dire (un client remis à zéro avant d'être accepté n'a plus d'adresse).
QString AdresseOuInconnue(const QString &adresse);

// Reprise de l'acceptation des clients après une erreur (plus de
// descripteurs, par exemple) : le serveur cesse d'accepter, on réessaie
// après un délai qui croît tant que la cause dure, et chaque erreur n'est
// tracée qu'une fois par épisode, pour ne jamais inonder la trace.
class RepriseAcceptation {
public:
  static constexpr int DelaiInitialMs = 100;
  static constexpr int DelaiMaxMs = 1000;
  // Une erreur de plus ; vrai quand elle est nouvelle dans l'épisode.
  bool Erreur(int code);
  // Délai avant le prochain essai, d'après les erreurs de l'épisode.
  int DelaiMs() const;
  // Un client accepté, ou l'écoute refaite : l'épisode est clos.
  void Fin();
  bool EnCours() const { return essais > 0; }

private:
  QList<int> tracees;
  int essais = 0;
};

// Suite de la ligne "Erreur : <code>" d'une acceptation manquée : la cause
// selon le système et ce qui se passe ensuite.
QString TexteErreurAcceptation(int code);
