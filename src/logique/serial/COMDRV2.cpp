#include "COMDRV2.h"

#include "Boites.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <utility>

TVoie Voies[MaxVoies + 1];

bool EstNT = false;
bool AdrCancelIo = false;

namespace {
FonctionHorloge &horloge() {
  static FonctionHorloge h;
  return h;
}
} // namespace

FonctionHorloge InstalleHorloge(FonctionHorloge f) {
  return std::exchange(horloge(), std::move(f));
}

std::int32_t HeureEnMs() {
  if (horloge())
    return horloge()();
  const QTime t = QTime::currentTime();
  return t.minute() * 60000 + t.second() * 1000 + t.msec();
}

ControleFlux FluxVoie(const TVoie &v) {
  return v.Flux >= 0 && v.Flux <= 3 ? ControleFlux(v.Flux) : ControleFlux::Aucun;
}

namespace {
std::uint32_t Ms(std::int32_t ms) { return std::uint32_t(std::max(ms, 0)); }
} // namespace

CadencePort CadenceVoie(const TVoie &v) {
  return {Ms(v.EntreCaracteres), Ms(v.FinLigne), Ms(v.FinTrame)};
}

ReglageRs485 Rs485Voie(const TVoie &v) {
  return {v.Rs485, Ms(v.Rs485Avant), Ms(v.Rs485Apres), v.SansEcho};
}

void FixeNomPort(int voie, const QString &nom) { Voies[voie].NomPort = nom.left(LongNomPort); }

void RazVoie(int voie) {
  TVoie &v = Voies[voie];
  v.Occupee = false;
  v.Etat = 0;
  v.TimeOutCar = 0;
  v.Resultat = 0;
  v.HandleEvent = -1;
  v.HandleVoie = -1;
}

void DemarreTimeOut(int voie) { Voies[voie].Depart = HeureEnMs(); }

bool TimeOutEcoule(int voie) {
  const TVoie &v = Voies[voie];
  const std::int32_t maintenant = HeureEnMs();
  std::int32_t ecoule = maintenant - v.Depart;
  if (maintenant < v.Depart) // l'heure a tourné
    ecoule = maintenant + 3600000 - v.Depart;
  return ecoule > v.TimeOut;
}

void InitialiseVoies() {
  InitCom();
  for (int i = 1; i <= MaxVoies; ++i)
    RazVoie(i);
}

int VoieLibre() {
  for (int i = 1; i <= MaxVoies; ++i)
    if (!Voies[i].Occupee)
      return i;
  return 0;
}

void ErreurVoie(const QString &message) { AfficheBoite(TypeBoite::ErreurVoie, message); }

void InitCom() {
  // Ici l'annulation d'une opération en cours existe toujours.
  EstNT = true;
  AdrCancelIo = true;
}

// --- Ouverture, configuration, fermeture ----------------------------------

namespace {
const QChar CR(13);

QString Code(int e) { return QString::number(e); }

// Sans port, chaque appel échoue comme sur un descripteur invalide.
#ifdef Q_OS_WIN
constexpr int SansPort = 6; // ERROR_INVALID_HANDLE
#else
constexpr int SansPort = EBADF;
#endif

PortSerie *PortDe(int voie) {
  PortSerie *p = Voies[voie].Port.get();
  if (!p)
    FixeDerniereErreur(SansPort);
  return p;
}

void Suivant(int voie, int suivant) {
  if (suivant > 0)
    Voies[voie].Etat = suivant;
}

std::uint32_t Borne(std::int64_t n) {
  return std::uint32_t(std::clamp<std::int64_t>(n, 0, TailleBuffer));
}
} // namespace

