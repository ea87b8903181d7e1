#include "CoeurTerminal.h"

#include "Boites.h"
#include "COMDRV2.h"
#include "FichierSur.h"
#include "Journal.h"
#include "MemoireReglages.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>

// La série joint les lignes de l'édition puis ôte CR et LF ; elle refuse ce
// que son tampon d'écriture ne tient pas. Les fenêtres TCP gardent CR et LF ;
// le serveur ne prend que 255 caractères et coupe la trame à 255 octets.
const RegleEmission EmissionSerie{
    SorteSomme::Simple,           RegleCRLF::Supprimer, true, 0, 0, TailleBuffer,
    TexteTerminal::EmissionSerie, SorteFenetre::Serie};
const RegleEmission EmissionClient{
    SorteSomme::ComplementDeux, RegleCRLF::Garder,     false, 0, 0, 0,
    TexteTerminal::EmissionTcp, SorteFenetre::ClientIp};
const RegleEmission EmissionServeur{
    SorteSomme::ComplementUn,   RegleCRLF::Garder,      false, 255, 255, 0,
    TexteTerminal::EmissionTcp, SorteFenetre::ServeurIp};
// UDP : comme le client ; la taille d'un datagramme, c'est la liaison qui la borne.
const RegleEmission EmissionUdp{SorteSomme::ComplementDeux, RegleCRLF::Garder, false, 0, 0, 0,
                                TexteTerminal::EmissionTcp, SorteFenetre::Udp};

TrameEncadree PrepareTrame(const QString &texte, const ReglagesTerminal &r,
                           const RegleEmission &regle) {
  QString t = regle.TexteMax > 0 ? texte.left(regle.TexteMax) : texte;
  // Un '#' en fin de ligne prend alors CR LF pour ses deux chiffres, comme
  // l'édition les donnait.
  if (regle.JointLignes)
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  TrameEncadree e =
      EncadreTrame(DecodeTrame(VersAnsi(t), regle.CRLF), r.Ecriture, regle.Somme, regle.Coupe);
  if (e.ok && regle.TailleMax > 0 && e.trame.size() > regle.TailleMax) {
    e.ok = false;
    e.erreur = QStringLiteral("Trame trop longue : %1 octets, la limite est de %2 octets.")
                   .arg(e.trame.size())
                   .arg(regle.TailleMax);
    e.trame.clear();
  }
  return e;
}

// --- Trace -----------------------------------------------------------------------

TraceTerminal::TraceTerminal(const ReglagesTerminal &r, const RegleEmission &rg, SortieTrace &s)
    : reglages(r), regle(rg), sortie(s) {}

TraceTerminal::~TraceTerminal() = default;

QString TraceTerminal::CheminJournal() const {
  return journal && journal->Actif() ? journal->Chemin() : QString();
}

// Suit l'option et le chemin : ouvre, ferme ou change de fichier quand ils
// changent. Un journal arrêté par une erreur le reste jusqu'à ce qu'ils
// changent : l'erreur est dite une fois.
void TraceTerminal::SuitJournal() {
  const bool actif = reglages.Journal;
  // Le nom de la fenêtre ne compte que pour le chemin par défaut.
  const QString nom = actif && reglages.FichierJournal.isEmpty() ? sortie.NomJournal() : QString();
  if (actif == demande.actif && reglages.FichierJournal == demande.fichier && nom == demande.nom)
    return;
  demande = {actif, reglages.FichierJournal, nom};
  journal.reset();
  if (!actif)
    return;
  const QString chemin = reglages.FichierJournal.isEmpty()
                             ? TJournal::CheminDefaut(nom, QDate::currentDate())
                             : reglages.FichierJournal;
  // Le chemin peut venir d'un fichier de session : le journal n'ajoute les
  // octets reçus qu'à un fichier de journal, jamais à un script ou à une
  // configuration qu'on lui aurait désignés.
  if (!chemin.endsWith(QLatin1String(".log"), Qt::CaseInsensitive)) {
    QTimer::singleShot(0, [chemin] {
      ErreurApplication(
          QStringLiteral("Journal non ouvert : le nom du fichier « %1 » doit finir par .log.")
              .arg(chemin));
    });
    return;
  }
  // Ce que désigne le nom compte aussi : un lien vers ~/.bashrc finit par .log.
  // Le fil le vérifie encore à l'ouverture ; ici, la fenêtre le sait tout de suite.
  if (QString raison; !CibleEcrivable(chemin, raison)) {
    QTimer::singleShot(
        0, [raison] { ErreurApplication(QStringLiteral("Journal non ouvert : %1.").arg(raison)); });
    return;
  }
  journal = std::make_unique<TJournal>();
  // La boîte part d'un tour à elle : le journal peut disparaître pendant
  // qu'elle est ouverte.
  QObject::connect(journal.get(), &TJournal::Erreur,
                   [](const QString &m) { QTimer::singleShot(0, [m] { ErreurApplication(m); }); });
  journal->Ouvre(chemin);
}

