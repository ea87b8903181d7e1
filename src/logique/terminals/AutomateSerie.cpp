#include "AutomateSerie.h"

#include "LigneTrace.h"

#include "COMDRV2.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cstring>
#include <utility>

using E = EtatSerie;

namespace {
QByteArray Octets(const std::uint8_t *debut, std::uint32_t n) {
  return QByteArray(reinterpret_cast<const char *>(debut),
                    qsizetype(std::min<std::uint32_t>(n, TailleBuffer)));
}
} // namespace

AutomateSerie::AutomateSerie(int voie, IVueSerie &v, QObject *parent)
    : QObject(parent), CoeurTerminal(EmissionSerie, v), Voie(voie), vue(v) {
  // La voie est la seule liaison de la fenêtre.
  PoseLiaison(*this);
}

EtatSerie AutomateSerie::Etat() const { return EtatSerie(Voies[Voie].Etat); }

void AutomateSerie::FixeEtat(EtatSerie e) { Voies[Voie].Etat = std::int32_t(e); }

bool AutomateSerie::Emet(const QString &texte) {
  if (LongEmission > 0)
    return false;
  QByteArray trame;
  if (!PrepareEmission(texte, trame))
    return false;
  LongEmission = std::int32_t(trame.size());
  std::memcpy(Voies[Voie].BufEcrit.data(), trame.constData(), std::size_t(LongEmission));
  return true;
}

bool AutomateSerie::Ecrit(const QByteArray &octets) {
  fin = -1;
  QPointer<AutomateSerie> moi(this);
  // BufEcrit tient déjà la trame que l'automate a prise ; une autre y va.
  TVoie &v = Voies[Voie];
  const auto n = std::min<qsizetype>(octets.size(), qsizetype(v.BufEcrit.size()));
  std::memmove(v.BufEcrit.data(), octets.constData(), std::size_t(n));
  EcritVoie(Voie, int(n));
  return moi && !moi->arrete;
}

bool AutomateSerie::Libre() const {
  if (LongEmission > 0 || Fichier.Actif())
    return false;
  switch (Etat()) {
  case E::Repos:
  case E::CaptureLongueur:
  case E::AttenteCarFin:
  case E::CollecteFile:
    break;
  default:
    return false;
  }
  if (!attendReponse)
    return true;
  // Sans réception lancée tant que rien n'arrive, une réponse qui ne vient
  // pas libère la voie au bout du time-out global, comme une capture.
  return Etat() == E::Repos && Reglages.SiNonVide && NbEnAttente(Voie) == 0 &&
         Maintenant() - finEcriture > Voies[Voie].TimeOut;
}

void AutomateSerie::TraceReception(const QString &entete, bool complete) {
  attendReponse = false;
  const TVoie &v = Voies[Voie];
  // Daté par le port à l'arrivée du dernier octet, pas au tic qui le trace.
  const DatesPort d = DatesVoie(Voie);
  const QByteArray recus = Octets(v.BufLect.data(), v.NbTransferes);
  const QString marqueur = complete ? TexteTerminal::ReceptionOk : TexteTerminal::ReceptionTimeOut;
  const std::uint32_t couleur = complete ? Couleur::Lime : Couleur::Rouge;
  // Un flot plus rapide que le tic arrive en une réception de beaucoup de
  // trames : une ligne par trame, chacune avec son compte, le marqueur sur
  // la dernière.
  if (Reglages.SurCar && Reglages.UneLigneParTrame) {
    const QList<QByteArray> trames = CoupeTrames(recus, char(v.CarFin));
    for (qsizetype i = 0; i < trames.size(); ++i) {
      const bool derniere = i + 1 == trames.size();
      CoeurTerminal::TraceReception(trames[i], derniere ? marqueur : QString(), couleur,
                                    {d.DernierLu, d.Maintenant});
    }
    if (!trames.isEmpty())
      return;
  }
  CoeurTerminal::TraceReception(entete, recus, marqueur, couleur, {d.DernierLu, d.Maintenant});
}

bool AutomateSerie::EnvoieAutomatique(Liaison &, const QByteArray &trame, QString &raison) {
  raison.clear();
  if (!LigneOuverte())
    raison = TexteTerminal::PasDeConnexion;
  else if (fileAuto.size() >= std::size_t(MaxReponsesEnAttente))
    raison = QStringLiteral("%1 trames automatiques attendent déjà la voie").arg(fileAuto.size());
  if (!raison.isEmpty()) {
    TraceEmission(trame, 0, raison, true);
    return false;
  }
  fileAuto.push_back(trame);
  return true;
}

