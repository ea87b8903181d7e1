// Backend POSIX (Linux) de la couche série : ouverture exclusive, termios,
// et un fil par port ouvert qui vide le périphérique dans la file d'entrée
// au fur et à mesure, quoi que fasse la fenêtre.
#include "PortSerie_posix.h"
#include "DecouvertePorts.h"
#include "DetenteurVoie_posix.h"
#include "PortFileEntree.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

static_assert(sizeof(termios2) <= sizeof(ConfigLigne::Natif));

// --- Réglages -----------------------------------------------------------------

bool TraduitConfig(const ConfigLigne &c, termios2 &t) {
  tcflag_t taille = 0;
  switch (c.Longueur) {
  case 5:
    taille = CS5;
    break;
  case 6:
    taille = CS6;
    break;
  case 7:
    taille = CS7;
    break;
  case 8:
    taille = CS8;
    break;
  default:
    return false;
  }
  tcflag_t parite = 0;
  switch (c.Parite) {
  case 0:
    break;
  case 1:
    parite = PARENB | PARODD;
    break;
  case 2:
    parite = PARENB;
    break;
  case 3:
    parite = PARENB | CMSPAR | PARODD;
    break;
  case 4:
    parite = PARENB | CMSPAR;
    break;
  default:
    return false;
  }
  tcflag_t stop = 0;
  switch (c.Stop) {
  case 0:
    break;
  case 1: // un et demi : l'UART le fait de lui-même sur 5 bits, sinon rien
    if (c.Longueur != 5)
      return false;
    stop = CSTOPB;
    break;
  case 2:
    stop = CSTOPB;
    break;
  default:
    return false;
  }
  // Vitesse 0 raccrocherait la ligne.
  if (c.Vitesse == 0)
    return false;

  t.c_cflag &=
      ~tcflag_t(CBAUD | (CBAUD << IBSHIFT) | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | taille | parite | stop;
  // Comme sous l'autre système : on reçoit, et les lignes de modem ne
  // raccrochent pas le port.
  t.c_cflag |= CREAD | CLOCAL;
  if (c.FluxMateriel)
    t.c_cflag |= CRTSCTS;
  t.c_ispeed = c.Vitesse;
  t.c_ospeed = c.Vitesse;

  t.c_iflag &= ~tcflag_t(IXON | IXOFF | INPCK);
  if (c.XonXoff)
    t.c_iflag |= IXON | IXOFF;
  if (c.ControleParite)
    t.c_iflag |= INPCK;

  // Brut : la discipline de ligne ne change ni n'ajoute aucun octet.
  t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC);
  t.c_oflag &= ~tcflag_t(OPOST);
  t.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return true;
}

void LitTermios(const termios2 &t, ConfigLigne &c) {
  c.Vitesse = t.c_ospeed;
  switch (t.c_cflag & CSIZE) {
  case CS5:
    c.Longueur = 5;
    break;
  case CS6:
    c.Longueur = 6;
    break;
  case CS7:
    c.Longueur = 7;
    break;
  default:
    c.Longueur = 8;
    break;
  }
  if (!(t.c_cflag & PARENB))
    c.Parite = 0;
  else if (t.c_cflag & CMSPAR)
    c.Parite = (t.c_cflag & PARODD) ? 3 : 4;
  else
    c.Parite = (t.c_cflag & PARODD) ? 1 : 2;
  c.Stop = (t.c_cflag & CSTOPB) ? ((t.c_cflag & CSIZE) == CS5 ? 1 : 2) : 0;
  c.FluxMateriel = (t.c_cflag & CRTSCTS) != 0;
  c.XonXoff = (t.c_iflag & (IXON | IXOFF)) != 0;
  c.ControleParite = (t.c_iflag & INPCK) != 0;
  c.Rts = c.FluxMateriel ? ControleLigne::Poignee : ControleLigne::Active;
  c.Dtr = ControleLigne::Active;
  c.SousType = 1;
  c.Natif.fill(0);
  std::memcpy(c.Natif.data(), &t, sizeof t);
  c.NatifLu = true;
}

