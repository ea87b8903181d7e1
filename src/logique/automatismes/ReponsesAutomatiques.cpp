/*
 * Picks the answer to a reception from an ordered list of rules, and reads and writes those rules
 * as JSON. Recoit finds the rule, applies the limits, then either hands the reply back at once or
 * queues it with its due time; Echues later takes the due ones out. No clock is read here: the
 * caller passes the time in milliseconds, and ProchaineEcheance tells it when to come back. The
 * lists regles, motifs and coups share one index, and Remplace is where they are rebuilt together.
 */
#include "ReponsesAutomatiques.h"

#include "ChampsJson.h"
#include "FichierBorne.h"
#include "FichierSur.h"
#include "TramesEnregistrees.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {
// EncodeFichierRegles writes this text under « type » and DecodeFichierRegles hands the same one
// to OuvreDocumentJson, so changing it affects both directions.
const QString TypeFichier = QStringLiteral("réponses automatiques marvesto");
const QString DescriptionFichier = QStringLiteral("un fichier de réponses automatiques Marvesto");
} // namespace

// Stops at the first fault, in the order pattern, reply, delay. The reason is collected in a local
// string because erreur may be null.
bool RegleValide(const RegleReponse &r, QString *erreur) {
  QString pourquoi;
  if (!Motif::Compile(r.motif, &pourquoi)) {
    if (erreur)
      *erreur = QStringLiteral("motif : ") + pourquoi;
    return false;
  }
  if (!TexteTrameValide(r.reponse, &pourquoi)) {
    if (erreur)
      *erreur = QStringLiteral("réponse : ") + pourquoi;
    return false;
  }
  if (r.delaiMs < 0 || r.delaiMs > DelaiReponseMaxMs) {
    if (erreur)
      *erreur = QStringLiteral("délai : attendu de 0 à %1 ms").arg(DelaiReponseMaxMs);
    return false;
  }
  return true;
}

QString TextePause(int plafond) {
  return QStringLiteral("Réponses automatiques en pause : plus de %1 réponses par seconde")
      .arg(plafond);
}

QString TexteTropEnAttente() {
  return QStringLiteral("Réponses automatiques en pause : plus de %1 réponses retardées en "
                        "attente")
      .arg(MaxReponsesEnAttente);
}

ReponsesAutomatiques::ReponsesAutomatiques() = default;

// The new patterns are compiled into a local list before any member changes, so a refused list
// leaves the rules, counters and waiting replies as they were. The running and pause states are
// not touched either way.
bool ReponsesAutomatiques::Remplace(const QList<RegleReponse> &nouvelles, QString *erreur) {
  if (nouvelles.size() > MaxRegles) {
    if (erreur)
      *erreur = QStringLiteral("au plus %1 règles").arg(MaxRegles);
    return false;
  }
  QList<Motif> compiles;
  for (qsizetype i = 0; i < nouvelles.size(); ++i) {
    QString pourquoi;
    if (!RegleValide(nouvelles[i], &pourquoi)) {
      if (erreur)
        *erreur = QStringLiteral("règle %1, %2").arg(i + 1).arg(pourquoi);
      return false;
    }
    // The dereference holds because RegleValide has just compiled the same text.
    compiles.append(*Motif::Compile(nouvelles[i].motif));
  }
  regles = nouvelles;
  motifs = compiles;
  coups = QList<int>(regles.size(), 0);
  // A waiting reply carries the index of its rule, which would point into the wrong list after the
  // replacement.
  attente.clear();
  return true;
}

void ReponsesAutomatiques::RemetCoups() { coups.fill(0); }

// Switching a rule off does not withdraw the replies it has already queued.
bool ReponsesAutomatiques::Allume(int index, bool active) {
  if (index < 0 || index >= regles.size())
    return false;
  regles[index].active = active;
  return true;
}

// Stopping drops the delayed replies; starting again does not lift a pause, which is Reprend's
// job.
void ReponsesAutomatiques::MetEnMarche(bool oui) {
  marche = oui;
  if (!oui)
    attente.clear();
}