// Qt ne relance pas le tic d'une minuterie pendant une boucle modale ouverte
// par ce même tic : les appels qui montrent une boîte n'ont pas besoin d'un
// état d'attente. La fenêtre, elle, peut avoir été fermée ou détruite au
// retour : chaque appel qui peut montrer une boîte est suivi de vivant().
void AutomateSerie::Pas() {
  if (arrete)
    return;
  vue.EmissionLibre(LongEmission == 0);
  QPointer<AutomateSerie> moi(this);
  auto vivant = [&] { return moi && !moi->arrete; };
  TVoie &v = Voies[Voie];
  if (Etat() == E::Perdue) {
    PasPerdue();
    return;
  }
  if (v.Etat >= std::int32_t(E::Repos)) {
    // Tient à jour la file d'entrée ; dit aussi une ligne perdue au repos.
    LitEtatVoie(Voie);
    if (!vivant())
      return;
    // Le pilote a dit la perte (sa boîte) ; l'échange en cours a fini par
    // elle : au repos, on lâche le port et on le guette.
    if (Etat() == E::Repos && VoiePerdue(Voie)) {
      Perd();
      return;
    }
    if (const auto texte = Modem.Releve(Voie))
      Trace.Evenement(*texte, Couleur::Gris);
    Modem.Pas(Voie, Maintenant());
    if (!vivant())
      return;
  }
  switch (Etat()) {
  case E::NonDemarre:
    FixeEtat(E::Demarrage);
    break;
  case E::Demarrage:
    Demarre();
    break;
  case E::Ouverture: {
    FixeEtat(E::OuvertureEnCours);
    const bool ok = OuvreVoie(Voie);
    if (!vivant())
      return;
    if (ok && Identite.chemin.isEmpty())
      Identite = IdentifiePort(v.NomPort);
    if (ok && v.ExclusifPerime)
      Trace.Evenement(TexteTerminal::ExclusifPerime, Couleur::Violet);
    if (ok)
      FixeEtat(E::Configuration);
    else
      vue.FermeFenetre();
    break;
  }
  case E::Configuration:
    ConfigureVoie(Voie);
    if (!vivant())
      return;
    FixeEtat(E::DemarrageLigne);
    break;
  case E::DemarrageLigne:
    PurgeVoie(Voie);
    if (!vivant())
      return;
    FixeEtat(E::Repos);
    Trace.Marque(TexteTerminal::DepartLigne);
    MonteRTS(Voie);
    MonteDTR(Voie);
    break;
  case E::Repos:
    PasRepos();
    break;
  case E::CaptureLongueur:
    if (!FinLecture(Voie, v.Resultat) || !vivant())
      break;
    TraceReception(QStringLiteral("%1/%2:").arg(v.NbTransferes).arg(Reglages.LongAttend),
                   v.Resultat != 1);
    FixeEtat(E::Repos);
    break;
  case E::AttenteCarFin:
    if (!FinAttenteCarFin(Voie, v.Resultat) || !vivant())
      break;
    if (v.Resultat == 1) {
      // Sans le caractère de stop : on ramasse ce qui est arrivé, jamais plus
      // que le tampon ; le reste sera la réception suivante.
      const auto n = std::min<std::uint32_t>(NbEnAttente(Voie), TailleBuffer);
      LitVoie(Voie, int(n), int(E::CollecteFile));
    } else {
      TraceReception(QStringLiteral("%1:").arg(v.NbTransferes), true);
      FixeEtat(E::Repos);
    }
    break;
  case E::CollecteFile:
    if (!FinLecture(Voie, v.Resultat) || !vivant())
      break;
    TraceReception(QStringLiteral("%1:").arg(v.NbTransferes), false);
    FixeEtat(E::Repos);
    break;
  case E::Emission:
    if (morceauFichier) {
      EcritMorceau();
      break;
    }
    if (Envoie(*this, Octets(v.BufEcrit.data(), std::uint32_t(LongEmission)),
               std::exchange(emissionAuto, false)) == IssueEnvoi::Disparue)
      return;
    LongEmission = 0;
    attendReponse = true;
    FixeEtat(E::EcritureEnCours);
    break;
  case E::EcritureEnCours:
    if (morceauFichier) {
      if (!FinEcriture(Voie, int(E::Repos)) || !vivant())
        break;
      MorceauParti();
      // Le suivant part dans le même tic : un tic par morceau, pas trois.
      if (Fichier.Actif() && LongEmission == 0 && MorceauSuivant())
        EcritMorceau();
      break;
    }
    if (FinEcriture(Voie, int(E::Repos)) && vivant()) {
      finEcriture = Maintenant();
      // Le temps de réponse part du dernier octet pris par la ligne. Un port
      // qui ne date rien : au tic qui voit la fin, et la réception sera
      // datée de même.
      const DatesPort d = DatesVoie(Voie);
      if (d.FinEcriture >= 0)
        fin = d.FinEcriture;
      else if (d.Maintenant < 0 && v.NbTransferes > 0)
        fin = Trace.MaintenantUs();
      SuitDepart(*this);
    }
    break;
  case E::DialogueDemarrage:
  case E::OuvertureEnCours:
  case E::Perdue:
    break;
  }
}