namespace {

// Un pilote arrondit à la vitesse qu'il sait faire ; au-delà de 3 %, la
// ligne ne s'entendrait plus avec l'autre bout.
bool VitesseTenue(std::uint32_t voulue, std::uint32_t obtenue) {
  const std::uint64_t ecart = voulue > obtenue ? voulue - obtenue : obtenue - voulue;
  return ecart * 100 <= std::uint64_t(voulue) * 3;
}

// --- Droits -----------------------------------------------------------------

void ChercheDroits(const QByteArray &chemin, DiagnosticOuverture &d) {
  struct stat s;
  // Le groupe n'y peut rien quand il n'a pas lui-même le droit.
  if (::stat(chemin.constData(), &s) != 0 ||
      (s.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
    return;
  std::vector<char> tampon(16384);
  group g;
  group *pg = nullptr;
  if (::getgrgid_r(s.st_gid, &g, tampon.data(), tampon.size(), &pg) != 0 || !pg)
    return;
  d.Groupe = QString::fromLocal8Bit(pg->gr_name);
  QByteArray membres;
  for (char **m = pg->gr_mem; m && *m; ++m)
    membres += QByteArray(*m) + '\n';

  std::vector<char> tamponU(16384);
  passwd u;
  passwd *pu = nullptr;
  if (::getpwuid_r(::geteuid(), &u, tamponU.data(), tamponU.size(), &pu) == 0 && pu) {
    d.Utilisateur = QString::fromLocal8Bit(pu->pw_name);
    d.DansGroupe =
        pu->pw_gid == s.st_gid || ('\n' + membres).contains('\n' + QByteArray(pu->pw_name) + '\n');
  }
  d.SessionDansGroupe = ::getegid() == s.st_gid;
  const int n = ::getgroups(0, nullptr);
  std::vector<gid_t> groupes(std::size_t(n > 0 ? n : 0));
  if (n > 0 && ::getgroups(n, groupes.data()) == n)
    for (gid_t x : groupes)
      d.SessionDansGroupe = d.SessionDansGroupe || x == s.st_gid;
}

bool Absente(int e) {
  return e == ENOENT || e == ENODEV || e == ENXIO || e == ENOTDIR || e == EISDIR || e == ENOTTY ||
         e == EIO;
}

struct Prise {
  int fd = -1;
  QByteArray verrou; // fichier de verrou posé, vide si aucun
};

enum class But { Sonder, Ouvrir };

// Ouvre et prend la voie pour soi par tous les moyens que les autres
// programmes respectent ; `d` dit pourquoi quand ce n'est pas possible.
Prise Prend(const QString &nom, But but, DiagnosticOuverture &d) {
  const bool ouvrir = but == But::Ouvrir;
  const QByteArray chemin = QFile::encodeName(nom);
  if (chemin.isEmpty()) {
    d.Erreur = ENOENT;
    return {};
  }
  // La console du système ne se prête pas : la régler la casserait.
  if (EstConsole(nom, ConsolesActives())) {
    d.Erreur = EBUSY;
    d.Console = true;
    return {};
  }
  const int fd = ::open(chemin.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    d.Erreur = errno;
    if (ouvrir && d.Erreur == EBUSY)
      ChercheDetenteur(chemin, d);
    else if (ouvrir && (d.Erreur == EACCES || d.Erreur == EPERM))
      ChercheDroits(chemin, d);
    return {};
  }
  if (!::isatty(fd)) {
    ::close(fd);
    d.Erreur = ENOTTY;
    return {};
  }
  // Root passe outre TIOCEXCL : on respecte quand même celui d'un autre.
  // Le noyau ne retire la marque qu'à une fermeture en règle : après un
  // programme tué, elle reste tant que l'autre bout est ouvert. Ce sont nos
  // verrous, que le noyau rend avec leur processus, qui disent si quelqu'un
  // tient encore la voie ; sans eux, la marque est périmée.
  int exclusif = 0;
  bool perime = false;
  if (::ioctl(fd, TIOCGEXCL, &exclusif) == 0 && exclusif) {
    struct stat s;
    if (::fstat(fd, &s) != 0 || TenantFlock(s) > 0 || TenantVerrou(NomVerrou(chemin)) > 0) {
      ::close(fd);
      d.Erreur = EBUSY;
      if (ouvrir)
        ChercheDetenteur(chemin, d);
      return {};
    }
    perime = true;
  }
  // flock vaut aussi contre root.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    d.Erreur = e == EWOULDBLOCK ? EBUSY : e;
    if (ouvrir && e == EWOULDBLOCK)
      ChercheDetenteur(chemin, d);
    return {};
  }
  Prise p{fd, {}};
  const QByteArray fichier = NomVerrou(chemin);
  const pid_t tenant = TenantVerrou(fichier);
  if (tenant == ::getpid()) {
    ::unlink(fichier.constData()); // reste d'une voie qui n'est plus ouverte
  } else if (tenant > 0) {
    ::close(fd);
    d.Erreur = EBUSY;
    d.Occupe = true;
    d.Processus = tenant;
    d.Programme = NomProcessus(tenant);
    return {};
  }
  if (ouvrir && ::access(DossierVerrous, W_OK) == 0) {
    if (PoseVerrou(fichier)) {
      p.verrou = fichier;
    } else if (errno == EEXIST) { // pris entre-temps
      ::close(fd);
      d.Erreur = EBUSY;
      d.Occupe = true;
      d.Processus = TenantVerrou(fichier);
      d.Programme = NomProcessus(pid_t(d.Processus));
      return {};
    }
  }
  if (ouvrir) {
    if (perime)
      ::ioctl(fd, TIOCNXCL);
    ::ioctl(fd, TIOCEXCL); // les pseudo-terminaux l'acceptent aussi ; sinon, tant pis
    d.ExclusifPerime = perime;
  }
  return p;
}

} // namespace

void DiagnosticDroits(const QString &chemin, DiagnosticOuverture &d) {
  ChercheDroits(QFile::encodeName(chemin), d);
}

namespace {

// --- Port ---------------------------------------------------------------------

class PortPosix final : public PortFileEntree {
public:
  PortPosix(int descripteur, QByteArray fichierVerrou)
      : fd(descripteur), verrouUucp(std::move(fichierVerrou)) {}
  ~PortPosix() override { Ferme(); }
  PortPosix(const PortPosix &) = delete;
  PortPosix &operator=(const PortPosix &) = delete;

