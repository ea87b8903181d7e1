// Backend Windows : un passage direct vers l'API de communication du
// système. L'octet d'événement et les délais d'écriture sont ceux du pilote
// du port ; une lecture se fait par morceaux, chacun pris dès que la file du
// pilote le tient, pour dater l'arrivée du dernier octet : le pilote ne dit
// pas quand un octet est arrivé, et une lecture qui attend son délai total
// ne finit qu'à lui. Rien n'est gardé ici que ce qu'une opération en cours
// exige.
#include "PortSerie_win.h"

#include <QString>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

static_assert(sizeof(DCB) <= sizeof(ConfigLigne::Natif));
static_assert(RTS_CONTROL_DISABLE == DTR_CONTROL_DISABLE &&
              RTS_CONTROL_ENABLE == DTR_CONTROL_ENABLE &&
              RTS_CONTROL_HANDSHAKE == DTR_CONTROL_HANDSHAKE);

namespace {

void NoteErreur() { FixeDerniereErreur(int(GetLastError())); }

// L'horloge des dates du port, en microsecondes.
std::int64_t HorlogeUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Codes par lesquels le système dit qu'un port n'est plus là (adaptateur
// USB retiré, pilote arrêté).
bool Disparition(DWORD e) {
  return e == ERROR_ACCESS_DENIED || e == ERROR_BAD_COMMAND || e == ERROR_GEN_FAILURE ||
         e == ERROR_DEVICE_NOT_CONNECTED || e == ERROR_INVALID_HANDLE ||
         e == ERROR_DEVICE_REMOVED || e == ERROR_NOT_READY || e == ERROR_BROKEN_PIPE;
}

// Les valeurs RTS_CONTROL_* et DTR_CONTROL_* sont les mêmes (0, 1, 2).
DWORD ControleWin(ControleLigne c) {
  switch (c) {
  case ControleLigne::Inactive:
    return RTS_CONTROL_DISABLE;
  case ControleLigne::Active:
    return RTS_CONTROL_ENABLE;
  case ControleLigne::Poignee:
    return RTS_CONTROL_HANDSHAKE;
  }
  return RTS_CONTROL_ENABLE;
}

ControleLigne Controle(DWORD c) {
  switch (c) {
  case RTS_CONTROL_DISABLE:
    return ControleLigne::Inactive;
  case RTS_CONTROL_HANDSHAKE:
    return ControleLigne::Poignee;
  default:
    return ControleLigne::Active;
  }
}

} // namespace

void TraduitDcb(const ConfigLigne &c, DCB &d) {
  d.DCBlength = sizeof d;
  d.BaudRate = c.Vitesse;
  d.ByteSize = c.Longueur;
  d.Parity = c.Parite; // NOPARITY, ODD, EVEN, MARK, SPACE : 0 à 4, nos codes
  d.StopBits = c.Stop; // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS : 0 à 2
  d.EvtChar = char(c.CarEvt);
  d.fRtsControl = ControleWin(c.Rts);
  d.fDtrControl = ControleWin(c.Dtr);
  d.fOutxCtsFlow = c.FluxMateriel;
  d.fOutxDsrFlow = c.FluxDsr;
  if (c.XonXoff != (d.fOutX || d.fInX))
    d.fOutX = d.fInX = c.XonXoff;
  d.fParity = c.ControleParite;
}

namespace {

// Ce que le système écrit pendant une opération : cela doit survivre au
// port tant que l'opération n'est pas finie, même après sa fermeture.
struct BlocES {
  OVERLAPPED ov{};
  std::vector<std::uint8_t> tampon;
  DWORD masque = 0;

