/*
 * Simulates serial ports and the platform that opens them, in memory and on a clock moved by hand.
 * While the platform lives, the calls listed in AppelSerie first go through Consomme, which logs
 * them and fires a planned failure; otherwise they go on to PortFileEntree or to recorded fields.
 * Avance moves the clock and has each open port deliver its due bytes and resume its writing.
 * Platform and ports hold raw pointers to each other, so each destructor detaches itself from the
 * other side.
 */
#include "PortSerieTest.h"

#include <algorithm>
#include <cerrno>

// --- Plate-forme ------------------------------------------------------------------

PlateformeEssai::~PlateformeEssai() {
  // Un port qui survit à sa plate-forme ne fait plus que se taire.
  for (PortEssai *p : ports)
    p->plateforme = nullptr;
}

void PlateformeEssai::Ajoute(const QString &chemin, EtatPort etat) {
  peripheriques.insert(chemin, etat);
}

void PlateformeEssai::Panne(AppelSerie appel, int erreur, int rang) {
  pannes.append({appel, erreur, rang});
}

void PlateformeEssai::PanneOuverture(const DiagnosticOuverture &d) { panneOuverture = d; }

// Counts down each plan made for this call. With plans of rank 1 and 2 on Purge, the first Purge
// fires the first plan and brings the second to 1, and the next Purge fires that one.
int PlateformeEssai::Consomme(AppelSerie appel) {
  Appels.append(appel);
  int erreur = 0;
  for (int i = 0; i < pannes.size(); ++i) {
    PanneProgrammee &p = pannes[i];
    if (p.appel != appel)
      continue;
    if (--p.rang == 0 && erreur == 0) {
      erreur = p.erreur;
      // The code is copied before the removal, which invalidates p. Stepping i back makes the loop
      // visit the plan that slid into this slot, so its countdown isn't skipped.
      pannes.removeAt(i--);
    }
  }
  return erreur;
}

// Moves the clock in hops, one per due time. From 0, Avance(50) with chunks at 10 and 30 ms stops
// at 10000, 30000 and 50000 µs, and Livre runs on each port at each stop. Avance(0) still delivers
// what is due now.
void PlateformeEssai::Avance(int ms) {
  const std::int64_t fin = horlogeUs + std::int64_t(ms) * 1000;
  // Les morceaux dus arrivent dans l'ordre de leurs heures, pas d'un bloc.
  for (;;) {
    std::int64_t prochain = fin;
    // A chunk programmed for a time already past counts as due now, so the clock never steps back
    // to reach it.
    for (PortEssai *p : ports)
      for (const PortEssai::Morceau &m : p->programmes)
        prochain = std::min(prochain, std::max(m.us, horlogeUs));
    horlogeUs = prochain;
    for (PortEssai *p : ports)
      p->Livre();
    if (horlogeUs >= fin)
      break;
  }
}

// Causes of failure are tried in order: a planned code, the one-shot diagnosis, an unknown path, a
// busy one. A planned code leaves the diagnosis in place for a later opening. Failed attempts
// count in Ouvertures too.
std::unique_ptr<PortSerie> PlateformeEssai::Ouvre(const QString &chemin,
                                                  DiagnosticOuverture &diag) {
  diag = {};
  ++Ouvertures;
  if (const int e = Consomme(AppelSerie::Ouvre)) {
    diag.Erreur = e;
  } else if (panneOuverture) {
    diag = *panneOuverture;
    panneOuverture.reset();
  } else if (!peripheriques.contains(chemin)) {
    diag.Erreur = ENOENT;
  } else if (peripheriques.value(chemin) == EtatPort::Occupe) {
    diag.Erreur = EBUSY;
    diag.Occupe = true;
  } else {
    auto port = std::make_unique<PortEssai>(*this, chemin, prochainPort++);
    // The caller owns the port; this list only borrows it, and the port's destructor takes it out.
    ports.append(port.get());
    peripheriques.insert(chemin, EtatPort::Occupe);
    diag.ExclusifPerime = ExclusifPerime;
    return port;
  }
  FixeDerniereErreur(diag.Erreur);
  return nullptr;
}

// Unlike Ouvre, a probe isn't logged in Appels and no planned failure can hit it.
EtatPort PlateformeEssai::Sonde(const QString &chemin) {
  ++Ouvertures;
  return peripheriques.value(chemin, EtatPort::Absent);
}

EtatPort PlateformeEssai::EtatDeclare(const QString &chemin) {
  return peripheriques.value(chemin, EtatPort::Absent);
}

QList<PortDecouvert> PlateformeEssai::Decouvre() {
  QList<PortDecouvert> r;
  for (auto it = peripheriques.cbegin(); it != peripheriques.cend(); ++it)
    if (it.value() != EtatPort::Absent)
      r.append({it.key(), {}, {}, false, 0, 0});
  return r;
}