  bool Demarre() {
    reveil = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (reveil < 0) {
      FixeDerniereErreur(errno);
      return false;
    }
    try {
      fil = std::thread([this] { Boucle(); });
    } catch (const std::system_error &e) {
      FixeDerniereErreur(e.code().value());
      return false;
    }
    return true;
  }

  int Descripteur() const override { return fd; }

  bool LitConfig(ConfigLigne &c) override {
    termios2 t;
    if (::ioctl(fd, TCGETS2, &t) != 0) {
      FixeDerniereErreur(errno);
      return false;
    }
    LitTermios(t, c);
    std::lock_guard<std::mutex> g(verrou);
    c.CarEvt = CarEvtActuel();
    c.FluxDsr = fluxDsr;
    return true;
  }

  bool LitLignes(LignesModem &l) override {
    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) != 0) {
      FixeDerniereErreur(errno);
      return false;
    }
    l.Cts = bits & TIOCM_CTS;
    l.Dsr = bits & TIOCM_DSR;
    l.Dcd = bits & TIOCM_CAR;
    l.Ri = bits & TIOCM_RNG;
    l.Rts = bits & TIOCM_RTS;
    l.Dtr = bits & TIOCM_DTR;
    return true;
  }

  bool Coupure(bool active) override {
    if (::ioctl(fd, active ? TIOCSBRK : TIOCCBRK) != 0) {
      FixeDerniereErreur(errno);
      return false;
    }
    return true;
  }