void AutomateSerie::Demarre() {
  if (sansDialogue) {
    Voies[Voie].Occupee = true;
    FixeEtat(E::Ouverture);
    return;
  }
  FixeEtat(E::DialogueDemarrage);
  QPointer<AutomateSerie> moi(this);
  const ReponseDepart r = vue.DialogueDepart();
  if (!moi || arrete)
    return;
  switch (r) {
  case ReponseDepart::PasPret:
    FixeEtat(E::Demarrage);
    break;
  case ReponseDepart::Refuse:
    vue.FermeFenetre();
    break;
  case ReponseDepart::Accepte:
    Voies[Voie].Occupee = true;
    FixeEtat(E::Ouverture);
    break;
  }
}

void AutomateSerie::PasRepos() {
  QPointer<AutomateSerie> moi(this);
  if (Reconfigurer) {
    ConfigureVoie(Voie);
    if (!moi || arrete)
      return;
    Reconfigurer = false;
  }
  // Une réponse automatique passe avant le morceau de fichier suivant.
  if (LongEmission == 0 && !fileAuto.empty()) {
    const QByteArray t = fileAuto.front();
    fileAuto.pop_front();
    LongEmission = std::int32_t(t.size());
    std::memcpy(Voies[Voie].BufEcrit.data(), t.constData(), std::size_t(LongEmission));
    emissionAuto = true;
  }
  if (LongEmission == 0 && Fichier.Actif() && !MorceauSuivant())
    return;
  if (LongEmission > 0) {
    FixeEtat(E::Emission);
    return;
  }
  if (NbEnAttente(Voie) == 0 && Reglages.SiNonVide)
    return;
  if (Reglages.SurCar)
    AttendCarFin(Voie, int(E::AttenteCarFin));
  else
    LitVoie(Voie, Reglages.LongAttend, int(E::CaptureLongueur));
}

void AutomateSerie::Perd() {
  // Une trame qui attendait était pour la ligne perdue : elle ne part pas.
  LongEmission = 0;
  attendReponse = false;
  fileAuto.clear();
  emissionAuto = false;
  if (Fichier.Actif()) {
    morceauFichier = false;
    FinFichier(false);
  }
  Modem.Oublie();
  if (Identite.chemin.isEmpty())
    Identite.chemin = Voies[Voie].NomPort;
  if (Veille.Perdue(Identite, Maintenant())) {
    Trace.Evenement(TexteTerminal::VoiePerdue, Couleur::Rouge);
    if (Veille.PourDeBon())
      Trace.Evenement(TexteTerminal::VoiePerdueDeBon, Couleur::Rouge);
  }
  LacheVoie(Voie);
  FixeEtat(E::Perdue);
}