  BlocES() { ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
  ~BlocES() {
    if (ov.hEvent)
      CloseHandle(ov.hEvent);
  }
  bool Fini() const { return HasOverlappedIoCompleted(&ov); }
};

// Les blocs d'opérations annulées à la fermeture, gardés jusqu'à ce que le
// système ait fini d'y écrire ; personne ne les attend.
std::mutex verrouCimetiere;
std::vector<std::unique_ptr<BlocES>> cimetiere;

void Abandonne(std::unique_ptr<BlocES> b) {
  std::lock_guard<std::mutex> g(verrouCimetiere);
  std::erase_if(cimetiere, [](const std::unique_ptr<BlocES> &x) { return x->Fini(); });
  if (b && !b->Fini())
    cimetiere.push_back(std::move(b));
}

enum class Sorte { Aucune, Lecture, Ecriture, Attente };

class PortWin final : public PortSerie {
public:
  explicit PortWin(HANDLE h) : port(h), bloc(std::make_unique<BlocES>()) {}
  ~PortWin() override { Ferme(); }
  PortWin(const PortWin &) = delete;
  PortWin &operator=(const PortWin &) = delete;

  bool Pret() const { return bloc->ov.hEvent != nullptr; }

  int Descripteur() const override { return int(reinterpret_cast<std::intptr_t>(port)); }

  bool LitConfig(ConfigLigne &c) override {
    DCB d{};
    d.DCBlength = sizeof d;
    if (!GetCommState(port, &d))
      return NoteErreur(), false;
    c.Vitesse = d.BaudRate;
    c.Longueur = d.ByteSize;
    c.Parite = d.Parity;
    c.Stop = d.StopBits;
    c.CarEvt = std::uint8_t(d.EvtChar);
    c.Rts = Controle(d.fRtsControl);
    c.Dtr = Controle(d.fDtrControl);
    c.FluxMateriel = d.fOutxCtsFlow;
    c.FluxDsr = d.fOutxDsrFlow;
    c.XonXoff = d.fOutX || d.fInX;
    c.ControleParite = d.fParity;
    c.SousType = PST_RS232;
    c.Natif.fill(0);
    std::memcpy(c.Natif.data(), &d, sizeof d);
    c.NatifLu = true;
    return true;
  }

  bool EcritConfig(const ConfigLigne &c) override {
    DCB d{};
    d.DCBlength = sizeof d;
    // Chaque champ que le pilote ne change pas garde la valeur lue.
    if (c.NatifLu)
      std::memcpy(&d, c.Natif.data(), sizeof d);
    else if (!GetCommState(port, &d))
      return NoteErreur(), false;
    TraduitDcb(c, d);
    if (!SetCommState(port, &d))
      return NoteErreur(), false;
    return true;
  }

  bool FixeDelais(const DelaisPort &dp) override {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = dp.IntervalleLecture;
    t.ReadTotalTimeoutMultiplier = dp.MultLecture;
    t.ReadTotalTimeoutConstant = dp.ConstLecture;
    t.WriteTotalTimeoutMultiplier = dp.MultEcriture;
    t.WriteTotalTimeoutConstant = dp.ConstEcriture;
    if (!SetCommTimeouts(port, &t))
      return NoteErreur(), false;
    delaiLecture = dp.ConstLecture;
    delais = dp;
    return true;
  }

  bool LitMasque(std::uint32_t &masque) override {
    DWORD m = 0;
    if (!GetCommMask(port, &m))
      return NoteErreur(), false;
    masque = m;
    return true;
  }

  bool FixeMasque(std::uint32_t masque) override {
    if (!SetCommMask(port, masque))
      return NoteErreur(), false;
    return true;
  }

  Issue DemarreLecture(std::uint8_t *dest, std::uint32_t nombre,
                       std::uint32_t &transferes) override {
    if (!Libre())
      return Issue::Echec;
    if (disparu)
      return LigneMuette(Sorte::Lecture, transferes);
    dateDernierLu = -1;
    Demarre(Sorte::Lecture, dest);
    lecture = {};
    lecture.demandes = nombre;
    const std::uint64_t totalMs = std::uint64_t(delais.MultLecture) * nombre + delais.ConstLecture;
    if (totalMs > 0)
      lecture.finTotale = HorlogeUs() + std::int64_t(totalMs) * 1000;
    if (delais.IntervalleLecture > 0)
      lecture.intervalle = std::int64_t(delais.IntervalleLecture) * 1000;
    // MAXDWORD sans délai total : ce qui est là, tout de suite (documenté).
    lecture.immediate =
        delais.IntervalleLecture == MAXDWORD && delais.MultLecture == 0 && delais.ConstLecture == 0;
    bloc->tampon.resize(nombre);
    return PoursuitLecture(transferes);
  }