// Events are plain numbers kept in a set, not system descriptors. A failed creation uses up no
// number.
int PlateformeEssai::CreeEvenement() {
  if (const int e = Consomme(AppelSerie::CreeEvenement)) {
    FixeDerniereErreur(e);
    return -1;
  }
  evenements.insert(prochainEvenement);
  return prochainEvenement++;
}

// A planned failure leaves the event in the set, so it still counts as open. Closing the same
// event twice gives EBADF the second time.
bool PlateformeEssai::FermeEvenement(int evenement) {
  int e = Consomme(AppelSerie::FermeEvenement);
  if (!e && !evenements.remove(evenement))
    e = EBADF;
  if (e) {
    FixeDerniereErreur(e);
    return false;
  }
  return true;
}

// --- Port ---------------------------------------------------------------------

PortEssai::PortEssai(PlateformeEssai &p, const QString &chemin, int d)
    : Chemin(chemin), plateforme(&p), descripteur(d) {
  // Un périphérique qui a ses propres idées : elles doivent survivre.
  Config.Vitesse = 9600;
  Config.FluxMateriel = true;
  Config.XonXoff = true;
  Config.ControleParite = true;
  // Each native byte differs from its neighbour (0xA0, 0xA1, and so on), so a shifted or partial
  // copy shows up in a comparison.
  for (std::size_t i = 0; i < Config.Natif.size(); ++i)
    Config.Natif[i] = std::uint8_t(0xA0 + i);
  Config.NatifLu = true;
}

PortEssai::~PortEssai() {
  if (plateforme) {
    plateforme->ports.removeAll(this);
    // A port already closed must not free the path again: another port may have opened it since.
    if (!EstFerme)
      plateforme->peripheriques.insert(Chemin, EtatPort::Libre);
  }
}

bool PortEssai::Panne(AppelSerie appel) {
  const int e = plateforme ? plateforme->Consomme(appel) : 0;
  if (e)
    FixeDerniereErreur(e);
  return e != 0;
}

std::int64_t PortEssai::Maintenant() const { return plateforme ? plateforme->horlogeUs : 0; }

void PortEssai::Arrive(const QByteArray &octets) {
  std::lock_guard<std::mutex> g(verrou);
  Recoit(reinterpret_cast<const std::uint8_t *>(octets.constData()), std::size_t(octets.size()),
         Maintenant());
}

void PortEssai::Programme(std::int64_t ms, const QByteArray &octets) {
  programmes.append({ms * 1000, octets});
  // The sort is stable, so chunks programmed for the same time arrive in the order they were
  // added.
  std::stable_sort(programmes.begin(), programmes.end(),
                   [](const Morceau &a, const Morceau &b) { return a.us < b.us; });
}

// Each chunk is dated with its own planned time rather than the clock's. The write is resumed even
// when no byte was due.
void PortEssai::Livre() {
  std::lock_guard<std::mutex> g(verrou);
  const std::int64_t maintenant = Maintenant();
  while (!programmes.isEmpty() && programmes.first().us <= maintenant) {
    const Morceau m = programmes.takeFirst();
    Recoit(reinterpret_cast<const std::uint8_t *>(m.octets.constData()),
           std::size_t(m.octets.size()), m.us);
  }
  PoursuitEcriture(maintenant);
}

void PortEssai::Disparait(int erreur) {
  std::lock_guard<std::mutex> g(verrou);
  PortFileEntree::Disparait(erreur);
}

void PortEssai::Accepte(long long n) {
  std::lock_guard<std::mutex> g(verrou);
  // Drops the "takes everything" value before adding: from -1, Accepte(5) leaves 5; from 3, it
  // leaves 8.
  Acceptes = std::max(0LL, Acceptes) + n;
  PoursuitEcriture(Maintenant());
}

// Takes what the line has room for: with Acceptes at 4 and 10 bytes offered, 4 go to Ecrits,
// Acceptes falls to 0 and the next call returns 0.
long long PortEssai::EnvoiePeripherique(const std::uint8_t *octets, std::size_t n) {
  if (Panne(AppelSerie::Envoi))
    return -1;
  const std::size_t k = Acceptes < 0 ? n : std::min<std::size_t>(n, std::size_t(Acceptes));
  if (Acceptes >= 0)
    Acceptes -= (long long)k;
  Ecrits.append(reinterpret_cast<const char *>(octets), qsizetype(k));
  return (long long)k;
}

bool PortEssai::LitConfig(ConfigLigne &c) {
  if (Panne(AppelSerie::LitConfig))
    return false;
  c = Config;
  std::lock_guard<std::mutex> g(verrou);
  // The event character comes from the base class, read under the lock, and replaces the one held
  // in Config.
  c.CarEvt = CarEvtActuel();
  return true;
}

bool PortEssai::EcritConfigPeripherique(const ConfigLigne &c) {
  if (Panne(AppelSerie::EcritConfig))
    return false;
  Config = c;
  ConfigsEcrites.append(c);
  return true;
}

