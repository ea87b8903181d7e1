/*
 * Holds received bytes in a ring with their arrival times, and runs one read, write or wait at a
 * time against it. Recoit fills the ring; a start call sets up op and judges it at once, and
 * Resultat judges it again until it ends. Reads are judged on recorded arrival times, so a late
 * poll gives the same answer as a prompt one. The start, result and setting calls hold verrou
 * while they touch this state; the helpers they share take no lock themselves.
 */
#include "PortFileEntree.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// Deux lectures du périphérique à moins d'une milliseconde l'une de l'autre
// font un seul morceau : la file reste bornée même quand les octets
// arrivent un par un, et les délais se comptent en millisecondes.
constexpr std::int64_t FusionUs = 1000;
// Stands for no total delay, so comparisons with the deadline need no special case.
constexpr std::int64_t Jamais = std::numeric_limits<std::int64_t>::max();
// L'écho d'un adaptateur revient en quelques temps de caractère ; au-delà,
// ce qui arrive est la réponse, même quand elle lui ressemble.
constexpr std::int64_t EchoUs = 500000;
constexpr std::size_t EchoMax = 65536;
} // namespace

// The ring gets its full size once, since all index arithmetic is modulo CapaciteFile. The output
// reserve matches the cap DemarreEcriture puts on a write.
PortFileEntree::PortFileEntree() : file(CapaciteFile) { op.sortie.reserve(CapaciteSortie); }

// --- File -------------------------------------------------------------------

void PortFileEntree::Recoit(const std::uint8_t *octets, std::size_t n, std::int64_t quand) {
  if (!echo.empty() && quand - dernierEmis > EchoUs)
    echo.clear();
  // Notre émission revenue par l'adaptateur : retirée, octet pour octet ; au
  // premier octet qui diffère, l'écho est fini.
  while (n > 0 && !echo.empty()) {
    if (*octets != echo.front()) {
      echo.clear();
      break;
    }
    echo.pop_front();
    ++octets;
    --n;
  }
  // What the ring cannot hold is dropped: with 10 free places and 12 bytes, the last 2 are lost.
  n = std::min(n, PlaceLibre());
  if (n == 0)
    return;
  // The copy may wrap: with 10 places before the end of the array and 25 bytes, 10 go there and 15
  // at the start.
  std::size_t fin = (tete + taille) % CapaciteFile;
  const std::size_t premier = std::min(n, CapaciteFile - fin);
  std::memcpy(file.data() + fin, octets, premier);
  std::memcpy(file.data(), octets + premier, n - premier);
  taille += n;
  // The comparison is with the start of the last block, not its end, so steady traffic cannot
  // stretch a block. Bytes at 0, 600 and 1200 µs give two blocks: the first two merge, the third
  // opens a new one.
  if (!arrivees.empty() && quand - arrivees.back().premier < FusionUs) {
    arrivees.back().n += n;
    arrivees.back().dernier = std::max(arrivees.back().dernier, quand);
  } else {
    arrivees.push_back({n, quand, quand});
  }
}

void PortFileEntree::Copie(std::size_t n, std::uint8_t *dest) const {
  const std::size_t premier = std::min(n, CapaciteFile - tete);
  std::memcpy(dest, file.data() + tete, premier);
  std::memcpy(dest + premier, file.data(), n - premier);
}

// Drops n bytes from the head and the same count from the arrival blocks, so both keep describing
// the same bytes. A block taken in part keeps its times. Reveille is called only when a full ring
// regains room.
void PortFileEntree::Retire(std::size_t n) {
  const bool etaitPleine = PlaceLibre() == 0;
  n = std::min(n, taille);
  tete = (tete + n) % CapaciteFile;
  taille -= n;
  // This count starts from the head, so it moves back with it.
  vusSansCarEvt = vusSansCarEvt > n ? vusSansCarEvt - n : 0;
  while (n > 0 && !arrivees.empty()) {
    Arrivee &a = arrivees.front();
    if (a.n <= n) {
      n -= a.n;
      arrivees.pop_front();
    } else {
      a.n -= n;
      n = 0;
    }
  }
  if (taille == 0)
    tete = 0;
  if (etaitPleine && PlaceLibre() > 0)
    Reveille();
}