  bool FixeRs485(const ReglageRs485 &r) override {
    // Le noyau tient RTS pendant l'émission quand le pilote du port le sait ;
    // sinon c'est la couche, autour de chaque écriture.
    serial_rs485 k{};
    if (r.Actif) {
      k.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
      k.delay_rts_before_send = r.AvantMs;
      k.delay_rts_after_send = r.ApresMs;
    }
    // Sans la demande, le réglage du système (arbre de périphériques...)
    // reste tel quel, sauf si c'est nous qui l'avions mis.
    bool parNoyau = false;
    if (r.Actif || rs485Noyau) {
      parNoyau = ::ioctl(fd, TIOCSRS485, &k) == 0;
      rs485Noyau = r.Actif && parNoyau;
    }
    // Sans lignes de modem (pseudo-terminal), la couche ne peut pas mener RTS.
    int lignes = 0;
    if (r.Actif && !parNoyau && ::ioctl(fd, TIOCMGET, &lignes) != 0) {
      FixeDerniereErreur(errno);
      return false;
    }
    {
      std::lock_guard<std::mutex> g(verrou);
      rs485Couche = r.Actif && !parNoyau;
      rs485AvantUs = std::int64_t(r.AvantMs) * 1000;
      rs485ApresUs = std::int64_t(r.ApresMs) * 1000;
      if (!rs485Couche && rtsLeve) {
        ::ioctl(fd, TIOCMBIC, &RtsBit);
        rtsLeve = false;
      }
    }
    return PortFileEntree::FixeRs485(r);
  }

  bool Ligne(CommandeLigne c) override {
    const int bit =
        (c == CommandeLigne::MonteRTS || c == CommandeLigne::BaisseRTS) ? TIOCM_RTS : TIOCM_DTR;
    const bool monte = c == CommandeLigne::MonteRTS || c == CommandeLigne::MonteDTR;
    if (::ioctl(fd, monte ? TIOCMBIS : TIOCMBIC, &bit) != 0) {
      FixeDerniereErreur(errno);
      return false;
    }
    return true;
  }

  bool Proprietes(ProprietesPort &p) override {
    struct stat s;
    if (::fstat(fd, &s) != 0) {
      FixeDerniereErreur(errno);
      return false;
    }
    // Les valeurs reprennent les codes que l'utilisateur de l'autre système
    // connaît (SP_*, PCF_*, BAUD_*, DATABITS_*, STOPBITS_*, PARITY_*).
    p = {};
    p.dwServiceMask = 0x1; // SP_SERIALCOMM
    p.dwMaxTxQueue = p.dwCurrentTxQueue = std::uint32_t(CapaciteSortie);
    p.dwMaxRxQueue = p.dwCurrentRxQueue = std::uint32_t(CapaciteFile);
    p.dwMaxBaud = 0x10000000; // BAUD_USER : toute vitesse
    p.dwProvSubType = 1;      // PST_RS232
    p.dwSettableBaud = 0x1007FFFF;
    p.dwProvCapabilities = 0x8 | 0x10 | 0x40 | 0x80 | 0x100; // parité, XON/XOFF, délais, car. spéc.
    p.dwSettableParams = 0x1 | 0x2 | 0x4 | 0x8 | 0x20; // parité, vitesse, bits, arrêt, contrôle
    p.wSettableData = 0x0F;                            // 5 à 8 bits
    p.wSettableStopParity = 0x1 | 0x4 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000;
    int lignes = 0;
    if (::ioctl(fd, TIOCMGET, &lignes) == 0) {
      p.dwProvCapabilities |= 0x1 | 0x2 | 0x4; // DTR/DSR, RTS/CTS, DCD
      p.dwSettableParams |= 0x10 | 0x40;       // poignée de main, DCD
    }
    // Un pseudo-terminal garde 8 bits sans parité quoi qu'on lui dise.
    if (S_ISCHR(s.st_mode) && major(s.st_rdev) >= 136 && major(s.st_rdev) <= 143) {
      p.wSettableData = 0x08;
      p.wSettableStopParity = 0x1 | 0x4 | 0x100;
      p.dwSettableParams &= ~std::uint32_t(0x1 | 0x4 | 0x20);
      p.dwProvCapabilities &= ~std::uint32_t(0x8);
    }
    return true;
  }