  Issue DemarreEcriture(const std::uint8_t *source, std::uint32_t nombre,
                        std::uint32_t &transferes) override {
    if (!Libre())
      return Issue::Echec;
    dateFinEcriture = -1;
    demandesEcriture = nombre;
    if (cadence.Active()) {
      // Une suite d'écritures à leur heure : chaque scrutation lance la
      // suivante quand son délai est passé.
      cadencee.assign(source, source + nombre);
      partis = 0;
      heureSuivante = 0;
      finPause = 0;
      Demarre(Sorte::Ecriture, nullptr);
      enCadence = true;
      return PoursuitCadence(transferes);
    }
    // Le système lit la source pendant toute l'écriture : il en a sa copie.
    bloc->tampon.assign(source, source + nombre);
    DWORD n = 0;
    Demarre(Sorte::Ecriture, nullptr);
    if (WriteFile(port, bloc->tampon.data(), nombre, &n, &bloc->ov))
      return Termine(n, transferes), Issue::Finie;
    return Pendante(transferes);
  }

  Issue DemarreAttente(std::uint32_t *masque) override {
    if (!Libre())
      return Issue::Echec;
    std::uint32_t rien = 0;
    if (disparu)
      return LigneMuette(Sorte::Attente, rien);
    bloc->masque = 0;
    destMasque = masque;
    Demarre(Sorte::Attente, nullptr);
    if (WaitCommEvent(port, &bloc->masque, &bloc->ov))
      return Termine(0, rien), Issue::Finie;
    return Pendante(rien);
  }

  Issue Resultat(std::uint32_t &transferes) override {
    if (sorte == Sorte::Aucune) {
      transferes = dernier;
      return Issue::Finie;
    }
    if (muette)
      return ResultatMuet(transferes);
    if (enCadence)
      return PoursuitCadence(transferes);
    if (sorte == Sorte::Lecture)
      return PoursuitLecture(transferes);
    DWORD n = 0;
    if (GetOverlappedResult(port, &bloc->ov, &n, FALSE))
      return Termine(n, transferes), Issue::Finie;
    const DWORD e = GetLastError();
    if (e == ERROR_IO_INCOMPLETE)
      return Issue::EnCours;
    sorte = Sorte::Aucune;
    transferes = dernier = 0;
    if (e == ERROR_OPERATION_ABORTED)
      return FixeDerniereErreur(int(e)), Issue::Annulee;
    return Echoue(e);
  }

  bool Annule() override {
    if (enCadence) {
      // Ce qui n'est pas parti ne partira pas ; le morceau en cours s'arrête.
      std::uint32_t rien = 0;
      if (morceau > 0)
        CancelIo(port);
      FinCadence(rien);
      return true;
    }
    if (muette) {
      muetteAnnulee = true;
      return true;
    }
    if (sorte == Sorte::Lecture) {
      lecture.annulee = true;
      if (lecture.morceau && !CancelIo(port))
        return NoteErreur(), false;
      return true;
    }
    if (!CancelIo(port))
      return NoteErreur(), false;
    return true;
  }

  bool Signale(int evenement) override {
    if (!SetEvent(reinterpret_cast<HANDLE>(std::intptr_t(evenement))))
      return NoteErreur(), false;
    return true;
  }

  bool Purge() override {
    if (!PurgeComm(port, PURGE_TXCLEAR | PURGE_RXCLEAR))
      return NoteErreur(), false;
    return true;
  }

  bool LitEtat(EtatFiles &e) override {
    DWORD erreurs = 0;
    COMSTAT s{};
    if (!ClearCommError(port, &erreurs, &s))
      return NoteErreur(), false;
    e.NbEntree = s.cbInQue;
    e.NbSortie = s.cbOutQue;
    return true;
  }