// Resumes where the last search stopped, so bytes already seen are not scanned again. On success
// the counter stays on the character found, and the next call finds it again until it is removed.
bool PortFileEntree::ContientCarEvt() {
  while (vusSansCarEvt < taille) {
    const std::size_t debut = (tete + vusSansCarEvt) % CapaciteFile;
    const std::size_t n = std::min(taille - vusSansCarEvt, CapaciteFile - debut);
    const void *trouve = std::memchr(file.data() + debut, carEvt, n);
    if (trouve) {
      vusSansCarEvt +=
          std::size_t(static_cast<const std::uint8_t *>(trouve) - (file.data() + debut));
      return true;
    }
    vusSansCarEvt += n;
  }
  return false;
}

// --- Opérations ---------------------------------------------------------------

void PortFileEntree::Nouvelle(Sorte s, std::int64_t maintenant) {
  op.sorte = s;
  op.issue = Issue::EnCours;
  op.erreur = 0;
  op.debut = maintenant;
  op.delais = delais;
  op.transferes = 0;
  op.dest = nullptr;
  op.demandes = 0;
  op.sortie.clear();
  op.envoyes = 0;
  op.limite = -1;
  op.masque = nullptr;
  op.masqueFin = 0;
  op.cadence = cadence;
  op.parti = -1;
  op.finPause = -1;
}

// Un périphérique disparu fait échouer la première opération qui le voit ;
// les suivantes attendent comme sur une ligne muette, sans nouvelle erreur.
bool PortFileEntree::RefuseSiDisparu(std::uint32_t &transferes) {
  if (!Disparu() || erreurSignalee)
    return false;
  erreurSignalee = true;
  // The operation is left finished and empty, so a later Resultat returns zero bytes and not the
  // same error again.
  op.sorte = Sorte::Aucune;
  op.issue = Issue::Finie;
  op.transferes = 0;
  transferes = 0;
  FixeDerniereErreur(erreurPeripherique);
  return true;
}

// Called after a judgement has found nothing to complete the operation, so bytes received before
// the loss are still delivered first.
void PortFileEntree::EchoueSiDisparu() {
  if (Disparu() && !erreurSignalee) {
    erreurSignalee = true;
    op.issue = Issue::Echec;
    op.erreur = erreurPeripherique;
  }
}

// Une attente que rien n'a finie se termine sans événement.
void PortFileEntree::FinitAttente() {
  if (op.sorte != Sorte::Attente || op.issue != Issue::EnCours)
    return;
  // One last judgement, so an end character already in the ring is reported in preference to an
  // empty mask.
  JugeAttente();
  if (op.issue == Issue::EnCours) {
    op.masqueFin = 0;
    op.issue = Issue::Finie;
  }
}

// Replays the arrivals against the read's delays. The total is a factor per byte plus a constant:
// 2 ms for 10 bytes plus 50 gives 70 ms from the start. When both are zero there is no total
// limit, and an interval of zero disables the gap test.
void PortFileEntree::JugeLecture(std::int64_t maintenant) {
  const std::uint64_t totalMs =
      std::uint64_t(op.delais.MultLecture) * op.demandes + op.delais.ConstLecture;
  const std::int64_t finTotale = totalMs > 0 ? op.debut + std::int64_t(totalMs) * 1000 : Jamais;
  const std::int64_t intervalle =
      op.delais.IntervalleLecture > 0 ? std::int64_t(op.delais.IntervalleLecture) * 1000 : -1;

  // Les octets déjà là au départ comptent comme arrivés au départ.
  std::uint32_t pris = 0;
  std::int64_t dernier = -1; // arrivée du dernier octet pris, -1 : aucun encore
  std::int64_t reel = -1;    // la même, sans la ramener au départ : la date de la réception
  bool fini = false;
  for (const Arrivee &a : arrivees) {
    if (pris >= op.demandes)
      break;
    const std::int64_t premier = std::max(a.premier, op.debut);
    // With an interval of 20 ms, a block ending at 5 ms and another starting at 40 ms are 35 ms
    // apart: the read ends before the second, which stays in the ring for the next read.
    if (dernier >= 0 && intervalle >= 0 && premier - dernier > intervalle) {
      fini = true;
      break;
    }
    if (premier >= finTotale) {
      fini = true;
      break;
    }
    pris += std::uint32_t(std::min<std::size_t>(a.n, op.demandes - pris));
    dernier = std::max(a.dernier, op.debut);
    reel = a.dernier;
  }
  // The recorded arrivals did not end the read, so the present time decides. The gap counts only
  // once a byte has been taken, and a request for zero bytes ends at once.
  if (!fini)
    fini = pris >= op.demandes ||
           (dernier >= 0 && intervalle >= 0 && maintenant - dernier > intervalle) ||
           maintenant >= finTotale;
  if (fini) {
    Copie(pris, op.dest);
    Retire(pris);
    op.transferes = pris;
    dateDernierLu = pris > 0 ? reel : -1;
    op.issue = Issue::Finie;
  } else {
    EchoueSiDisparu();
  }
}