namespace {
// Deux noms d'un même port : sous Windows « COM3 » et « \\.\COM3 », sans casse.
QString CleDePort(const QString &nom) {
#ifdef Q_OS_WIN
  QString n = nom.trimmed();
  if (n.startsWith(QLatin1String("\\\\.\\")))
    n = n.mid(4);
  return n.toUpper();
#else
  return nom;
#endif
}

// La voie qui a ce port ouvert, 0 si aucune.
int VoieTenante(const QString &nom) {
  const QString cle = CleDePort(nom);
  for (int i = 1; i <= MaxVoies; ++i)
    if (Voies[i].Port && CleDePort(Voies[i].NomPort) == cle)
      return i;
  return 0;
}

// Le contrôle de flux choisi, sur la configuration lue. Aucun garde ce que le
// port dit, sauf ce qu'un autre choix y avait mis.
void ChoisitFlux(TVoie &v) {
  ConfigLigne &c = v.Config;
  const ControleFlux flux = FluxVoie(v);
  switch (flux) {
  case ControleFlux::Aucun:
    if (v.FluxPose != ControleFlux::Aucun)
      c.FluxMateriel = c.FluxDsr = c.XonXoff = false;
    return;
  case ControleFlux::RtsCts:
    c.Dtr = ControleLigne::Active;
    break;
  case ControleFlux::XonXoff:
    c.Rts = c.Dtr = ControleLigne::Active;
    break;
  case ControleFlux::DtrDsr:
    c.Rts = ControleLigne::Active;
    break;
  }
  c.FluxMateriel = flux == ControleFlux::RtsCts;
  c.XonXoff = flux == ControleFlux::XonXoff;
  c.FluxDsr = flux == ControleFlux::DtrDsr;
}

// Prend le périphérique et son événement ; dire : les échecs ont leur boîte.
bool PrendVoie(int voie, bool dire) {
  TVoie &v = Voies[voie];
  DiagnosticOuverture diag;
  std::unique_ptr<PortSerie> port;
#ifdef Q_OS_WIN
  // Wine laisse passer une seconde ouverture exclusive : l'une de nos
  // fenêtres qui tient le port le refuse elle-même, comme le fait le verrou
  // ailleurs.
  if (const int autre = VoieTenante(v.NomPort); autre > 0 && autre != voie) {
    diag.Erreur = 5; // ERROR_ACCESS_DENIED, ce que dit Windows
    diag.Occupe = true;
    diag.Processus = QCoreApplication::applicationPid();
    diag.Programme = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    FixeDerniereErreur(diag.Erreur);
  } else
#endif
    port = Plateforme().Ouvre(v.NomPort, diag);
  if (!port) {
    // Les messages du pilote sont ceux que les utilisateurs connaissent,
    // orthographe comprise ("acces", "icone") : gardés tels quels exprès.
    if (dire)
      ErreurVoie(QStringLiteral("Erreur d'acces à la voie ") + v.NomPort + CR +
                 QStringLiteral("Vérifiez l'existence de la voie dans l'icone") + CR +
                 QStringLiteral("système du panneau de configuration.") + CR +
                 ConseilOuverture(diag));
    return false;
  }
  v.Port = std::move(port);
  v.ExclusifPerime = diag.ExclusifPerime;
  v.HandleVoie = v.Port->Descripteur();
  v.FluxPose = ControleFlux::Aucun; // un port neuf : ce qu'il dit est à lui
  const int evenement = Plateforme().CreeEvenement();
  if (evenement == -1) {
    if (dire)
      ErreurVoie(QStringLiteral("Erreur de création EVENT"));
    return false;
  }
  v.HandleEvent = evenement;
  return true;
}
} // namespace

bool OuvreVoie(int voie) { return PrendVoie(voie, true); }

bool RouvreVoie(int voie) {
  if (PrendVoie(voie, false))
    return true;
  LacheVoie(voie);
  return false;
}

bool VoiePerdue(int voie) {
  PortSerie *p = Voies[voie].Port.get();
  return p && p->Perdu();
}