std::int64_t TraceTerminal::MaintenantUs() const {
  if (HorlogeUs)
    return HorlogeUs();
  static QElapsedTimer depuis = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return depuis.nsecsElapsed() / 1000;
}

void TraceTerminal::Parti(std::int64_t us) {
  if (!emissionRepond)
    depart = us;
}

void TraceTerminal::Oublie(std::uint64_t lien) {
  demandes.remove(lien);
  interrogees.remove(lien);
  if (lien == lienEmission)
    depart = -1;
}

namespace {
Transport TransportDe(SorteFenetre s) {
  switch (s) {
  case SorteFenetre::Serie:
    break;
  case SorteFenetre::ClientIp:
    return Transport::ClientTcp;
  case SorteFenetre::ServeurIp:
    return Transport::ServeurTcp;
  case SorteFenetre::Udp:
    // Modbus et EtherNet/IP gardent sur UDP la forme de leurs trames TCP ;
    // la fenêtre interroge, comme un client.
    return Transport::ClientTcp;
  }
  return Transport::Serie;
}

// Un morceau de la couleur du précédent le prolonge.
void Ajoute(QList<MorceauTrace> &suite, const MorceauTrace &m) {
  if (!suite.isEmpty() && suite.last().couleur == m.couleur)
    suite.last().texte += m.texte;
  else
    suite.append(m);
}
} // namespace

void TraceTerminal::Emet(EntreeTerminal e, std::int64_t ageMs) {
  e.Quand = (Horloge ? Horloge() : QDateTime::currentMSecsSinceEpoch()) - ageMs;
  if (reglages.Journal || demande.actif)
    SuitJournal();
  // Le journal date chaque ligne lui-même : il prend l'entrée sans l'heure.
  // Le ":" de départ n'est pas une entrée entière.
  if (journal && e.Sorte != SorteEntree::Marque) {
    journal->Ajoute(e.Quand, e.Rendu, e.Sens);
  }
  // Le ":" de départ continue la ligne courante : il n'a pas d'en-tête à dater.
  if (reglages.Horodatage && e.Sorte != SorteEntree::Marque)
    e.Rendu.heure = e.Quand;
  sortie.AfficheEntree(e);
}

void TraceTerminal::Octets(SorteEntree sorte, const QString &entete, const QByteArray &octets,
                           const QString &marqueur, std::uint32_t couleur, ArriveeOctets a,
                           const QList<MorceauTrace> &apres) {
  EntreeTerminal e;
  e.Sorte = sorte;
  e.Octets = octets;
  e.Rendu = EntreeOctets(entete, octets, reglages.AvecHexa, reglages.AvecChaine, marqueur, couleur);
  for (const MorceauTrace &m : apres)
    Ajoute(e.Rendu.suite, m);
  std::int64_t ageMs = 0;
  // Une émission ouvre un nouvel échange ; il compte quand elle est partie.
  if (sorte == SorteEntree::Emission) {
    depart = -1;
    lienEmission = a.Lien;
    emissionRepond = demandes.remove(a.Lien);
    if (emissionRepond)
      interrogees.remove(a.Lien);
    else
      interrogees.insert(a.Lien);
  }
  if (sorte == SorteEntree::Reception && !octets.isEmpty()) {
    const std::int64_t maintenant = a.Maintenant >= 0 ? a.Maintenant : MaintenantUs();
    const std::int64_t dernier = a.Dernier >= 0 ? a.Dernier : maintenant;
    ageMs = std::max<std::int64_t>(0, maintenant - dernier) / 1000;
    // Des octets arrivés avant la fin de l'émission n'en sont pas la réponse.
    // Le temps reste une valeur : il n'est mis en texte qu'à l'affichage.
    if (depart >= 0 && a.Lien == lienEmission && dernier >= depart) {
      if (reglages.TempsReponse)
        e.Rendu.delaiNs = (dernier - depart) * 1000;
      depart = -1;
    } else if (!interrogees.contains(a.Lien)) {
      // Une liaison que la fenêtre n'interroge pas : ce qu'elle envoie est
      // une demande, à laquelle l'émission suivante vers elle répond.
      demandes.insert(a.Lien);
    }
    if (reglages.VerifierReponses)
      e.Rendu.fin = VerifieTrailers(octets, reglages.Ecriture, regle.Somme);
  }
  if (reglages.Decoder && sorte != SorteEntree::Evenement)
    e.Sens = SensDe(octets, sorte == SorteEntree::Reception ? ::Sens::Reception : ::Sens::Emission);
  Emet(std::move(e), ageMs);
}

