#include "CoeurTcp.h"

bool SuiviEnvoi::Ecrit(std::int64_t reste) {
  if (reste > 0) {
    enAttente = true;
    return false;
  }
  const bool repris = enAttente;
  enAttente = false;
  return repris;
}

CoeurTcp::CoeurTcp(const RegleEmission &regle, IVueTcp &v) : CoeurTerminal(regle, v), vue(v) {}

void CoeurTcp::Pas() {
  switch (Etape) {
  case EtapeTcp::Creee:
    Etape = EtapeTcp::Reglages;
    break;
  case EtapeTcp::Reglages:
    // Le dialogue sert une fenêtre à la fois : s'il est ouvert pour une
    // autre, on attend qu'il se ferme.
    if (vue.DialogueOccupe())
      break;
    Etape = EtapeTcp::PremierDialogue;
    // Refusé, la fenêtre est peut-être déjà détruite : plus rien ici.
    if (vue.PremiersReglages())
      Etape = EtapeTcp::Ouverture;
    break;
  case EtapeTcp::Ouverture:
    // En marche avant d'ouvrir : une boîte d'erreur ouverte ici laisse les
    // minuteries suivantes sans rien à refaire.
    Etape = EtapeTcp::EnMarche;
    vue.OuvreLien();
    break;
  case EtapeTcp::EnMarche:
    if (prochaine >= 0 && Maintenant() >= prochaine) {
      prochaine = -1;
      vue.OuvreLien();
    }
    vue.PasEnMarche();
    break;
  case EtapeTcp::PremierDialogue:
    break;
  }
}

void CoeurTcp::Relance() {
  Etape = EtapeTcp::Ouverture;
  prochaine = -1;
  attente.Reussie();
}

void CoeurTcp::LienPerdu() {
  if (!Reconnexion || Etape != EtapeTcp::EnMarche || prochaine >= 0)
    return;
  const int delai = attente.Suivante();
  prochaine = Maintenant() + delai;
  Trace.Evenement(TexteTerminal::ReconnexionDans.arg(delai / 1000).arg(attente.Tentatives()),
                  Couleur::Vert);
}

void CoeurTcp::TraceEvenement(const QString &texte, const QString &qui) {
  if (qui.isNull())
    Trace.Evenement(texte, Couleur::Vert);
  else
    Trace.Evenement(texte, Couleur::Vert, {{qui, Couleur::Lime}});
}

void CoeurTcp::TraceEcriture(std::int64_t disponibles, const QString &suite) {
  Trace.Evenement(TexteTerminal::Ecriture + QString::number(disponibles) + suite, Couleur::Vert);
}

void CoeurTcp::TraceErreur(int &code) {
  Trace.Evenement(TexteTerminal::Erreur, Couleur::Vert, {{QString::number(code), Couleur::Rouge}});
  code = 0;
}

void CoeurTcp::TraceErreur(int code, const QString &texte) {
  Trace.Evenement(TexteTerminal::Erreur, Couleur::Vert,
                  {{QString::number(code), Couleur::Rouge}, {texte, Couleur::Rouge}});
}