  bool Ligne(CommandeLigne c) override {
    DWORD f = SETRTS;
    switch (c) {
    case CommandeLigne::MonteRTS:
      f = SETRTS;
      break;
    case CommandeLigne::BaisseRTS:
      f = CLRRTS;
      break;
    case CommandeLigne::MonteDTR:
      f = SETDTR;
      break;
    case CommandeLigne::BaisseDTR:
      f = CLRDTR;
      break;
    }
    if (!EscapeCommFunction(port, f))
      return NoteErreur(), false;
    if (f == SETRTS || f == CLRRTS)
      rts = f == SETRTS;
    else
      dtr = f == SETDTR;
    return true;
  }

  bool LitLignes(LignesModem &l) override {
    DWORD m = 0;
    if (!GetCommModemStatus(port, &m))
      return NoteErreur(), false;
    l.Cts = m & MS_CTS_ON;
    l.Dsr = m & MS_DSR_ON;
    l.Ri = m & MS_RING_ON;
    l.Dcd = m & MS_RLSD_ON;
    // Le système ne rend pas RTS et DTR : ce qui a été commandé.
    l.Rts = rts;
    l.Dtr = dtr;
    return true;
  }

  bool Coupure(bool active) override {
    if (!(active ? SetCommBreak(port) : ClearCommBreak(port)))
      return NoteErreur(), false;
    return true;
  }

  bool FixeCadence(const CadencePort &c) override {
    cadence = c;
    return true;
  }

  bool FixeRs485(const ReglageRs485 &r) override {
    // Le pilote du port bascule RTS autour de l'émission (RTS_CONTROL_TOGGLE) ;
    // sans délais ni retrait d'écho : ce port ne garde pas sa file d'entrée.
    if (r.SansEcho || (r.Actif && (r.AvantMs > 0 || r.ApresMs > 0))) {
      FixeDerniereErreur(ERROR_NOT_SUPPORTED);
      return false;
    }
    DCB d{};
    d.DCBlength = sizeof d;
    if (!GetCommState(port, &d))
      return NoteErreur(), false;
    if (r.Actif)
      d.fRtsControl = RTS_CONTROL_TOGGLE;
    else if (d.fRtsControl == RTS_CONTROL_TOGGLE)
      d.fRtsControl = RTS_CONTROL_HANDSHAKE;
    else
      return true;
    if (!SetCommState(port, &d))
      return NoteErreur(), false;
    return true;
  }

  bool Proprietes(ProprietesPort &p) override {
    COMMPROP c{};
    if (!GetCommProperties(port, &c))
      return NoteErreur(), false;
    p.wPacketLength = c.wPacketLength;
    p.wPacketVersion = c.wPacketVersion;
    p.dwServiceMask = c.dwServiceMask;
    p.dwMaxTxQueue = c.dwMaxTxQueue;
    p.dwMaxRxQueue = c.dwMaxRxQueue;
    p.dwMaxBaud = c.dwMaxBaud;
    p.dwProvSubType = c.dwProvSubType;
    p.dwProvCapabilities = c.dwProvCapabilities;
    p.dwSettableParams = c.dwSettableParams;
    p.dwSettableBaud = c.dwSettableBaud;
    p.wSettableData = c.wSettableData;
    p.wSettableStopParity = c.wSettableStopParity;
    p.dwCurrentTxQueue = c.dwCurrentTxQueue;
    p.dwCurrentRxQueue = c.dwCurrentRxQueue;
    p.dwProvSpec1 = c.dwProvSpec1;
    p.dwProvSpec2 = c.dwProvSpec2;
    return true;
  }

  DatesPort Dates() override { return {HorlogeUs(), dateFinEcriture, dateDernierLu}; }

  bool Ferme() override {
    if (port == INVALID_HANDLE_VALUE)
      return true;
    if (sorte != Sorte::Aucune && !muette && (sorte != Sorte::Lecture || lecture.morceau))
      CancelIo(port);
    sorte = Sorte::Aucune;
    const BOOL ok = CloseHandle(port);
    const DWORD e = GetLastError();
    port = INVALID_HANDLE_VALUE;
    // Une opération annulée finit un peu plus tard : son bloc attend.
    Abandonne(std::move(bloc));
    bloc = std::make_unique<BlocES>();
    if (!ok) {
      FixeDerniereErreur(int(e));
      return false;
    }
    return true;
  }

private:
  // Une seule opération à la fois : le système écrit dans le même bloc.
  bool Libre() {
    // Une lecture par morceaux n'est finie que par PoursuitLecture.
    if (sorte == Sorte::Aucune || (!muette && sorte != Sorte::Lecture && bloc->Fini()))
      return true;
    FixeDerniereErreur(ERROR_BUSY);
    return false;
  }