// Une interrogation cyclique redit les mêmes trames : leur sens se garde.
QString TraceTerminal::SensDe(const QByteArray &octets, ::Sens sens) {
  const int k = sens == ::Sens::Reception ? 1 : 0;
  for (const SensConnu &c : sensConnus[k])
    if (c.pris && c.octets == octets)
      return c.texte;
  const QString t = Decode(octets, sens, TransportDe(regle.Sorte));
  if (octets.size() <= MaxOctetsSensConnu) {
    SensConnu &c = sensConnus[k][prochainSens[k]++ % std::size(sensConnus[k])];
    // Une copie à elle (pas une tranche du tampon de la liaison), dans la
    // place de la précédente : pas d'allocation à chaque trame.
    c.octets.resize(octets.size());
    std::memcpy(c.octets.data(), octets.constData(), std::size_t(octets.size()));
    c.texte = t;
    c.pris = true;
  }
  return t;
}

void TraceTerminal::Octets(SorteEntree sorte, const QByteArray &octets, const QString &marqueur,
                           std::uint32_t couleur, ArriveeOctets a) {
  Octets(sorte, QString::number(octets.size()) + QLatin1Char(':'), octets, marqueur, couleur, a);
}

void TraceTerminal::Evenement(const QString &texte, std::uint32_t couleur,
                              const QList<MorceauTrace> &suite) {
  EntreeTerminal e;
  e.Sorte = SorteEntree::Evenement;
  e.Rendu.entete = texte;
  e.Rendu.couleurEntete = couleur;
  e.Rendu.suite = suite;
  Emet(std::move(e));
}

void TraceTerminal::Marque(const QString &texte) {
  EntreeTerminal e;
  e.Sorte = SorteEntree::Marque;
  e.Rendu.entete = texte;
  Emet(std::move(e));
}

void TraceTerminal::Note(const QString &texte) {
  if (reglages.Journal || demande.actif)
    SuitJournal();
  if (journal)
    journal->Ajoute(Horloge ? Horloge() : QDateTime::currentMSecsSinceEpoch(),
                    QStringLiteral("Note : ") + texte);
}

// --- Cœur ------------------------------------------------------------------------

CoeurTerminal::CoeurTerminal(const RegleEmission &regle, SortieTrace &sortie)
    : Trace(Reglages, regle, sortie), Regle(regle), Auto(*this) {
  if (const MemoireReglages *m = MemoireCourante())
    Auto.Reponses.Remplace(m->Regles(regle.Sorte));
}

bool CoeurTerminal::PoseRegles(const QList<RegleReponse> &regles, QString *erreur) {
  if (!Auto.Reponses.Remplace(regles, erreur))
    return false;
  RetientRegles();
  return true;
}

void CoeurTerminal::RetientRegles() const {
  if (MemoireReglages *m = MemoireCourante()) {
    m->RetientRegles(Regle.Sorte, Auto.Reponses.Regles());
    m->Synchronise();
  }
}

bool CoeurTerminal::PrepareEmission(const QString &texte, QByteArray &trame) {
  const TrameEncadree e = PrepareTrame(texte, Reglages, Regle);
  if (!e.ok) {
    ErreurApplication(e.erreur);
    return false;
  }
  trame = e.trame;
  if (trame.isEmpty())
    return false;
  AjouteHistorique(Regle.Sorte, texte);
  return true;
}

void CoeurTerminal::TraceEmission(const QByteArray &trame, std::uint64_t lien, const QString &refus,
                                  bool automatique) {
  ArriveeOctets a;
  a.Lien = lien;
  QList<MorceauTrace> apres;
  if (!refus.isEmpty())
    apres.append({QLatin1Char(' ') + TexteTerminal::NonEnvoye + refus, Couleur::Rouge});
  Trace.Octets(SorteEntree::Emission, QString::number(trame.size()) + QLatin1Char(':'), trame,
               automatique ? Regle.Marqueur + QLatin1Char(' ') + TexteTerminal::Automatique
                           : Regle.Marqueur,
               Couleur::Gris, a, apres);
}

QString CoeurTerminal::Empechement(const Liaison &lien, const QByteArray &trame) {
  QString e = lien.Empechement();
  if (e.isEmpty() && lien.TailleMax() > 0 && trame.size() > lien.TailleMax())
    e = TexteTerminal::TropLong.arg(trame.size()).arg(lien.TailleMax());
  return e;
}