bool ConfigureVoie(int voie) {
  TVoie &v = Voies[voie];
  PortSerie *p = PortDe(voie);
  if (!p || !p->LitConfig(v.Config)) {
    ErreurVoie(QStringLiteral("Erreur dans GetCommConfig :") + v.NomPort);
    return false;
  }
  v.Config.Vitesse = std::uint32_t(v.Vitesse);
  v.Config.Parite = std::uint8_t(v.Parite & 0xFF);
  v.Config.Longueur = std::uint8_t(v.Longueur & 0xFF);
  v.Config.Stop = std::uint8_t(v.Stop & 0xFF);
  v.Config.CarEvt = v.CarFin;
  v.Config.Rts = ControleLigne::Poignee;
  v.Config.Dtr = ControleLigne::Poignee;
  ChoisitFlux(v);
  v.Config.SousType = 1; // RS-232
  if (!p->EcritConfig(v.Config)) {
    // Jamais un réglage remplacé en silence : le système dit ce qu'il refuse.
    ErreurVoie(QStringLiteral("Erreur dans SetCommConfig :") + v.NomPort + CR +
               ReponseSysteme(DerniereErreur()));
    return false;
  }
  v.FluxPose = FluxVoie(v);
  v.TimeOuts.IntervalleLecture = std::uint32_t(v.TimeOutCar);
  v.TimeOuts.MultLecture = 0;
  v.TimeOuts.ConstLecture = std::uint32_t(v.TimeOut);
  v.TimeOuts.MultEcriture = 0;
  v.TimeOuts.ConstEcriture = std::uint32_t(v.TimeOut);
  if (!p->FixeDelais(v.TimeOuts)) {
    ErreurVoie(QStringLiteral("Erreur dans CommTimeOuts :") + v.NomPort);
    return false;
  }
  if (!p->FixeCadence(CadenceVoie(v))) {
    ErreurVoie(QStringLiteral("Erreur dans la cadence d'émission :") + v.NomPort + CR +
               ReponseSysteme(DerniereErreur()));
    return false;
  }
  if (!p->FixeRs485(Rs485Voie(v))) {
    ErreurVoie(QStringLiteral("Erreur dans RS-485 :") + v.NomPort + CR +
               ReponseSysteme(DerniereErreur()));
    return false;
  }
  if (!p->LitMasque(v.MasqueEvt)) {
    ErreurVoie(QStringLiteral("Erreur dans GetCommMask :") + v.NomPort);
    return false;
  }
  v.MasqueEvt |= EvtCarFin;
  if (!p->FixeMasque(v.MasqueEvt)) {
    ErreurVoie(QStringLiteral("Erreur dans SetCommMask :") + v.NomPort);
    return false;
  }
  return true;
}

void LacheVoie(int voie) {
  TVoie &v = Voies[voie];
  BaisseRTS(voie);
  if (v.HandleVoie != -1) {
    // Ce qui est en cours s'arrête d'abord : rien n'écrit plus dans la fiche.
    bool ferme = true;
    if (v.Port) {
      v.Port->Annule();
      ferme = v.Port->Ferme();
      v.Port.reset();
    }
    if (!ferme)
      ErreurVoie(QStringLiteral("Erreur de fermeture du Handle VOIE"));
  }
  // Un événement jamais créé n'a rien à fermer, et rien à signaler.
  if (v.HandleVoie != -1 && v.HandleEvent != -1 && !Plateforme().FermeEvenement(v.HandleEvent))
    ErreurVoie(QStringLiteral("Erreur de fermeture du Handle EVENT"));
  v.Port.reset();
  v.HandleEvent = -1;
  v.HandleVoie = -1;
}

void FermeVoie(int voie) {
  LacheVoie(voie);
  RazVoie(voie);
}

bool LitEtatVoie(int voie) {
  PortSerie *p = PortDe(voie);
  if (!p)
    return false;
  if (p->LitEtat(Voies[voie].ComStat))
    return true;
  // Une ligne perdue alors que rien n'était en cours : sans cette boîte,
  // l'utilisateur ne l'apprendrait qu'au prochain envoi.
  ErreurVoie(QStringLiteral("Erreur ") + Code(DerniereErreur()) +
             QStringLiteral(" de lecture CLEARCOMMERROR sur ") + Voies[voie].NomPort);
  return false;
}

std::uint32_t NbEnAttente(int voie) { return Voies[voie].ComStat.NbEntree; }

void MonteRTS(int voie) {
  if (PortSerie *p = Voies[voie].Port.get())
    p->Ligne(CommandeLigne::MonteRTS);
}

void BaisseRTS(int voie) {
  if (PortSerie *p = Voies[voie].Port.get())
    p->Ligne(CommandeLigne::BaisseRTS);
}

void MonteDTR(int voie) {
  if (PortSerie *p = Voies[voie].Port.get())
    p->Ligne(CommandeLigne::MonteDTR);
}

bool LignesVoie(int voie, LignesModem &l) {
  PortSerie *p = PortDe(voie);
  return p && p->LitLignes(l);
}

bool CommandeVoie(int voie, CommandeLigne c) {
  PortSerie *p = PortDe(voie);
  if (p && p->Ligne(c))
    return true;
  ErreurVoie(QStringLiteral("Erreur ") + Code(DerniereErreur()) +
             QStringLiteral(" dans ESCAPECOMMFUNCTION sur ") + Voies[voie].NomPort);
  return false;
}