  void Demarre(Sorte s, std::uint8_t *dest) {
    sorte = s;
    destLecture = dest;
    muette = false;
    enCadence = false;
  }

  // Une lecture par morceaux : chaque appel prend ce que la file du pilote
  // tient (la lecture de ce qui est là finit aussitôt, quels que soient les
  // délais), et les délais se jugent ici sur les dates où les octets ont été
  // vus. Aucune lecture n'attend dans le pilote : Wine n'en finit pas
  // certaines (MAXDWORD/0/0 sans octet), et en fait échouer d'autres (1460).
  Issue PoursuitLecture(std::uint32_t &transferes) {
    for (int tour = 0; tour < 8; ++tour) {
      if (lecture.morceau) {
        DWORD n = 0;
        if (!GetOverlappedResult(port, &bloc->ov, &n, FALSE)) {
          const DWORD e = GetLastError();
          if (e == ERROR_IO_INCOMPLETE)
            return Issue::EnCours;
          if (e != ERROR_OPERATION_ABORTED || !lecture.annulee)
            return FinLectureEchouee(e, transferes);
        }
        // Un morceau fini avant que l'annulation ne l'atteigne compte aussi.
        lecture.morceau = false;
        Pris(n);
      }
      if (lecture.annulee || lecture.pris >= lecture.demandes)
        break;
      DWORD erreurs = 0;
      COMSTAT s{};
      if (!ClearCommError(port, &erreurs, &s))
        return FinLectureEchouee(GetLastError(), transferes);
      if (s.cbInQue == 0)
        break;
      const DWORD n = std::min<DWORD>(s.cbInQue, lecture.demandes - lecture.pris);
      DWORD fait = 0;
      if (ReadFile(port, bloc->tampon.data() + lecture.pris, n, &fait, &bloc->ov)) {
        Pris(fait);
        continue;
      }
      const DWORD e = GetLastError();
      if (e != ERROR_IO_PENDING)
        return FinLectureEchouee(e, transferes);
      lecture.morceau = true;
    }
    if (lecture.annulee) {
      // Ce qui a été pris reste à l'appelant : rien de lu n'est perdu.
      FinLecture(transferes);
      FixeDerniereErreur(ERROR_OPERATION_ABORTED);
      return Issue::Annulee;
    }
    if (lecture.morceau)
      return Issue::EnCours;
    const std::int64_t maintenant = HorlogeUs();
    const bool fini = lecture.pris >= lecture.demandes || lecture.immediate ||
                      (lecture.finTotale >= 0 && maintenant >= lecture.finTotale) ||
                      (lecture.intervalle >= 0 && lecture.dernierVu >= 0 &&
                       maintenant - lecture.dernierVu > lecture.intervalle);
    if (!fini)
      return Issue::EnCours;
    FinLecture(transferes);
    return Issue::Finie;
  }

  // Un morceau lu : daté de maintenant, l'octet le plus récent ayant pu
  // arriver jusqu'à cet appel.
  void Pris(DWORD n) {
    if (n == 0)
      return;
    lecture.pris += std::min<std::uint32_t>(n, lecture.demandes - lecture.pris);
    lecture.dernierVu = HorlogeUs();
  }

  void FinLecture(std::uint32_t &transferes) {
    if (destLecture && lecture.pris > 0)
      std::memcpy(destLecture, bloc->tampon.data(), lecture.pris);
    dateDernierLu = lecture.pris > 0 ? lecture.dernierVu : -1;
    sorte = Sorte::Aucune;
    transferes = dernier = lecture.pris;
  }