// Without emptying the window, its recent entries could bring the pause back at the next match.
// The delayed replies stay queued, and Echues delivers them even during a pause.
void ReponsesAutomatiques::Reprend() {
  pause = false;
  dernieres.clear();
}

bool ReponsesAutomatiques::ChangePlafond(int parSeconde) {
  if (parSeconde < 1 || parSeconde > PlafondReponsesMax)
    return false;
  plafond = parSeconde;
  return true;
}

DecisionReponse ReponsesAutomatiques::Recoit(const QByteArray &recu, std::int64_t maintenant,
                                             std::uint64_t source) {
  DecisionReponse d;
  if (!marche || pause)
    return d;
  qsizetype i = 0;
  // The order of the list is the priority: the first active rule that matches wins and the later
  // ones are not tried.
  while (i < regles.size() && !(regles[i].active && motifs[i].Correspond(recu)))
    ++i;
  if (i == regles.size())
    return d;
  // fenêtre glissante d'une seconde : les réponses plus vieilles sortent
  while (!dernieres.empty() && dernieres.front() <= maintenant - 1000)
    dernieres.pop_front();
  const RegleReponse &r = regles[i];
  // The limit is tested before this reply is recorded: with a ceiling of 100, the 101st match
  // within a second gets no reply and sets the pause, which lasts until Reprend. The queue limit
  // concerns delayed rules alone.
  if (qsizetype(dernieres.size()) >= plafond ||
      (r.delaiMs > 0 && attente.size() >= MaxReponsesEnAttente)) {
    pause = true;
    d.miseEnPause = true;
    return d;
  }
  // A delayed reply counts towards the ceiling and its rule's counter now, when it is accepted,
  // not when it falls due.
  dernieres.push_back(maintenant);
  ++coups[i];
  d.regle = int(i);
  const ReponsePrete p{int(i), r.reponse, r.avecTrailers, source};
  if (r.delaiMs == 0) {
    d.aussitot = p;
    return d;
  }
  // à heure égale, l'ordre d'arrivée est gardé
  const std::int64_t heure = maintenant + r.delaiMs;
  // upper_bound lands after equal times: with 1200, 1500 and 1800 waiting, a new 1500 goes between
  // 1500 and 1800.
  auto ou = std::upper_bound(attente.begin(), attente.end(), heure,
                             [](std::int64_t h, const Attente &a) { return h < a.heure; });
  attente.insert(ou, Attente{heure, p});
  return d;
}

// The queue is sorted by time, so the loop can stop at the first reply that is not due. One due
// exactly at maintenant goes out.
QList<ReponsePrete> ReponsesAutomatiques::Echues(std::int64_t maintenant) {
  QList<ReponsePrete> r;
  while (!attente.empty() && attente.front().heure <= maintenant) {
    r.append(attente.front().reponse);
    attente.pop_front();
  }
  return r;
}

std::int64_t ReponsesAutomatiques::ProchaineEcheance() const {
  return attente.empty() ? -1 : attente.front().heure;
}