bool CoupureVoie(int voie, bool active) {
  PortSerie *p = PortDe(voie);
  if (p && p->Coupure(active))
    return true;
  ErreurVoie(QStringLiteral("Erreur ") + Code(DerniereErreur()) +
             (active ? QStringLiteral(" dans SETCOMMBREAK sur ")
                     : QStringLiteral(" dans CLEARCOMMBREAK sur ")) +
             Voies[voie].NomPort);
  return false;
}

// --- Réception et émission --------------------------------------------------

void PurgeVoie(int voie) {
  PortSerie *p = PortDe(voie);
  if (!p || !p->Purge())
    ErreurVoie(QStringLiteral("Erreur ") + Code(DerniereErreur()) +
               QStringLiteral(" de lecture sur ") + Voies[voie].NomPort);
}

bool EcritVoie(int voie, int longueur) {
  TVoie &v = Voies[voie];
  v.Termine = false;
  PortSerie *p = PortDe(voie);
  const Issue i =
      p ? p->DemarreEcriture(v.BufEcrit.data(), Borne(longueur), v.NbTransferes) : Issue::Echec;
  if (i == Issue::Finie)
    return true;
  if (i == Issue::Echec) {
    // Une écriture qui n'a pas pu partir est finie : FinEcriture le dira.
    v.Termine = true;
    v.NbTransferes = 0;
    ErreurVoie(QStringLiteral("Erreur ") + Code(DerniereErreur()) +
               QStringLiteral(" d'écriture sur ") + v.NomPort);
  }
  return false;
}

bool FinEcriture(int voie, int suivant) {
  TVoie &v = Voies[voie];
  if (!v.Termine) {
    PortSerie *p = PortDe(voie);
    const Issue i = p ? p->Resultat(v.NbTransferes) : Issue::Echec;
    if (i == Issue::EnCours)
      return false;
    if (i == Issue::Echec) {
      // Sans fin, la fenêtre resterait pour toujours en écriture.
      v.Termine = true;
      ErreurVoie(QStringLiteral("Erreur ") + Code(DerniereErreur()) +
                 QStringLiteral(" d'écriture sur ") + v.NomPort);
    }
  }
  Suivant(voie, suivant);
  return true;
}

bool LitVoie(int voie, int nombre, int suivant) {
  TVoie &v = Voies[voie];
  bool ok = true;
  // Jamais plus que BufLect : le reste attend l'échange suivant.
  v.NbDemandes = std::int32_t(Borne(nombre));
  PortSerie *p = PortDe(voie);
  const Issue i =
      p ? p->DemarreLecture(v.BufLect.data(), std::uint32_t(v.NbDemandes), v.NbTransferes)
        : Issue::Echec;
  v.Termine = i == Issue::Finie;
  if (i == Issue::Echec) {
    v.Termine = true;
    v.NbTransferes = 0;
    ErreurVoie(QStringLiteral("Erreur ") + Code(DerniereErreur()) +
               QStringLiteral(" de lecture READFILE sur ") + v.NomPort);
    ok = false;
  }
  Suivant(voie, suivant);
  return ok;
}

bool FinLecture(int voie, std::int32_t &resultat) {
  TVoie &v = Voies[voie];
  if (v.Termine) {
    // Finie au départ : complète ; échouée au départ : rien n'est venu, et un
    // échec ne se donne pas pour une réception complète.
    resultat = std::int32_t(v.NbTransferes) == v.NbDemandes ? 0 : 1;
    return true;
  }
  PortSerie *p = PortDe(voie);
  switch (p ? p->Resultat(v.NbTransferes) : Issue::Echec) {
  case Issue::EnCours:
    return false;
  case Issue::Finie:
    resultat = std::int32_t(v.NbTransferes) == v.NbDemandes ? 0 : 1;
    return true;
  case Issue::Annulee:
    resultat = 1;
    return true;
  case Issue::Echec:
    break;
  }
  resultat = 1;
  ErreurVoie(QStringLiteral("Erreur ") + Code(DerniereErreur()) +
             QStringLiteral(" de lecture GETOVERLAPPEDRESULT sur ") + v.NomPort);
  return true;
}