// A write ends when all is sent and its final pause is over, or at its limit. An empty write ends
// immediately, as finPause is still -1.
void PortFileEntree::JugeEcriture(std::int64_t maintenant) {
  const bool tout = op.envoyes == op.sortie.size();
  if ((tout && maintenant >= op.finPause) || (op.limite >= 0 && maintenant >= op.limite)) {
    // Au délai, ce qui n'est pas parti ne partira pas.
    op.transferes = std::uint32_t(op.envoyes);
    // The date is set only for a complete write; one cut short keeps the -1 set at its start.
    if (tout)
      dateFinEcriture = op.parti >= 0 ? op.parti : maintenant;
    op.issue = Issue::Finie;
  }
}

// Only EvtCarFin completes a wait here. With another mask it lasts until FinitAttente, a
// cancellation or the loss of the device.
void PortFileEntree::JugeAttente() {
  if ((masquePort & EvtCarFin) && ContientCarEvt()) {
    op.masqueFin = EvtCarFin;
    op.issue = Issue::Finie;
  } else {
    EchoueSiDisparu();
  }
}

// A settled outcome is not judged again, so Resultat can be called repeatedly until the next
// operation starts.
void PortFileEntree::Juge(std::int64_t maintenant) {
  if (op.issue != Issue::EnCours)
    return;
  switch (op.sorte) {
  case Sorte::Lecture:
    JugeLecture(maintenant);
    break;
  case Sorte::Ecriture:
    JugeEcriture(maintenant);
    break;
  case Sorte::Attente:
    JugeAttente();
    break;
  case Sorte::Aucune:
    op.issue = Issue::Finie;
    break;
  }
}

// The destination is written when the read completes, perhaps in a later Resultat or Annule, so it
// must stay valid until then.
Issue PortFileEntree::DemarreLecture(std::uint8_t *dest, std::uint32_t nombre,
                                     std::uint32_t &transferes) {
  std::lock_guard<std::mutex> g(verrou);
  const std::int64_t maintenant = Maintenant();
  dateDernierLu = -1;
  if (RefuseSiDisparu(transferes))
    return Issue::Echec;
  Nouvelle(Sorte::Lecture, maintenant);
  op.dest = dest;
  op.demandes = nombre;
  JugeLecture(maintenant);
  if (op.issue != Issue::Finie)
    return Issue::EnCours;
  transferes = op.transferes;
  return Issue::Finie;
}

Issue PortFileEntree::DemarreEcriture(const std::uint8_t *source, std::uint32_t nombre,
                                      std::uint32_t &transferes) {
  std::lock_guard<std::mutex> g(verrou);
  const std::int64_t maintenant = Maintenant();
  dateFinEcriture = -1;
  if (Disparu()) {
    // Rien ne peut plus partir : chaque émission le dit.
    erreurSignalee = true;
    op.sorte = Sorte::Aucune;
    op.issue = Issue::Finie;
    op.transferes = 0;
    transferes = 0;
    FixeDerniereErreur(erreurPeripherique);
    return Issue::Echec;
  }
  Nouvelle(Sorte::Ecriture, maintenant);
  // The source is copied, so the caller may reuse it. Beyond CapaciteSortie the rest is not taken,
  // and both the delay and the count returned cover only the part kept.
  const std::size_t n = std::min<std::size_t>(nombre, CapaciteSortie);
  op.sortie.assign(source, source + n);
  const std::uint64_t totalMs = std::uint64_t(op.delais.MultEcriture) * n + op.delais.ConstEcriture;
  op.limite = totalMs > 0 ? maintenant + std::int64_t(totalMs) * 1000 : -1;
  PoursuitEcriture(maintenant);
  switch (op.issue) {
  case Issue::Finie:
    transferes = op.transferes;
    return Issue::Finie;
  // The error is given here, so the operation is closed to keep Resultat from reporting it a
  // second time.
  case Issue::Echec:
    op.sorte = Sorte::Aucune;
    op.issue = Issue::Finie;
    transferes = 0;
    FixeDerniereErreur(op.erreur);
    return Issue::Echec;
  default:
    Reveille();
    return Issue::EnCours;
  }
}

// Un morceau cadencé est parti entier : le suivant attend son délai. Le
// délai d'écriture de l'opération s'allonge d'autant, il ne compte que la
// ligne.
void PortFileEntree::Espace(std::int64_t maintenant) {
  const std::int64_t ms =
      DelaiApres(op.cadence, op.sortie.data(), op.sortie.size(), op.envoyes - 1);
  prochainEnvoi = maintenant + ms * 1000;
  if (op.limite >= 0)
    op.limite += ms * 1000;
}