void AutomateSerie::PasPerdue() {
  // Un port sans lien qui n'est pas un fichier (COM3) se juge par la sonde.
  if (Veille.PourDeBon())
    return;
  const QString chemin = Veille.AEssayer(
      Maintenant(), [](const QString &c) { return SondePort(c) != EtatPort::Absent; });
  if (Veille.PourDeBon()) {
    Trace.Evenement(TexteTerminal::VoiePerdueDeBon, Couleur::Rouge);
    return;
  }
  if (chemin.isEmpty())
    return;
  // Le nom choisi reste tant qu'il mène au périphérique retrouvé ; sinon
  // c'est le lien stable qui le nomme, jamais le chemin résolu.
  if (!Identite.lien.isEmpty() && QFileInfo(Voies[Voie].NomPort).canonicalFilePath() != chemin)
    FixeNomPort(Voie, Identite.lien);
  if (!RouvreVoie(Voie)) {
    // Revenu mais pas encore prêt, ou pris : on réessaie sans rien dire.
    Veille.Echec(Maintenant());
    return;
  }
  Veille.Retrouvee();
  Trace.Evenement(TexteTerminal::VoieRetrouvee, Couleur::Vert);
  if (Voies[Voie].ExclusifPerime)
    Trace.Evenement(TexteTerminal::ExclusifPerime, Couleur::Violet);
  vue.VoieRetrouvee();
  // Mêmes réglages : la configuration et le départ de ligne habituels.
  FixeEtat(E::Configuration);
}

// --- Ligne : BREAK, fichier ------------------------------------------------------

bool AutomateSerie::LigneOuverte() const {
  return Voies[Voie].Port && Etat() >= E::Repos && Etat() != E::Perdue &&
         Etat() != E::OuvertureEnCours;
}

bool AutomateSerie::Break() {
  if (!LigneOuverte() || Modem.BreakEnCours())
    return false;
  if (!Modem.DemandeBreak(Voie, Maintenant()))
    return false;
  Trace.Evenement(TexteLigne::Break.arg(Modem.DureeBreakMs), Couleur::Violet);
  return true;
}

bool AutomateSerie::EnvoieFichier(const QString &chemin, QString &erreur) {
  if (Fichier.Actif()) {
    erreur = QStringLiteral("Un fichier est déjà en cours d'envoi.");
    return false;
  }
  return Fichier.Demarre(chemin, erreur);
}

// Au repos : le morceau suivant prend la place d'une trame. Faux quand le
// pas s'arrête là (fichier fini ou illisible).
bool AutomateSerie::MorceauSuivant() {
  const qint64 n = Fichier.Suivant(Voies[Voie].BufEcrit.data(), TailleBuffer);
  if (n > 0) {
    LongEmission = std::int32_t(n);
    morceauFichier = true;
    return true;
  }
  if (n < 0)
    Trace.Evenement(TexteTerminal::Erreur + Fichier.Erreur(), Couleur::Rouge);
  FinFichier(n == 0 && Fichier.Envoyes() == Fichier.Total());
  return false;
}

// Le morceau qui attend dans BufEcrit part, tracé s'il le faut ; l'écriture
// ne montre de boîte que sur une panne, et la voie se ferme alors peut-être.
void AutomateSerie::EcritMorceau() {
  QPointer<AutomateSerie> moi(this);
  const std::int32_t n = LongEmission;
  if (Fichier.ParMorceau)
    Trace.Evenement(TexteLigne::Morceau.arg(Fichier.Nom())
                        .arg(n)
                        .arg(Fichier.Envoyes() + n)
                        .arg(Fichier.Total()),
                    Couleur::Violet);
  LongMorceau = n;
  EcritVoie(Voie, n);
  if (!moi || arrete)
    return;
  LongEmission = 0;
  attendReponse = false; // un fichier n'attend pas de réponse
  FixeEtat(E::EcritureEnCours);
}

void AutomateSerie::MorceauParti() {
  morceauFichier = false;
  const std::uint32_t partis = Voies[Voie].NbTransferes;
  const bool entier = std::int64_t(partis) == LongMorceau;
  Fichier.Parti(partis);
  // Coupé par le délai d'écriture : la suite ne serait plus le fichier.
  if (!entier)
    FinFichier(false);
}

void AutomateSerie::FinFichier(bool complet) {
  if (complet)
    Trace.Evenement(TexteLigne::FichierEnvoye.arg(Fichier.Nom()).arg(Fichier.Envoyes()),
                    Couleur::Violet);
  else
    Trace.Evenement(
        TexteLigne::FichierArrete.arg(Fichier.Nom()).arg(Fichier.Envoyes()).arg(Fichier.Total()),
        Couleur::Rouge);
  Fichier.Ferme();
}