  bool Ferme() override {
    if (fd < 0)
      return true;
    {
      std::lock_guard<std::mutex> g(verrou);
      arret = true;
      AnnuleTout();
      Reveille();
    }
    if (fil.joinable())
      fil.join();
    // Ce qui n'est pas parti est jeté : sinon close attendrait qu'une ligne
    // retenue par le contrôle de flux se vide, jusqu'à 30 s.
    ::ioctl(fd, TCFLSH, TCOFLUSH);
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    // Le verrou part avant le descripteur : tant que celui-ci est ouvert, le
    // numéro du périphérique (un pseudo-terminal resservant) reste à nous.
    RetireVerrou(verrouUucp);
    const int r = ::close(fd);
    const int e = errno;
    fd = -1;
    if (reveil >= 0)
      ::close(reveil);
    reveil = -1;
    if (r != 0 && e != EINTR) { // EINTR : fermé quand même
      FixeDerniereErreur(e);
      return false;
    }
    return true;
  }

protected:
  std::int64_t Maintenant() const override {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  bool EcritConfigPeripherique(const ConfigLigne &c) override {
    termios2 avant;
    if (::ioctl(fd, TCGETS2, &avant) != 0) {
      FixeDerniereErreur(errno);
      return false;
    }
    termios2 t = avant;
    if (c.NatifLu)
      std::memcpy(&t, c.Natif.data(), sizeof t);
    if (!TraduitConfig(c, t)) {
      FixeDerniereErreur(EINVAL);
      return false;
    }
    // Le noyau ne connaît pas DTR/DSR : la couche retient la sortie tant
    // que DSR est bas, ce qu'un port sans lignes de modem ne dit pas.
    int lignes = 0;
    if (c.FluxDsr && ::ioctl(fd, TIOCMGET, &lignes) != 0) {
      FixeDerniereErreur(errno);
      return false;
    }
    if (::ioctl(fd, TCSETS2, &t) != 0) {
      FixeDerniereErreur(errno);
      return false;
    }
    termios2 apres;
    if (::ioctl(fd, TCGETS2, &apres) != 0 || !VitesseTenue(c.Vitesse, apres.c_ospeed)) {
      ::ioctl(fd, TCSETS2, &avant);
      FixeDerniereErreur(EINVAL);
      return false;
    }
    std::lock_guard<std::mutex> g(verrou);
    fluxDsr = c.FluxDsr;
    return true;
  }

  long long EnvoiePeripherique(const std::uint8_t *octets, std::size_t n) override {
    attendDsr = false;
    if (fluxDsr) {
      int lignes = 0;
      if (::ioctl(fd, TIOCMGET, &lignes) == 0 && !(lignes & TIOCM_DSR)) {
        attendDsr = true;
        return 0;
      }
    }
    // RS-485 par la couche : RTS levé, puis le délai avant le premier octet.
    attendRts = false;
    if (rs485Couche) {
      const std::int64_t maintenant = Maintenant();
      if (!rtsLeve) {
        if (::ioctl(fd, TIOCMBIS, &RtsBit) != 0) {
          FixeDerniereErreur(errno);
          return -1;
        }
        rtsLeve = true;
        finAvant = maintenant + rs485AvantUs;
      }
      baisseRts = -1;
      if (maintenant < finAvant) {
        attendRts = true;
        return 0;
      }
    }
    for (;;) {
      const ssize_t k = ::write(fd, octets, n);
      if (k >= 0)
        return k;
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN)
        return 0;
      FixeDerniereErreur(errno);
      return -1;
    }
  }

  bool VidePeripherique() override {
    if (::ioctl(fd, TCFLSH, TCIOFLUSH) != 0) {
      FixeDerniereErreur(errno);
      return false;
    }
    return true;
  }