IssueEnvoi CoeurTerminal::Envoie(Liaison &lien, const QByteArray &trame, bool automatique) {
  attendDepart = false;
  // Une trame qui ne part pas reste dans la trace, dite non envoyée : rien
  // n'est jamais montré comme parti qui ne l'est pas.
  const QString empechement = Empechement(lien, trame);
  TraceEmission(trame, lien.Numero(), empechement, automatique);
  if (!empechement.isEmpty())
    return IssueEnvoi::NonEnvoyee;
  if (!lien.Ecrit(trame))
    return IssueEnvoi::Disparue;
  attendDepart = true;
  liaisonEnRoute = lien.Numero();
  SuitDepart(lien);
  return IssueEnvoi::Remise;
}

void CoeurTerminal::SuitDepart(const Liaison &lien) {
  if (!attendDepart || lien.Numero() != liaisonEnRoute)
    return;
  const std::int64_t depart = lien.Depart();
  if (depart < 0)
    return;
  attendDepart = false;
  Trace.Parti(depart);
}

std::int64_t CoeurTerminal::Maintenant() const {
  if (Chrono)
    return Chrono();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool CoeurTerminal::RepetitionDue(quint64 boitesAvant, bool libre) {
  if (!Repetition.Actif())
    return false;
  if (NombreBoites() != boitesAvant) {
    Repetition.Arrete(RaisonArret::Erreur);
    return false;
  }
  return Repetition.Tick(Maintenant(), libre);
}

void CoeurTerminal::ApresEnvoiRepete(quint64 boitesAvant) {
  if (NombreBoites() != boitesAvant)
    Repetition.Arrete(RaisonArret::Erreur);
}

// --- Automatismes ----------------------------------------------------------------

void CoeurTerminal::TraceReception(const QString &entete, const QByteArray &octets,
                                   const QString &marqueur, std::uint32_t couleur,
                                   ArriveeOctets a) {
  Trace.Octets(SorteEntree::Reception, entete, octets, marqueur, couleur, a);
  if (octets.isEmpty())
    return;
  // Les automatismes datent tout sur l'horloge de la trace : l'âge des
  // octets se compte sur celle de la réception (le port série a la sienne).
  std::int64_t us = Trace.MaintenantUs();
  if (a.Dernier >= 0)
    us -= std::max<std::int64_t>(0, (a.Maintenant >= 0 ? a.Maintenant : us) - a.Dernier);
  Auto.Recu(octets, a.Lien, us);
}

void CoeurTerminal::TraceReception(const QByteArray &octets, const QString &marqueur,
                                   std::uint32_t couleur, ArriveeOctets a) {
  TraceReception(QString::number(octets.size()) + QLatin1Char(':'), octets, marqueur, couleur, a);
}

bool CoeurTerminal::EcritTexte(const QString &texte, bool avecTrailers, std::uint64_t source,
                               bool reponse, QString &raison) {
  raison.clear();
  ReglagesTerminal r = Reglages;
  if (!avecTrailers)
    r.Ecriture = Trailers();
  const TrameEncadree e = PrepareTrame(texte, r, Regle);
  const std::uint64_t numero = reponse ? source : liaisonChoisie;
  if (!e.ok) {
    // Jamais de boîte ici : la trame part d'elle-même, sa faute va à la trace.
    raison = e.erreur;
    if (reponse)
      Trace.Evenement(TexteTerminal::Erreur + raison, Couleur::Rouge);
    return false;
  }
  if (e.trame.isEmpty())
    return true;
  Liaison *lien = liaisons.value(numero, nullptr);
  if (!lien) {
    raison =
        numero == AucuneLiaison ? TexteTerminal::AucunClientChoisi : TexteTerminal::PasDeConnexion;
    TraceEmission(e.trame, numero, raison, true);
    return false;
  }
  return EnvoieAutomatique(*lien, e.trame, raison);
}

bool CoeurTerminal::EnvoieAutomatique(Liaison &lien, const QByteArray &trame, QString &raison) {
  switch (Envoie(lien, trame, true)) {
  case IssueEnvoi::Remise:
    return true;
  case IssueEnvoi::NonEnvoyee:
    raison = Empechement(lien, trame);
    return false;
  case IssueEnvoi::Disparue:
    break;
  }
  return false;
}

void CoeurTerminal::TraceLigne(const QString &texte, bool rouge) {
  Trace.Evenement(texte, rouge ? Couleur::Rouge : Couleur::Violet);
}

void CoeurTerminal::SequenceFinie(const RapportSequence &rapport) {
  if (QuandSequenceFinie)
    QuandSequenceFinie(rapport);
}