bool PortEssai::FixeDelais(const DelaisPort &d) {
  if (Panne(AppelSerie::FixeDelais))
    return false;
  // Recorded before the base class answers, so Delais shows what was asked even if the base
  // refuses. FixeCadence and FixeRs485 do the same.
  Delais = d;
  return PortFileEntree::FixeDelais(d);
}

bool PortEssai::LitMasque(std::uint32_t &masque) {
  return !Panne(AppelSerie::LitMasque) && PortFileEntree::LitMasque(masque);
}

bool PortEssai::FixeMasque(std::uint32_t masque) {
  return !Panne(AppelSerie::FixeMasque) && PortFileEntree::FixeMasque(masque);
}

Issue PortEssai::DemarreLecture(std::uint8_t *dest, std::uint32_t nombre,
                                std::uint32_t &transferes) {
  // A planned failure returns before the base class is reached, so no read is started and dest
  // isn't touched.
  if (Panne(AppelSerie::DemarreLecture))
    return Issue::Echec;
  return PortFileEntree::DemarreLecture(dest, nombre, transferes);
}

Issue PortEssai::DemarreEcriture(const std::uint8_t *source, std::uint32_t nombre,
                                 std::uint32_t &transferes) {
  if (Panne(AppelSerie::DemarreEcriture))
    return Issue::Echec;
  return PortFileEntree::DemarreEcriture(source, nombre, transferes);
}

Issue PortEssai::DemarreAttente(std::uint32_t *masque) {
  if (Panne(AppelSerie::DemarreAttente))
    return Issue::Echec;
  return PortFileEntree::DemarreAttente(masque);
}

Issue PortEssai::Resultat(std::uint32_t &transferes) {
  if (Panne(AppelSerie::Resultat))
    return Issue::Echec;
  return PortFileEntree::Resultat(transferes);
}

bool PortEssai::Annule() { return !Panne(AppelSerie::Annule) && PortFileEntree::Annule(); }

bool PortEssai::Signale(int evenement) {
  return !Panne(AppelSerie::Signale) && PortFileEntree::Signale(evenement);
}

// Only an event still open on the platform can be signalled; a closed one gives EBADF.
bool PortEssai::SignaleEvenement(int evenement) {
  if (plateforme && plateforme->evenements.contains(evenement))
    return true;
  FixeDerniereErreur(EBADF);
  return false;
}

bool PortEssai::Purge() { return !Panne(AppelSerie::Purge) && PortFileEntree::Purge(); }

bool PortEssai::VidePeripherique() {
  ++NbPurges;
  return true;
}

bool PortEssai::LitEtat(EtatFiles &e) {
  return !Panne(AppelSerie::LitEtat) && PortFileEntree::LitEtat(e);
}

bool PortEssai::Ligne(CommandeLigne c) {
  if (Panne(AppelSerie::Ligne))
    return false;
  Lignes.append(c);
  switch (c) {
  case CommandeLigne::MonteRTS:
  case CommandeLigne::BaisseRTS:
    // Both commands of a pair share this line: MonteRTS gives true, BaisseRTS false.
    Modem.Rts = c == CommandeLigne::MonteRTS;
    break;
  case CommandeLigne::MonteDTR:
  case CommandeLigne::BaisseDTR:
    Modem.Dtr = c == CommandeLigne::MonteDTR;
    break;
  }
  return true;
}

bool PortEssai::LitLignes(LignesModem &l) {
  if (Panne(AppelSerie::LitLignes))
    return false;
  if (!AvecLignes) {
    FixeDerniereErreur(ENOTTY);
    return false;
  }
  l = Modem;
  return true;
}

bool PortEssai::Coupure(bool active) {
  if (Panne(AppelSerie::Coupure))
    return false;
  Coupures.append(active);
  return true;
}

bool PortEssai::FixeCadence(const CadencePort &c) {
  if (Panne(AppelSerie::FixeCadence))
    return false;
  Cadence = c;
  return PortFileEntree::FixeCadence(c);
}

bool PortEssai::FixeRs485(const ReglageRs485 &r) {
  if (Panne(AppelSerie::FixeRs485))
    return false;
  Rs485Pose = r;
  return PortFileEntree::FixeRs485(r);
}

bool PortEssai::Proprietes(ProprietesPort &p) {
  if (Panne(AppelSerie::Proprietes))
    return false;
  p = Props;
  return true;
}

// A planned failure changes only the returned value: pending operations are still cancelled, the
// path is freed and the port counts as closed.
bool PortEssai::Ferme() {
  const bool echec = Panne(AppelSerie::Ferme);
  {
    std::lock_guard<std::mutex> g(verrou);
    AnnuleTout();
  }
  if (!EstFerme && plateforme)
    plateforme->peripheriques.insert(Chemin, EtatPort::Libre);
  EstFerme = true;
  return !echec;
}