  bool SignaleEvenement(int evenement) override {
    const std::uint64_t un = 1;
    if (::write(evenement, &un, sizeof un) != ssize_t(sizeof un)) {
      FixeDerniereErreur(errno);
      return false;
    }
    return true;
  }

  void Reveille() override {
    const std::uint64_t un = 1;
    [[maybe_unused]] const ssize_t k = ::write(reveil, &un, sizeof un);
  }

private:
  void Boucle();
  void LitPeripherique(short revents);

  int fd;
  int reveil = -1;
  QByteArray verrouUucp;
  std::thread fil;
  bool arret = false;       // sous verrou
  bool fluxDsr = false;     // sous verrou
  bool attendDsr = false;   // sous verrou : la sortie attend DSR
  bool rs485Couche = false; // sous verrou : RTS mené par la couche
  bool rs485Noyau = false;  // TIOCSRS485 posé par nous
  // Sous verrou : RTS levé pour l'émission, l'heure du premier octet, celle
  // où RTS retombe (-1 : la ligne n'est pas encore vide).
  bool rtsLeve = false;
  bool attendRts = false;
  std::int64_t finAvant = 0;
  std::int64_t baisseRts = -1;
  std::int64_t rs485AvantUs = 0;
  std::int64_t rs485ApresUs = 0;
  static constexpr int RtsBit = TIOCM_RTS;

  // Sous verrou. RTS retombe quand le dernier octet a quitté la ligne et que
  // le délai d'après est passé ; rend dans combien de µs revenir, -1 : rien.
  std::int64_t SuitRts() {
    if (!rtsLeve || EcritureEnAttente())
      return -1;
    int file = 0;
    if (::ioctl(fd, TIOCOUTQ, &file) == 0 && file > 0) {
      baisseRts = -1;
      return 1000;
    }
    const std::int64_t maintenant = Maintenant();
    if (baisseRts < 0)
      baisseRts = maintenant + rs485ApresUs;
    if (maintenant < baisseRts)
      return baisseRts - maintenant;
    ::ioctl(fd, TIOCMBIC, &RtsBit);
    rtsLeve = false;
    baisseRts = -1;
    return -1;
  }
  std::array<std::uint8_t, 65536> lu{}; // au fil de fond seulement
};

// Lit hors du verrou, pour que la fenêtre n'attende jamais ce fil ; des
// octets lus avant une purge qui passe entre-temps sont jetés avec elle.
void PortPosix::LitPeripherique(short revents) {
  for (int tour = 0; tour < 64; ++tour) {
    std::size_t place;
    std::uint64_t generation;
    {
      std::lock_guard<std::mutex> g(verrou);
      place = std::min(lu.size(), PlaceLibre());
      generation = GenerationPurge();
    }
    if (place == 0)
      break;
    const ssize_t k = ::read(fd, lu.data(), place);
    const int e = errno;
    const std::int64_t quand = Maintenant();
    std::lock_guard<std::mutex> g(verrou);
    if (k > 0) {
      if (generation == GenerationPurge())
        Recoit(lu.data(), std::size_t(k), quand);
      continue;
    }
    if (k == 0) { // fin de fichier : seulement quand la ligne a raccroché
      if (revents & POLLHUP)
        Disparait(EIO);
      return;
    }
    if (e == EINTR)
      continue;
    if (e != EAGAIN)
      Disparait(e);
    break;
  }
  // Ce qui restait à lire est lu : le raccrochage ne reviendra pas en boucle.
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
    std::lock_guard<std::mutex> g(verrou);
    Disparait(EIO);
  }
}