// Remembers what Recoit must remove. Beyond EchoMax the oldest bytes go first, and each send
// restarts the echo window.
void PortFileEntree::NoteEcho(const std::uint8_t *octets, std::size_t n, std::int64_t quand) {
  if (!rs485.SansEcho)
    return;
  echo.insert(echo.end(), octets, octets + n);
  while (echo.size() > EchoMax)
    echo.pop_front();
  dernierEmis = quand;
}

// Sends until everything has gone, the device takes no more, or the cadence asks for a pause. Past
// the limit nothing more is sent and the write is only judged.
void PortFileEntree::PoursuitEcriture(std::int64_t maintenant) {
  if (op.sorte != Sorte::Ecriture || op.issue != Issue::EnCours)
    return;
  const bool cadencee = op.cadence.Active();
  if (op.limite < 0 || maintenant < op.limite) {
    while (op.envoyes < op.sortie.size()) {
      // prochainEnvoi outlives the operation, so a pause owed by one write also holds back the
      // next paced one.
      if (cadencee && maintenant < prochainEnvoi)
        break;
      const std::size_t n =
          cadencee ? MorceauCadence(op.cadence, op.sortie.data(), op.sortie.size(), op.envoyes)
                   : op.sortie.size() - op.envoyes;
      const long long k = EnvoiePeripherique(op.sortie.data() + op.envoyes, n);
      if (k < 0) {
        op.issue = Issue::Echec;
        op.erreur = DerniereErreur();
        if (Disparu())
          erreurSignalee = true;
        return;
      }
      if (k == 0)
        break;
      // Must come before envoyes moves, since the address of the bytes sent is computed from it.
      NoteEcho(op.sortie.data() + op.envoyes, std::size_t(k), maintenant);
      op.envoyes += std::size_t(k);
      // A chunk taken only in part earns no pause; its remainder may follow at once.
      if (cadencee && std::size_t(k) == n)
        Espace(maintenant);
      // With FinTrame at 20, the write ends 20 ms after its last byte was handed over. The limit
      // grows by as much, so the pause is not taken for a timeout, while parti keeps the true
      // sending time.
      if (op.envoyes == op.sortie.size()) {
        op.parti = maintenant;
        op.finPause = maintenant + std::int64_t(op.cadence.FinTrame) * 1000;
        if (op.limite >= 0)
          op.limite += std::int64_t(op.cadence.FinTrame) * 1000;
        prochainEnvoi = std::max(prochainEnvoi, op.finPause);
      }
    }
  }
  JugeEcriture(maintenant);
}

bool PortFileEntree::EcritureEnAttente() const {
  return op.sorte == Sorte::Ecriture && op.issue == Issue::EnCours && op.envoyes < op.sortie.size();
}

// Gives the time of the next paced send, or -1 when there is no pause to wait for: nothing left to
// send, no cadence, or a send already due.
std::int64_t PortFileEntree::EcheanceEcriture() const {
  if (!EcritureEnAttente() || !op.cadence.Active() || prochainEnvoi <= Maintenant())
    return -1;
  return prochainEnvoi;
}

// The mask pointer is kept and filled when Resultat reports the end, so it must remain valid until
// then.
Issue PortFileEntree::DemarreAttente(std::uint32_t *masque) {
  std::lock_guard<std::mutex> g(verrou);
  std::uint32_t rien = 0;
  if (RefuseSiDisparu(rien))
    return Issue::Echec;
  Nouvelle(Sorte::Attente, Maintenant());
  op.masque = masque;
  JugeAttente();
  if (op.issue != Issue::Finie)
    return Issue::EnCours;
  if (op.masque)
    *op.masque = op.masqueFin;
  return Issue::Finie;
}

Issue PortFileEntree::Resultat(std::uint32_t &transferes) {
  std::lock_guard<std::mutex> g(verrou);
  Juge(Maintenant());
  switch (op.issue) {
  case Issue::EnCours:
    return Issue::EnCours;
  case Issue::Echec:
    FixeDerniereErreur(op.erreur);
    transferes = 0;
    return Issue::Echec;
  case Issue::Annulee:
    transferes = op.transferes;
    return Issue::Annulee;
  case Issue::Finie:
    break;
  }
  if (op.sorte == Sorte::Attente && op.masque)
    *op.masque = op.masqueFin;
  // A wait transfers no bytes; its result is the mask.
  transferes = op.sorte == Sorte::Attente ? 0 : op.transferes;
  return Issue::Finie;
}