bool AttendCarFin(int voie, int suivant) {
  TVoie &v = Voies[voie];
  bool ok = true;
  PortSerie *p = PortDe(voie);
  const Issue i = p ? p->DemarreAttente(&v.MasqueEvt) : Issue::Echec;
  v.Termine = i == Issue::Finie;
  v.EchecDepart = i == Issue::Echec;
  if (i == Issue::Echec) {
    v.Termine = true;
    ErreurVoie(QStringLiteral("Erreur ") + Code(DerniereErreur()) +
               QStringLiteral(" de lecture WAITCOMMEVENT sur ") + v.NomPort);
    ok = false;
  }
  Suivant(voie, suivant);
  DemarreTimeOut(voie);
  v.NbDemandes = -1;
  return ok;
}

bool FinAttenteCarFin(int voie, std::int32_t &resultat) {
  TVoie &v = Voies[voie];
  PortSerie *p = PortDe(voie);
  const QString lecture = QStringLiteral(" de lecture GETOVERLAPPEDRESULT sur ");
  bool fini = false;

  // 1. L'attente est-elle finie ? Échouée au départ, le caractère n'a pas
  // été vu : 1, et la fenêtre collecte la file.
  if (v.Termine) {
    resultat = v.EchecDepart ? 1 : 0;
    fini = true;
  } else {
    switch (p ? p->Resultat(v.NbTransferes) : Issue::Echec) {
    case Issue::Finie:
      if (v.MasqueEvt & EvtCarFin) {
        resultat = 0;
        fini = true;
        v.Termine = true;
      } else if (v.MasqueEvt == 0) {
        resultat = 1;
        fini = true;
      }
      break;
    case Issue::EnCours:
      break;
    case Issue::Annulee:
      resultat = 1;
      fini = true;
      break;
    case Issue::Echec:
      resultat = 1;
      fini = true;
      ErreurVoie(QStringLiteral("Erreur ") + Code(DerniereErreur()) + lecture + v.NomPort);
      break;
    }
  }

  // 2. Lire ce qui est en file, le caractère de fin et ce qui le suit compris.
  if (fini && resultat == 0) {
    if (v.NbDemandes < 0) {
      LitEtatVoie(voie);
      v.NbDemandes = std::int32_t(Borne(v.ComStat.NbEntree));
      switch (p ? p->DemarreLecture(v.BufLect.data(), std::uint32_t(v.NbDemandes), v.NbTransferes)
                : Issue::Echec) {
      case Issue::Finie:
        fini = true;
        break;
      case Issue::Echec:
        fini = false;
        ErreurVoie(QStringLiteral("Erreur ") + Code(DerniereErreur()) +
                   QStringLiteral(" de lecture READFILE sur ") + v.NomPort);
        break;
      default:
        fini = false;
        break;
      }
    } else {
      switch (p ? p->Resultat(v.NbTransferes) : Issue::Echec) {
      case Issue::EnCours:
        fini = false;
        break;
      case Issue::Echec:
        fini = true;
        ErreurVoie(QStringLiteral("Erreur ") + Code(DerniereErreur()) + lecture + v.NomPort);
        break;
      default:
        fini = true;
        break;
      }
    }
  }

  // 3. Délai écoulé sans le caractère : on arrête l'attente, la scrutation
  // suivante le constatera.
  if (TimeOutEcoule(voie) && !v.Termine) {
    if (EstNT) {
      if (AdrCancelIo && !(p && p->Annule()))
        ErreurVoie(QStringLiteral("Erreur ") + Code(DerniereErreur()) +
                   QStringLiteral(" dans CANCELIO"));
    } else if (!(p && p->Signale(v.HandleEvent))) {
      ErreurVoie(QStringLiteral("Erreur ") + Code(DerniereErreur()) +
                 QStringLiteral(" dans SETEVENT"));
    }
  }
  return fini;
}

DatesPort DatesVoie(int voie) {
  PortSerie *p = Voies[voie].Port.get();
  return p ? p->Dates() : DatesPort{};
}

// --- Propriétés et sondage ------------------------------------------------------

bool ProprietesVoie(int voie, ProprietesPort &p) {
  PortSerie *port = Voies[voie].Port.get();
  return port && port->Proprietes(p);
}

EtatPort SondePort(const QString &chemin) { return Plateforme().Sonde(chemin); }

EtatPort EtatSansOuvrir(const QString &chemin) {
  if (VoieTenante(chemin) > 0)
    return EtatPort::Occupe;
  return Plateforme().EtatDeclare(chemin);
}