  Issue FinLectureEchouee(DWORD e, std::uint32_t &transferes) {
    lecture.morceau = false;
    sorte = Sorte::Aucune;
    transferes = dernier = 0;
    return Echoue(e);
  }

  // Une écriture cadencée : le morceau en cours fini, le suivant part à son
  // heure ; finie quand tout est parti et que le délai de trame est passé.
  Issue PoursuitCadence(std::uint32_t &transferes) {
    const ULONGLONG maintenant = GetTickCount64();
    if (morceau > 0) {
      DWORD n = 0;
      if (!GetOverlappedResult(port, &bloc->ov, &n, FALSE)) {
        const DWORD e = GetLastError();
        if (e == ERROR_IO_INCOMPLETE)
          return Issue::EnCours;
        return FinCadence(transferes), Echoue(e);
      }
      MorceauParti(n, maintenant);
      if (n < morceau) // le délai d'écriture a coupé : le reste ne partira pas
        return FinCadence(transferes), Issue::Finie;
    }
    if (partis == cadencee.size()) {
      if (maintenant < finPause)
        return Issue::EnCours;
      return FinCadence(transferes), Issue::Finie;
    }
    if (maintenant < heureSuivante)
      return Issue::EnCours;
    const std::size_t n = MorceauCadence(cadence, cadencee.data(), cadencee.size(), partis);
    bloc->tampon.assign(cadencee.begin() + std::ptrdiff_t(partis),
                        cadencee.begin() + std::ptrdiff_t(partis + n));
    morceau = DWORD(n);
    DWORD fait = 0;
    if (WriteFile(port, bloc->tampon.data(), morceau, &fait, &bloc->ov)) {
      MorceauParti(fait, maintenant);
      return fait < n ? (FinCadence(transferes), Issue::Finie) : PoursuitCadence(transferes);
    }
    const DWORD e = GetLastError();
    if (e == ERROR_IO_PENDING)
      return Issue::EnCours;
    return FinCadence(transferes), Echoue(e);
  }

  void MorceauParti(DWORD n, ULONGLONG maintenant) {
    partis += n;
    morceau = 0;
    if (n > 0)
      heureSuivante =
          maintenant + DelaiApres(cadence, cadencee.data(), cadencee.size(), partis - 1);
    if (partis == cadencee.size())
      finPause = maintenant + cadence.FinTrame;
  }

  void FinCadence(std::uint32_t &transferes) {
    if (partis == cadencee.size())
      dateFinEcriture = HorlogeUs();
    sorte = Sorte::Aucune;
    enCadence = false;
    morceau = 0;
    transferes = dernier = std::uint32_t(partis);
  }

  void Termine(DWORD n, std::uint32_t &transferes) {
    if (sorte == Sorte::Attente && destMasque)
      *destMasque = bloc->masque;
    // Pris entier par le pilote : daté quand on le voit fini, au tic près.
    if (sorte == Sorte::Ecriture && n == demandesEcriture)
      dateFinEcriture = HorlogeUs();
    sorte = Sorte::Aucune;
    transferes = dernier = n;
  }

  Issue Pendante(std::uint32_t &transferes) {
    const DWORD e = GetLastError();
    if (e == ERROR_IO_PENDING)
      return Issue::EnCours;
    sorte = Sorte::Aucune;
    transferes = dernier = 0;
    return Echoue(e);
  }

  // Après la première erreur d'un port disparu, plus aucune : lectures et
  // attentes se comportent comme sur une ligne muette.
  Issue Echoue(DWORD e) {
    if (Disparition(e))
      disparu = true;
    FixeDerniereErreur(int(e));
    return Issue::Echec;
  }

  Issue LigneMuette(Sorte s, std::uint32_t &transferes) {
    Demarre(s, nullptr);
    muette = true;
    muetteAnnulee = false;
    debutMuet = GetTickCount64();
    return ResultatMuet(transferes);
  }