bool PortFileEntree::Annule() {
  std::lock_guard<std::mutex> g(verrou);
  // Une lecture que ses délais ont déjà finie n'est pas annulée.
  Juge(Maintenant());
  if (op.issue == Issue::EnCours) {
    op.issue = Issue::Annulee;
    // A cancelled write reports what has already left. A cancelled read reports zero, and its
    // bytes stay in the ring for the next one.
    op.transferes = op.sorte == Sorte::Ecriture ? std::uint32_t(op.envoyes) : 0;
  }
  return true;
}

// Unlike Annule, this does not judge first, and it forgets the caller's pointers so that no later
// judgement writes through them.
void PortFileEntree::AnnuleTout() {
  if (op.issue == Issue::EnCours)
    op.issue = Issue::Annulee;
  op.dest = nullptr;
  op.masque = nullptr;
}

bool PortFileEntree::Signale(int evenement) {
  if (!SignaleEvenement(evenement))
    return false;
  std::lock_guard<std::mutex> g(verrou);
  FinitAttente();
  return true;
}

bool PortFileEntree::EcritConfig(const ConfigLigne &c) {
  if (!EcritConfigPeripherique(c))
    return false;
  std::lock_guard<std::mutex> g(verrou);
  // Bytes already searched may contain the new character, so the search restarts from the head.
  if (carEvt != c.CarEvt) {
    carEvt = c.CarEvt;
    vusSansCarEvt = 0;
  }
  return true;
}

bool PortFileEntree::FixeCadence(const CadencePort &c) {
  std::lock_guard<std::mutex> g(verrou);
  cadence = c;
  return true;
}

bool PortFileEntree::FixeRs485(const ReglageRs485 &r) {
  std::lock_guard<std::mutex> g(verrou);
  rs485 = r;
  // Without this, bytes still expected as echo would be removed from later input.
  if (!r.SansEcho)
    echo.clear();
  return true;
}

bool PortFileEntree::FixeDelais(const DelaisPort &d) {
  std::lock_guard<std::mutex> g(verrou);
  delais = d;
  return true;
}

bool PortFileEntree::LitMasque(std::uint32_t &masque) {
  std::lock_guard<std::mutex> g(verrou);
  masque = masquePort;
  return true;
}

bool PortFileEntree::FixeMasque(std::uint32_t masque) {
  std::lock_guard<std::mutex> g(verrou);
  masquePort = masque;
  FinitAttente(); // changer le masque termine l'attente en cours
  return true;
}

// If the device cannot be emptied, the ring is left as it was. A read in progress is not ended: it
// goes on waiting under its own delays.
bool PortFileEntree::Purge() {
  std::lock_guard<std::mutex> g(verrou);
  if (!VidePeripherique())
    return false;
  Retire(taille);
  arrivees.clear();
  echo.clear();
  ++generationPurge;
  return true;
}

bool PortFileEntree::LitEtat(EtatFiles &e) {
  std::lock_guard<std::mutex> g(verrou);
  // Disparu sans rien en cours : personne d'autre ne le dirait avant le
  // prochain échange. La lecture de l'état le dit, une fois ; la file reste
  // lisible ensuite.
  if (Disparu() && !erreurSignalee && op.issue != Issue::EnCours) {
    erreurSignalee = true;
    e.NbEntree = std::uint32_t(taille);
    e.NbSortie = 0;
    FixeDerniereErreur(erreurPeripherique);
    return false;
  }
  e.NbEntree = std::uint32_t(taille);
  e.NbSortie = EcritureEnAttente() ? std::uint32_t(op.sortie.size() - op.envoyes) : 0;
  return true;
}

// True only once the error has been reported, so a caller learns the cause before the loss.
bool PortFileEntree::Perdu() {
  std::lock_guard<std::mutex> g(verrou);
  return Disparu() && erreurSignalee;
}

DatesPort PortFileEntree::Dates() {
  std::lock_guard<std::mutex> g(verrou);
  return {Maintenant(), dateFinEcriture, dateDernierLu};
}

// The first error is kept. Only a write fails here; a read or wait is left to its next judgement,
// which can still use what the ring holds.
void PortFileEntree::Disparait(int erreur) {
  if (Disparu())
    return;
  erreurPeripherique = erreur;
  if (op.sorte == Sorte::Ecriture && op.issue == Issue::EnCours) {
    op.issue = Issue::Echec;
    op.erreur = erreur;
    erreurSignalee = true;
  }
}