void PortPosix::Boucle() {
  for (;;) {
    pollfd p[2] = {{reveil, POLLIN, 0}, {fd, 0, 0}};
    nfds_t n = 1;
    // Une écriture cadencée (ou retenue par DSR) se reprend à son heure, pas
    // quand la ligne a de la place.
    std::int64_t attenteUs = -1;
    {
      std::lock_guard<std::mutex> g(verrou);
      if (arret)
        return;
      if (!Disparu()) {
        const std::int64_t echeance = EcheanceEcriture();
        if (echeance >= 0)
          attenteUs = std::max<std::int64_t>(0, echeance - Maintenant());
        if (attendDsr && EcritureEnAttente())
          attenteUs = attenteUs < 0 ? 2000 : std::min<std::int64_t>(attenteUs, 2000);
        auto auPlus = [&](std::int64_t us) {
          if (us >= 0)
            attenteUs = attenteUs < 0 ? us : std::min(attenteUs, us);
        };
        if (attendRts && EcritureEnAttente())
          auPlus(std::max<std::int64_t>(0, finAvant - Maintenant()));
        auPlus(SuitRts());
        const bool place = EcritureEnAttente() && attenteUs < 0;
        p[1].events = short((PlaceLibre() > 0 ? POLLIN : 0) | (place ? POLLOUT : 0));
        n = 2;
      }
    }
    timespec delai{attenteUs / 1000000, (attenteUs % 1000000) * 1000};
    const int r = ::ppoll(p, n, attenteUs >= 0 ? &delai : nullptr, nullptr);
    if (r == 0) {
      std::lock_guard<std::mutex> g(verrou);
      PoursuitEcriture(Maintenant());
      continue;
    }
    if (r < 0 && errno != EINTR) {
      const int e = errno;
      std::lock_guard<std::mutex> g(verrou);
      Disparait(e);
      return;
    }
    if (p[0].revents & POLLIN) {
      std::uint64_t v;
      [[maybe_unused]] const ssize_t k = ::read(reveil, &v, sizeof v);
    }
    if (n < 2 || !p[1].revents)
      continue;
    if (p[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))
      LitPeripherique(p[1].revents);
    if (p[1].revents & POLLOUT) {
      std::lock_guard<std::mutex> g(verrou);
      PoursuitEcriture(Maintenant());
    }
  }
}

// --- Plate-forme ------------------------------------------------------------------

class PlateformePosix final : public PlateformeSerie {
public:
  std::unique_ptr<PortSerie> Ouvre(const QString &chemin, DiagnosticOuverture &diag) override {
    diag = {};
    Prise p = Prend(chemin, But::Ouvrir, diag);
    if (p.fd < 0) {
      FixeDerniereErreur(diag.Erreur);
      return nullptr;
    }
    auto port = std::make_unique<PortPosix>(p.fd, p.verrou);
    if (!port->Demarre()) {
      diag.Erreur = DerniereErreur();
      port.reset();
      FixeDerniereErreur(diag.Erreur);
      return nullptr;
    }
    return port;
  }

  EtatPort Sonde(const QString &chemin) override {
    DiagnosticOuverture d;
    const Prise p = Prend(chemin, But::Sonder, d);
    if (p.fd >= 0) {
      ::close(p.fd);
      return EtatPort::Libre;
    }
    return Absente(d.Erreur) ? EtatPort::Absent : EtatPort::Occupe;
  }

  QList<PortDecouvert> Decouvre() override { return PortsDeLaMachine(); }

  EtatPort EtatDeclare(const QString &chemin) override {
    const QByteArray c = QFile::encodeName(chemin);
    struct stat s;
    if (c.isEmpty() || ::stat(c.constData(), &s) != 0 || !S_ISCHR(s.st_mode))
      return EtatPort::Absent;
    if (EstConsole(chemin, ConsolesActives()))
      return EtatPort::Occupe;
    // Nos verrous sont aussi ceux des autres programmes qui les respectent ;
    // un TIOCEXCL ne se voit qu'en ouvrant.
    return TenantFlock(s) > 0 || TenantVerrou(NomVerrou(c)) > 0 ? EtatPort::Occupe
                                                                : EtatPort::Libre;
  }

  int CreeEvenement() override {
    const int e = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (e < 0)
      FixeDerniereErreur(errno);
    return e;
  }

  bool FermeEvenement(int evenement) override {
    if (::close(evenement) != 0) {
      FixeDerniereErreur(errno);
      return false;
    }
    return true;
  }
};

} // namespace

PlateformeSerie &PlateformeSysteme() {
  static PlateformePosix p;
  return p;
}