// The output is emptied first and filled once the whole table has passed, so a refusal leaves an
// empty list, not a partial one.
bool ValideReglesJson(const QJsonValue &valeur, const QString &contexte,
                      QList<RegleReponse> &sortie, QString &erreur) {
  sortie.clear();
  QJsonArray tableau;
  if (!ListeJsonBornee(valeur, contexte, QStringLiteral("règles"), MaxRegles, tableau, erreur))
    return false;
  QList<RegleReponse> lues;
  for (qsizetype i = 0; i < tableau.size(); ++i) {
    const QString ici = QStringLiteral("%1[%2]").arg(contexte).arg(i);
    // Returns false so that a check can refuse and leave in one statement. The position counts
    // from 0 here: the third rule gives « regles[2].motif », where Remplace would say « règle 3 ».
    auto refuse = [&](const QString &champ, const QString &pourquoi) {
      erreur = QStringLiteral("valeur refusée pour « %1.%2 » : %3").arg(ici, champ, pourquoi);
      return false;
    };
    if (!tableau[i].isObject()) {
      erreur = QStringLiteral("valeur refusée pour « %1 » : attendu un objet").arg(ici);
      return false;
    }
    const QJsonObject o = tableau[i].toObject();
    RegleReponse r;
    const QJsonValue motif = o.value(QLatin1String("motif"));
    const QJsonValue reponse = o.value(QLatin1String("reponse"));
    const QJsonValue active = o.value(QLatin1String("active"));
    const QJsonValue trailers = o.value(QLatin1String("trailers"));
    const QJsonValue delai = o.value(QLatin1String("delai"));
    QString pourquoi;
    if (!motif.isString())
      return refuse(QStringLiteral("motif"), QStringLiteral("attendu un texte"));
    if (!Motif::Compile(motif.toString(), &pourquoi))
      return refuse(QStringLiteral("motif"), pourquoi);
    if (!reponse.isString())
      return refuse(QStringLiteral("reponse"), QStringLiteral("attendu un texte"));
    if (!TexteTrameValide(reponse.toString(), &pourquoi))
      return refuse(QStringLiteral("reponse"), pourquoi);
    const std::optional<bool> a = BooleenJson(active, true, pourquoi);
    if (!a)
      return refuse(QStringLiteral("active"), pourquoi);
    const std::optional<bool> t = BooleenJson(trailers, true, pourquoi);
    if (!t)
      return refuse(QStringLiteral("trailers"), pourquoi);
    const std::optional<int> d = EntierJson(delai, 0, DelaiReponseMaxMs, 0, pourquoi);
    if (!d)
      return refuse(QStringLiteral("delai"), pourquoi);
    r.motif = motif.toString();
    r.reponse = reponse.toString();
    r.active = *a;
    r.avecTrailers = *t;
    r.delaiMs = *d;
    lues.append(r);
  }
  sortie = lues;
  return true;
}

// The keys must stay those that ValideReglesJson looks up.
QJsonArray ReglesVersJson(const QList<RegleReponse> &regles) {
  QJsonArray a;
  for (const RegleReponse &r : regles)
    a.append(QJsonObject{{QStringLiteral("motif"), r.motif},
                         {QStringLiteral("reponse"), r.reponse},
                         {QStringLiteral("active"), r.active},
                         {QStringLiteral("trailers"), r.avecTrailers},
                         {QStringLiteral("delai"), r.delaiMs}});
  return a;
}

bool DecodeFichierRegles(const QByteArray &octets, QList<RegleReponse> &sortie, QString &erreur) {
  // Emptied here too, since OuvreDocumentJson can refuse the document before ValideReglesJson gets
  // to do it.
  sortie.clear();
  QJsonObject racine;
  if (!OuvreDocumentJson(octets, TypeFichier, DescriptionFichier, VersionFichierRegles, racine,
                         erreur))
    return false;
  const QJsonValue v = racine.value(QLatin1String("regles"));
  if (v.isUndefined()) {
    erreur = QStringLiteral("valeur manquante pour « regles »");
    return false;
  }
  return ValideReglesJson(v, QStringLiteral("regles"), sortie, erreur);
}

QByteArray EncodeFichierRegles(const QList<RegleReponse> &regles) {
  const QJsonObject racine{{QStringLiteral("type"), TypeFichier},
                           {QStringLiteral("version"), VersionFichierRegles},
                           {QStringLiteral("regles"), ReglesVersJson(regles)}};
  return QJsonDocument(racine).toJson(QJsonDocument::Indented);
}

// If the file cannot be read, decoding is skipped and sortie keeps its previous content; a
// decoding failure empties it.
bool LitFichierRegles(const QString &chemin, QList<RegleReponse> &sortie, QString &erreur) {
  QByteArray octets;
  return LitFichierBorne(chemin, TailleMaxFichier, octets, erreur) &&
         DecodeFichierRegles(octets, sortie, erreur);
}

bool EcritFichierRegles(const QString &chemin, const QList<RegleReponse> &regles, QString &erreur) {
  return EcritFichierSur(chemin, EncodeFichierRegles(regles), erreur);
}