  Issue ResultatMuet(std::uint32_t &transferes) {
    const bool delai =
        sorte == Sorte::Lecture && delaiLecture > 0 && GetTickCount64() - debutMuet >= delaiLecture;
    if (!muetteAnnulee && !delai)
      return Issue::EnCours;
    const bool annule = muetteAnnulee;
    sorte = Sorte::Aucune;
    muette = false;
    transferes = dernier = 0;
    if (annule) {
      FixeDerniereErreur(ERROR_OPERATION_ABORTED);
      return Issue::Annulee;
    }
    return Issue::Finie;
  }

  // La lecture en cours ; dates en microsecondes de HorlogeUs, -1 : aucune.
  struct Lecture {
    std::uint32_t demandes = 0;
    std::uint32_t pris = 0;
    std::int64_t finTotale = -1;
    std::int64_t intervalle = -1;
    std::int64_t dernierVu = -1;
    bool immediate = false;
    bool morceau = false; // un ReadFile est en cours dans le pilote
    bool annulee = false;
  };

  HANDLE port;
  std::unique_ptr<BlocES> bloc;
  Sorte sorte = Sorte::Aucune;
  Lecture lecture;
  DelaisPort delais;
  DWORD demandesEcriture = 0;
  std::int64_t dateFinEcriture = -1;
  std::int64_t dateDernierLu = -1;
  std::uint8_t *destLecture = nullptr;
  std::uint32_t *destMasque = nullptr;
  std::uint32_t dernier = 0;
  bool disparu = false;
  bool muette = false;
  bool muetteAnnulee = false;
  ULONGLONG debutMuet = 0;
  DWORD delaiLecture = 0;
  bool rts = false;
  bool dtr = false;
  CadencePort cadence;
  bool enCadence = false;
  std::vector<std::uint8_t> cadencee;
  std::size_t partis = 0;
  DWORD morceau = 0; // le morceau dont l'écriture est en cours, 0 : aucun
  ULONGLONG heureSuivante = 0;
  ULONGLONG finPause = 0;
};

HANDLE OuvreNom(const QString &chemin, DWORD drapeaux) {
  const QByteArray nom = chemin.toLocal8Bit();
  // Un périphérique de communication s'ouvre pour soi seul (partage 0).
  return CreateFileA(nom.constData(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | drapeaux, nullptr);
}

class PlateformeWin final : public PlateformeSerie {
public:
  std::unique_ptr<PortSerie> Ouvre(const QString &chemin, DiagnosticOuverture &diag) override {
    diag = {};
    const HANDLE h = OuvreNom(chemin, FILE_FLAG_OVERLAPPED);
    if (h == INVALID_HANDLE_VALUE) {
      diag.Erreur = int(GetLastError());
      // Le système ne dit pas qui tient le port, seulement qu'il est pris.
      diag.Occupe = diag.Erreur == ERROR_ACCESS_DENIED;
      FixeDerniereErreur(diag.Erreur);
      return nullptr;
    }
    auto p = std::make_unique<PortWin>(h);
    if (!p->Pret()) {
      diag.Erreur = int(GetLastError());
      p.reset();
      FixeDerniereErreur(diag.Erreur);
      return nullptr;
    }
    return p;
  }

  EtatPort Sonde(const QString &chemin) override {
    const HANDLE h = OuvreNom(chemin, 0);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return EtatPort::Libre;
    }
    const DWORD e = GetLastError();
    FixeDerniereErreur(int(e));
    return e == ERROR_FILE_NOT_FOUND ? EtatPort::Absent : EtatPort::Occupe;
  }

  QList<PortDecouvert> Decouvre() override { return PortsDeLaMachine(); }

  // Le système ne dit pas sans ouvrir qui tient un port : un port déclaré
  // est proposé, les nôtres sont connus de la table des voies.
  EtatPort EtatDeclare(const QString &) override { return EtatPort::Libre; }

  int CreeEvenement() override {
    const HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!e) {
      NoteErreur();
      return -1;
    }
    return int(reinterpret_cast<std::intptr_t>(e));
  }

  bool FermeEvenement(int evenement) override {
    if (!CloseHandle(reinterpret_cast<HANDLE>(std::intptr_t(evenement))))
      return NoteErreur(), false;
    return true;
  }
};

} // namespace

PlateformeSerie &PlateformeSysteme() {
  static PlateformeWin p;
  return p;
}
