#include "Automatismes.h"

void Automatismes::Repond(const ReponsePrete &r) {
  QString raison;
  // une réponse refusée (client parti, liaison fermée) est dite par le cœur
  // dans la trace de l'émission ; la règle n'a rien de plus à faire
  sortie.EcritTexte(r.texte, r.avecTrailers, r.source, true, raison);
}

void Automatismes::Execute(QList<ActionSequence> actions, std::int64_t us) {
  // une trame refusée ajoute l'échec et la suite, traités dans le même tour
  for (qsizetype i = 0; i < actions.size(); ++i) {
    const ActionSequence a = actions[i];
    switch (a.sorte) {
    case ActionSequence::Sorte::Envoi: {
      QString raison;
      if (!sortie.EcritTexte(a.texte, a.avecTrailers, 0, false, raison))
        actions.append(Deroulement.EnvoiRefuse(raison, us));
      break;
    }
    case ActionSequence::Sorte::Trace:
      sortie.TraceLigne(a.texte, a.echec);
      break;
    case ActionSequence::Sorte::Fin:
      sortie.TraceLigne(a.texte, a.echec);
      sortie.SequenceFinie(Deroulement.Rapport());
      break;
    }
  }
}

void Automatismes::Recu(const QByteArray &trame, std::uint64_t source, std::int64_t us) {
  const DecisionReponse d = Reponses.Recoit(trame, us / 1000, source);
  if (d.miseEnPause)
    sortie.TraceLigne(Reponses.EnAttente() >= MaxReponsesEnAttente ? TexteTropEnAttente()
                                                                   : TextePause(Reponses.Plafond()),
                      true);
  if (d.aussitot)
    Repond(*d.aussitot);
  Execute(Deroulement.Recoit(trame, us), us);
}

void Automatismes::Tic(std::int64_t us) {
  for (const ReponsePrete &r : Reponses.Echues(us / 1000))
    Repond(r);
  if (Deroulement.Etat() == EtatSequence::EnCours)
    Execute(Deroulement.Tic(us), us);
}
