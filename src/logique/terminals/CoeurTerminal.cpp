#include "CoeurTerminal.h"

#include "Boites.h"
#include "COMDRV2.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <utility>

// La série joint les lignes de l'édition puis ôte CR et LF ; elle refuse ce
// que son tampon d'écriture ne tient pas. Les fenêtres TCP gardent CR et LF ;
// le serveur ne prend que 255 caractères et coupe la trame à 255 octets.
const RegleEmission EmissionSerie{
    SorteSomme::Simple,           RegleCRLF::Supprimer, true, 0, 0, TailleBuffer,
    TexteTerminal::EmissionSerie, Transport::Serie};
const RegleEmission EmissionClient{SorteSomme::ComplementDeux, RegleCRLF::Garder,   false, 0, 0, 0,
                                   TexteTerminal::EmissionTcp, Transport::ClientTcp};
const RegleEmission EmissionServeur{
    SorteSomme::ComplementUn,   RegleCRLF::Garder,    false, 255, 255, 0,
    TexteTerminal::EmissionTcp, Transport::ServeurTcp};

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

QString TexteHeure(std::int64_t ms) {
  return QDateTime::fromMSecsSinceEpoch(ms).time().toString(QStringLiteral("hh:mm:ss.zzz"));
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

void TraceTerminal::Parti(std::int64_t us) { depart = us; }

void TraceTerminal::Emet(EntreeTerminal e, std::int64_t ageMs) {
  e.Quand = (Horloge ? Horloge() : QDateTime::currentMSecsSinceEpoch()) - ageMs;
  // Le ":" de départ continue la ligne courante : il n'a pas d'en-tête à dater.
  if (reglages.Horodatage && e.Sorte != SorteEntree::Marque)
    e.Rendu.entete = TexteHeure(e.Quand) + QLatin1Char(' ') + e.Rendu.entete;
  sortie.AfficheEntree(e);
}

void TraceTerminal::Octets(SorteEntree sorte, const QString &entete, const QByteArray &octets,
                           const QString &marqueur, std::uint32_t couleur, ArriveeOctets a) {
  EntreeTerminal e;
  e.Sorte = sorte;
  e.Octets = octets;
  e.Rendu = EntreeOctets(entete, octets, reglages.AvecHexa, reglages.AvecChaine, marqueur, couleur);
  std::int64_t ageMs = 0;
  // Une émission ouvre un nouvel échange ; il compte quand elle est partie.
  if (sorte == SorteEntree::Emission)
    depart = -1;
  if (sorte == SorteEntree::Reception && !octets.isEmpty()) {
    const std::int64_t maintenant = a.Maintenant >= 0 ? a.Maintenant : MaintenantUs();
    const std::int64_t dernier = a.Dernier >= 0 ? a.Dernier : maintenant;
    ageMs = std::max<std::int64_t>(0, maintenant - dernier) / 1000;
    // Des octets arrivés avant la fin de l'émission n'en sont pas la réponse.
    if (depart >= 0 && dernier >= depart) {
      if (reglages.TempsReponse)
        e.Rendu.suite.append(
            {QLatin1Char(' ') + TexteDelai((dernier - depart) * 1000), Couleur::Bleu});
      depart = -1;
    }
    if (reglages.VerifierReponses)
      e.Rendu.suite += VerifieTrailers(octets, reglages.Ecriture, regle.Somme);
  }
  if (reglages.Decoder && sorte != SorteEntree::Evenement)
    e.Sens = Decode(octets, sorte == SorteEntree::Reception ? Sens::Reception : Sens::Emission,
                    regle.Liaison);
  Emet(std::move(e), ageMs);
}

void TraceTerminal::Octets(SorteEntree sorte, const QByteArray &octets, const QString &marqueur,
                           std::uint32_t couleur, ArriveeOctets a) {
  Octets(sorte, QString::number(octets.size()) + QLatin1Char(':'), octets, marqueur, couleur, a);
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
    : Trace(Reglages, regle, sortie), Regle(regle) {}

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
