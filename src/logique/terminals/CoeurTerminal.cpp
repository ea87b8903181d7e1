#include "CoeurTerminal.h"

#include "Boites.h"
#include "COMDRV2.h"

#include <QDateTime>
#include <chrono>
#include <utility>

// La série joint les lignes de l'édition puis ôte CR et LF ; elle refuse ce
// que son tampon d'écriture ne tient pas. Les fenêtres TCP gardent CR et LF ;
// le serveur ne prend que 255 caractères et coupe la trame à 255 octets.
const RegleEmission EmissionSerie{SorteSomme::Simple, RegleCRLF::Supprimer,        true, 0, 0,
                                  TailleBuffer,       TexteTerminal::EmissionSerie};
const RegleEmission EmissionClient{SorteSomme::ComplementDeux, RegleCRLF::Garder, false, 0, 0, 0,
                                   TexteTerminal::EmissionTcp};
const RegleEmission EmissionServeur{
    SorteSomme::ComplementUn, RegleCRLF::Garder, false, 255, 255, 0, TexteTerminal::EmissionTcp};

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

TraceTerminal::TraceTerminal(const ReglagesTerminal &r, SortieTrace &s) : reglages(r), sortie(s) {}

void TraceTerminal::Emet(EntreeTerminal e) {
  e.Quand = Horloge ? Horloge() : QDateTime::currentMSecsSinceEpoch();
  sortie.AfficheEntree(e);
}

void TraceTerminal::Octets(SorteEntree sorte, const QString &entete, const QByteArray &octets,
                           const QString &marqueur, std::uint32_t couleur) {
  EntreeTerminal e;
  e.Sorte = sorte;
  e.Octets = octets;
  e.Rendu = EntreeOctets(entete, octets, reglages.AvecHexa, reglages.AvecChaine, marqueur, couleur);
  Emet(std::move(e));
}

void TraceTerminal::Octets(SorteEntree sorte, const QByteArray &octets, const QString &marqueur,
                           std::uint32_t couleur) {
  Octets(sorte, QString::number(octets.size()) + QLatin1Char(':'), octets, marqueur, couleur);
}

void TraceTerminal::Evenement(const QString &texte, std::uint32_t couleur,
                              const QList<MorceauTrace> &suite) {
  EntreeTerminal e;
  e.Sorte = SorteEntree::Evenement;
  e.Rendu = EntreeTrace{texte, couleur, suite};
  Emet(std::move(e));
}

void TraceTerminal::Marque(const QString &texte) {
  EntreeTerminal e;
  e.Sorte = SorteEntree::Marque;
  e.Rendu.entete = texte;
  Emet(std::move(e));
}

// --- Cœur ------------------------------------------------------------------------

CoeurTerminal::CoeurTerminal(const RegleEmission &regle, SortieTrace &sortie)
    : Trace(Reglages, sortie), Regle(regle) {}

bool CoeurTerminal::PrepareEmission(const QString &texte, QByteArray &trame) {
  const TrameEncadree e = PrepareTrame(texte, Reglages, Regle);
  if (!e.ok) {
    ErreurApplication(e.erreur);
    return false;
  }
  trame = e.trame;
  return !trame.isEmpty();
}

void CoeurTerminal::TraceEmission(const QByteArray &trame) {
  Trace.Octets(SorteEntree::Emission, trame, Regle.Marqueur, Couleur::Gris);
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
