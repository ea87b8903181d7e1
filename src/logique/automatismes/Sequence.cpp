/*
 * Plays a scripted exchange of sends, waits, pauses and nested repetitions, and keeps a report of
 * it. The automaton neither writes to the link nor reads a clock: Charge validates and compiles,
 * Demarre starts, then Tic, Recoit and EnvoiRefuse bring events with a time in microseconds and
 * return the actions to carry out, in order. Avance does the stepping for them, moving pc through
 * the steps and phase through the waits, while Reussit and Echoue feed the report. The JSON
 * functions at the end go through SequenceValide, the same check that Charge relies on.
 */
#include "Sequence.h"

#include "ChampsJson.h"
#include "Decodage.h"
#include "FichierBorne.h"
#include "FichierSur.h"
#include "Lecteur.h"
#include "TramesEnregistrees.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace {
const QString TypeFichier = QStringLiteral("séquence marvesto");
const QString DescriptionFichier = QStringLiteral("une séquence Marvesto");
// Ce qu'une ligne de trace ou de rapport garde d'une réception.
constexpr qsizetype OctetsRetenus = 64;

QString Duree(std::int64_t us) { return TexteDelai(us * 1000).mid(1); }

// o may be a shortened copy while taille is the real size: 64 bytes kept out of 200 are followed
// by « … (200 octets) ».
QString Recu(const QByteArray &o, qsizetype taille) {
  QString t = HexaEspaces(o);
  if (taille > o.size())
    t += QStringLiteral(" … (%1 octets)").arg(taille);
  return t;
}

// Ce qui a manqué à une étape échouée, en une phrase.
QString Manque(const LigneRapport &l) {
  // The order of the tests matters: a non-empty reason marks a refused send, then a negative size
  // means that nothing came. A size of 0 would still be a reception.
  if (!l.raison.isEmpty())
    return QStringLiteral("envoi refusé : ") + l.raison;
  if (l.tailleRecue < 0)
    return QStringLiteral("rien reçu pour « %1 »").arg(TexteLisible(l.attendu));
  return QStringLiteral("reçu %1 au lieu de « %2 »")
      .arg(Recu(l.recu, l.tailleRecue), TexteLisible(l.attendu));
}

// These names are both the file format and a column of the CSV; changing one makes files already
// saved unreadable.
const char *NomSorte(SorteEtape s) {
  switch (s) {
  case SorteEtape::Envoi:
    return "envoi";
  case SorteEtape::Attente:
    return "attente";
  case SorteEtape::Pause:
    return "pause";
  case SorteEtape::Repete:
    return "repete";
  case SorteEtape::FinRepete:
    return "fin";
  }
  return "";
}

// Quotes are added just where a separator, a quote or a line break requires them, and inner quotes
// are doubled: a"b becomes "a""b".
QString ChampCsv(const QString &t) {
  if (!t.contains(QLatin1Char(';')) && !t.contains(QLatin1Char('"')) &&
      !t.contains(QLatin1Char('\n')) && !t.contains(QLatin1Char('\r')))
    return t;
  return QLatin1Char('"') + QString(t).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
         QLatin1Char('"');
}

// Checks just the fields that the kind of step uses. Whether the repetitions pair up is left to
// SequenceValide, which sees the whole list.
bool EtapeValide(const EtapeSequence &e, QString &pourquoi) {
  switch (e.sorte) {
  case SorteEtape::Envoi:
    return TexteTrameValide(e.texte, &pourquoi);
  case SorteEtape::Attente:
    if (!Motif::Compile(e.texte, &pourquoi))
      return false;
    if (e.dureeMs < 1 || e.dureeMs > AttenteMaxMs) {
      pourquoi = QStringLiteral("délai : attendu de 1 à %1 ms").arg(AttenteMaxMs);
      return false;
    }
    return true;
  case SorteEtape::Pause:
    if (e.dureeMs < 1 || e.dureeMs > PauseMaxMs) {
      pourquoi = QStringLiteral("durée : attendu de 1 à %1 ms").arg(PauseMaxMs);
      return false;
    }
    return true;
  case SorteEtape::Repete:
    if (e.fois < 1 || e.fois > MaxFois) {
      pourquoi = QStringLiteral("attendu de 1 à %1 passages").arg(MaxFois);
      return false;
    }
    return true;
  case SorteEtape::FinRepete:
    return true;
  }
  return false;
}
} // namespace

// Walks the steps with a stack of the repetitions still open. Avance depends on this pairing: it
// takes the innermost loop at each end of repetition without testing that there is one.
bool SequenceValide(const Sequence &s, QString *erreur) {
  auto refuse = [&](const QString &pourquoi) {
    if (erreur)
      *erreur = pourquoi;
    return false;
  };
  if (s.etapes.size() > MaxEtapes)
    return refuse(QStringLiteral("au plus %1 étapes").arg(MaxEtapes));
  std::vector<int> ouverts;
  for (qsizetype i = 0; i < s.etapes.size(); ++i) {
    const EtapeSequence &e = s.etapes[i];
    QString pourquoi;
    if (!EtapeValide(e, pourquoi))
      return refuse(QStringLiteral("étape %1 : %2").arg(i + 1).arg(pourquoi));
    if (e.sorte == SorteEtape::Repete) {
      if (int(ouverts.size()) >= ProfondeurMax)
        return refuse(QStringLiteral("étape %1 : au plus %2 répétitions l'une dans l'autre")
                          .arg(i + 1)
                          .arg(ProfondeurMax));
      ouverts.push_back(int(i));
    } else if (e.sorte == SorteEtape::FinRepete) {
      if (ouverts.empty())
        return refuse(QStringLiteral("étape %1 : fin de répétition sans « Répéter »").arg(i + 1));
      ouverts.pop_back();
    }
  }
  // The top of the stack is the innermost repetition left open, and its index gives the step
  // number in the message.
  if (!ouverts.empty())
    return refuse(QStringLiteral("étape %1 : répétition jamais fermée").arg(ouverts.back() + 1));
  return true;
}

QString TexteEtape(const EtapeSequence &e) {
  switch (e.sorte) {
  case SorteEtape::Envoi:
    return QStringLiteral("Envoyer « %1 »%2")
        .arg(TexteLisible(e.texte), e.avecTrailers ? QString() : QStringLiteral(" sans trailers"));
  case SorteEtape::Attente:
    return QStringLiteral("Attendre « %1 » %2 ms").arg(TexteLisible(e.texte)).arg(e.dureeMs);
  case SorteEtape::Pause:
    return QStringLiteral("Pause de %1 ms").arg(e.dureeMs);
  case SorteEtape::Repete:
    return QStringLiteral("Répéter %1 fois").arg(e.fois);
  case SorteEtape::FinRepete:
    return QStringLiteral("Fin de la répétition");
  }
  return {};
}

// --- Rapport -----------------------------------------------------------------

namespace {
QString Issue(const RapportSequence &r) {
  if (r.interrompue)
    return QStringLiteral("Séquence arrêtée par l'utilisateur");
  if (r.arreteeSurEchec)
    return QStringLiteral("Séquence arrêtée à son premier échec");
  return QStringLiteral("Séquence terminée");
}

QString Temps(const RapportSequence &r) {
  if (r.tempsUs.empty())
    return {};
  // Sorted on a copy, since the report keeps its times in the order they were measured.
  std::vector<std::int64_t> t = r.tempsUs;
  std::sort(t.begin(), t.end());
  const std::size_t n = t.size();
  // An even count takes the mean of the two middle values: 10, 20, 30 and 50 give (20 + 30) / 2 =
  // 25.
  const std::int64_t mediane = n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
  return QStringLiteral("min %1, médiane %2, max %3")
      .arg(Duree(t.front()), Duree(mediane), Duree(t.back()));
}

// As French wants it, 0 takes the singular like 1.
QString Etapes(int n) { return n > 1 ? QStringLiteral("étapes") : QStringLiteral("étape"); }
} // namespace

QString RapportSequence::Resume() const {
  QString t = QStringLiteral("%1 : %2 %3 réussie%4, %5 échouée%6")
                  .arg(Issue(*this))
                  .arg(reussies)
                  .arg(Etapes(reussies))
                  .arg(reussies > 1 ? "s" : "")
                  .arg(echouees)
                  .arg(echouees > 1 ? "s" : "");
  const QString temps = Temps(*this);
  if (!temps.isEmpty())
    t += QStringLiteral(" ; réponses %1").arg(temps);
  // The failure text goes in last: it quotes a pattern, and a « %1 » inside it would be taken for
  // a marker by a following arg.
  if (premierEchec)
    t += QStringLiteral(" ; premier échec à l'étape %1 (passage %2) : %3")
             .arg(premierEchec->etape)
             .arg(premierEchec->passage)
             .arg(Manque(*premierEchec));
  return t;
}

QString RapportSequence::Texte() const {
  QStringList l;
  l << Issue(*this);
  l << QStringLiteral("Étapes réussies : %1").arg(reussies);
  l << QStringLiteral("Étapes échouées : %1").arg(echouees);
  const QString temps = Temps(*this);
  l << (temps.isEmpty() ? QStringLiteral("Temps de réponse : aucune réponse attendue reçue")
                        : QStringLiteral("Temps de réponse (%1 réponse%2) : %3")
                              .arg(tempsUs.size())
                              .arg(tempsUs.size() > 1 ? "s" : "")
                              .arg(temps));
  if (premierEchec)
    l << QStringLiteral("Premier échec : étape %1 (passage %2), %3")
             .arg(premierEchec->etape)
             .arg(premierEchec->passage)
             .arg(Manque(*premierEchec));
  else
    l << QStringLiteral("Aucun échec");
  return l.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray RapportSequence::Csv() const {
  // le BOM : un tableur de Windows lit alors l'UTF-8 sans se tromper
  QString t = QStringLiteral("\uFEFFrang;étape;passage;sorte;résultat;temps de réponse (ms);"
                             "attendu;reçu;raison\r\n");
  // The free texts go in through a single arg call with several values, which does not search
  // inserted text for markers again. Times turn from microseconds into milliseconds: 12345 gives
  // 12.345. A negative time or size leaves its cell empty.
  for (const LigneRapport &l : lignes)
    t += QStringLiteral("%1;%2;%3;%4;%5;%6;%7;%8;%9\r\n")
             .arg(l.rang)
             .arg(l.etape)
             .arg(l.passage)
             .arg(QLatin1String(NomSorte(l.sorte)),
                  l.reussie ? QStringLiteral("réussie") : QStringLiteral("échouée"),
                  l.tempsUs < 0 ? QString() : QString::number(double(l.tempsUs) / 1000, 'f', 3),
                  ChampCsv(l.attendu), l.tailleRecue < 0 ? QString() : Recu(l.recu, l.tailleRecue),
                  ChampCsv(l.raison));
  // Lines beyond the report's limit are merely counted, so the table says how many it lacks.
  if (lignesOmises > 0)
    t += QStringLiteral("%1 étapes de plus, non détaillées\r\n").arg(lignesOmises);
  return t.toUtf8();
}

// --- Déroulement -------------------------------------------------------------

bool DeroulementSequence::Charge(const Sequence &s, QString *erreur) {
  if (!SequenceValide(s, erreur))
    return false;
  // One pattern per step, so that motifs[pc] goes with etapes[pc]; the steps that wait for nothing
  // get « * » to hold their place.
  QList<Motif> compiles;
  for (const EtapeSequence &e : s.etapes)
    compiles.append(e.sorte == SorteEtape::Attente ? *Motif::Compile(e.texte)
                                                   : *Motif::Compile(QStringLiteral("*")));
  sequence = s;
  motifs = compiles;
  // Loading during a run abandons it without a Fin action. The old report stays readable until
  // Demarre.
  etat = EtatSequence::Arretee;
  phase = Phase::Etape;
  return true;
}

// Index from 0, whereas reports and traces number the steps from 1.
int DeroulementSequence::Etape() const {
  return etat == EtatSequence::EnCours || etat == EtatSequence::EnPause ? pc : -1;
}

// Reads the current passage count, so the step must have been counted in passages before this
// call.
LigneRapport DeroulementSequence::Ligne(int index) const {
  LigneRapport l;
  l.etape = index + 1;
  l.passage = passages[std::size_t(index)];
  l.sorte = sequence.etapes[index].sorte;
  return l;
}

// The totals keep counting when the lists of times and lines are full. A negative time means that
// nothing was measured and stays out of the statistics.
void DeroulementSequence::Reussit(LigneRapport l) {
  ++rapport.reussies;
  l.rang = ++rang;
  if (l.tempsUs >= 0 && rapport.tempsUs.size() < std::size_t(RapportSequence::MaxTemps))
    rapport.tempsUs.push_back(l.tempsUs);
  if (rapport.lignes.size() < RapportSequence::MaxLignesRapport)
    rapport.lignes.append(l);
  else
    ++rapport.lignesOmises;
}

void DeroulementSequence::Echoue(LigneRapport l, QList<ActionSequence> &actions) {
  ++rapport.echouees;
  l.rang = ++rang;
  l.reussie = false;
  // Copied apart from the lines, so the first failure is still known when the list of lines is
  // full.
  if (!rapport.premierEchec)
    rapport.premierEchec = l;
  if (rapport.lignes.size() < RapportSequence::MaxLignesRapport)
    rapport.lignes.append(l);
  else
    ++rapport.lignesOmises;
  actions.append({ActionSequence::Sorte::Trace,
                  QStringLiteral("Séquence, étape %1 : échec, %2").arg(l.etape).arg(Manque(l)),
                  true, true});
  if (!sequence.continueSurEchec) {
    // Set before Termine, which builds the summary from the report.
    rapport.arreteeSurEchec = true;
    Termine(actions);
  }
}

// The Fin action carries the summary text as it stands now, so whatever must appear in it has to
// be in the report before the call.
void DeroulementSequence::Termine(QList<ActionSequence> &actions) {
  etat = EtatSequence::Finie;
  phase = Phase::Etape;
  boucles.clear();
  actions.append({ActionSequence::Sorte::Fin, rapport.Resume(), true,
                  rapport.echouees > 0 || rapport.interrompue});
}

// Ignored when there is no step or a run is under way, paused or not. A finished sequence can be
// started again without a new Charge, because positions, counters and report are reset here.
QList<ActionSequence> DeroulementSequence::Demarre(std::int64_t us) {
  if (sequence.etapes.isEmpty() || etat == EtatSequence::EnCours || etat == EtatSequence::EnPause)
    return {};
  etat = EtatSequence::EnCours;
  phase = Phase::Etape;
  pc = 0;
  reference = -1;
  boucles.clear();
  passages.assign(std::size_t(sequence.etapes.size()), 0);
  rang = 0;
  envoiEnCours = -1;
  rapport = RapportSequence();
  return Avance(us);
}

// L'automate : chaque tour traite l'étape pc selon la phase, jusqu'à une
// attente qui n'est pas échue ou la fin du lot.
QList<ActionSequence> DeroulementSequence::Avance(std::int64_t us) {
  QList<ActionSequence> actions;
  // The batch limit keeps a long repetition without waits from holding the caller. What remains is
  // done at the next Tic, which ProchaineEcheance asks for at once by returning 0.
  for (int lot = 0; lot < EtapesParTic && etat == EtatSequence::EnCours; ++lot) {
    if (pc >= sequence.etapes.size()) {
      Termine(actions);
      break;
    }
    const EtapeSequence &e = sequence.etapes[pc];
    // pc is captured by reference: the trace must come before pc moves on, or it would name the
    // next step.
    const auto trace = [&](const QString &t) {
      actions.append({ActionSequence::Sorte::Trace,
                      QStringLiteral("Séquence, étape %1 : %2").arg(pc + 1).arg(t), true, false});
    };
    switch (phase) {
    case Phase::Etape:
      ++passages[std::size_t(pc)];
      if (e.sorte == SorteEtape::Envoi) {
        trace(TexteEtape(e));
        actions.append({ActionSequence::Sorte::Envoi, e.texte, e.avecTrailers, false});
        // The send is counted as a success below, before its outcome is known; this index lets
        // EnvoiRefuse take it back.
        envoiEnCours = pc;
        reference = us;
        Reussit(Ligne(pc));
        ++pc;
        // la fenêtre écrit avant la suite : seule une attente qui suit démarre
        // tout de suite, pour ne manquer aucune réponse rapide
        if (pc < sequence.etapes.size() && sequence.etapes[pc].sorte == SorteEtape::Attente) {
          // The wait starts here without going through Phase::Etape, so its passage has to be
          // counted here. It also keeps reference, and its response time therefore runs from the
          // send.
          ++passages[std::size_t(pc)];
          phase = Phase::AttendReponse;
          echeance = us + std::int64_t(sequence.etapes[pc].dureeMs) * 1000;
          // -1 means that nothing has come yet, which the report tells apart from a reception that
          // does not match.
          tailleDernier = -1;
          dernierRecu.clear();
        }
        // Leaves the batch even if no wait follows, so the caller gets one send at a time.
        return actions;
      } else if (e.sorte == SorteEtape::Attente) {
        phase = Phase::AttendReponse;
        echeance = us + std::int64_t(e.dureeMs) * 1000;
        reference = -1; // pas d'envoi juste avant : le temps part de l'attente
        tailleDernier = -1;
        dernierRecu.clear();
      } else if (e.sorte == SorteEtape::Pause) {
        trace(TexteEtape(e));
        phase = Phase::AttendDuree;
        echeance = us + std::int64_t(e.dureeMs) * 1000;
      } else if (e.sorte == SorteEtape::Repete) {
        trace(TexteEtape(e));
        // Remembers where the repetition starts and how many passages are left, the coming one
        // included.
        boucles.push_back({pc, e.fois});
        ++pc;
      } else {
        Boucle &b = boucles.back();
        // With 3 passages, restants goes 3, 2, 1, 0 and the body runs three times. The jump goes
        // to the step after « Répéter »: going back to that step itself would push a new loop each
        // time.
        if (--b.restants > 0) {
          pc = b.debut + 1;
        } else {
          boucles.pop_back();
          ++pc;
        }
      }
      break;
    case Phase::AttendReponse: {
      // A wait expires when us reaches echeance, equality included.
      if (us < echeance)
        return actions;
      LigneRapport l = Ligne(pc);
      l.attendu = e.texte;
      // The report shows the last reception that did not match, if there was one.
      l.recu = dernierRecu;
      l.tailleRecue = tailleDernier;
      if (tailleDernier < 0)
        l.raison.clear();
      // The step is left before Echoue, which may end the sequence; if it does not, the next turn
      // starts on the following step.
      phase = Phase::Etape;
      ++pc;
      Echoue(l, actions);
      break;
    }
    case Phase::AttendDuree:
      if (us < echeance)
        return actions;
      // A pause counts as a successful step, but once it is over and not when it begins.
      Reussit(Ligne(pc));
      phase = Phase::Etape;
      ++pc;
      break;
    }
  }
  return actions;
}

QList<ActionSequence> DeroulementSequence::Tic(std::int64_t us) { return Avance(us); }

QList<ActionSequence> DeroulementSequence::Recoit(const QByteArray &recu, std::int64_t us) {
  // Receptions outside a wait, or while the sequence is paused, are dropped and not kept for a
  // later wait.
  if (etat != EtatSequence::EnCours || phase != Phase::AttendReponse)
    return {};
  // A reception that does not match neither ends the wait nor extends it. It replaces the previous
  // one, shortened, with its real size kept beside it.
  if (!motifs[pc].Correspond(recu)) {
    dernierRecu = recu.left(OctetsRetenus);
    tailleDernier = recu.size();
    return {};
  }
  LigneRapport l = Ligne(pc);
  // l'envoi juste avant donne le départ ; sinon, le début de l'attente
  const std::int64_t depart =
      reference >= 0 ? reference : echeance - std::int64_t(sequence.etapes[pc].dureeMs) * 1000;
  // Without a send just before, a 2000 ms wait due at 3000000 started at 1000000; a match at
  // 1250000 gives 250000 µs. A negative result is brought back to 0, as a negative time would mean
  // no measurement.
  l.tempsUs = std::max<std::int64_t>(0, us - depart);
  l.attendu = sequence.etapes[pc].texte;
  l.recu = recu.left(OctetsRetenus);
  l.tailleRecue = recu.size();
  QList<ActionSequence> actions{
      {ActionSequence::Sorte::Trace,
       QStringLiteral("Séquence, étape %1 : réponse en %2").arg(pc + 1).arg(Duree(l.tempsUs)), true,
       false}};
  Reussit(l);
  reference = -1;
  phase = Phase::Etape;
  ++pc;
  // The next steps follow at once, without waiting for a Tic, and their actions come after the
  // trace of this response.
  actions.append(Avance(us));
  return actions;
}

QList<ActionSequence> DeroulementSequence::EnvoiRefuse(const QString &raison, std::int64_t us) {
  QList<ActionSequence> actions;
  if (etat != EtatSequence::EnCours || envoiEnCours < 0)
    return actions;
  const int etape = envoiEnCours;
  // Forgotten at once, so that a second refusal of the same send is ignored.
  envoiEnCours = -1;
  // l'envoi était compté réussi : il passe aux échecs
  --rapport.reussies;
  --rang;
  // Searched from the end because a step inside a repetition can have one line per passage.
  for (qsizetype i = rapport.lignes.size() - 1; i >= 0; --i)
    if (rapport.lignes[i].etape == etape + 1 && rapport.lignes[i].sorte == SorteEtape::Envoi) {
      rapport.lignes.removeAt(i);
      break;
    }
  LigneRapport l = Ligne(etape);
  // The reason must not be empty: Manque recognises a refused send by it.
  l.raison = raison.isEmpty() ? QStringLiteral("liaison fermée") : raison;
  Echoue(l, actions);
  // Echoue may have ended the sequence, in which case nothing more may run.
  if (etat == EtatSequence::EnCours)
    actions.append(Avance(us));
  return actions;
}

void DeroulementSequence::Pause(std::int64_t us) {
  if (etat != EtatSequence::EnCours)
    return;
  etat = EtatSequence::EnPause;
  // Keeps the time left rather than the due time, which would go on running out during the pause.
  // Outside a wait echeance may be long past, hence the floor at 0, and Reprend does not use the
  // value then.
  restant = std::max<std::int64_t>(0, echeance - us);
}

QList<ActionSequence> DeroulementSequence::Reprend(std::int64_t us) {
  if (etat != EtatSequence::EnPause)
    return {};
  etat = EtatSequence::EnCours;
  if (phase != Phase::Etape) {
    // le départ d'un temps de réponse glisse avec l'attente
    const std::int64_t decalage = us + restant - echeance;
    echeance = us + restant;
    if (reference >= 0)
      reference += decalage;
  }
  return Avance(us);
}

QList<ActionSequence> DeroulementSequence::Arrete(std::int64_t) {
  QList<ActionSequence> actions;
  if (etat != EtatSequence::EnCours && etat != EtatSequence::EnPause)
    return actions;
  // Set before Termine so that the summary says the user stopped it.
  rapport.interrompue = true;
  Termine(actions);
  return actions;
}

// -1 when no Tic is needed, paused included; 0 when a step can be handled right away; otherwise
// the time at which the current wait ends.
std::int64_t DeroulementSequence::ProchaineEcheance() const {
  if (etat != EtatSequence::EnCours)
    return -1;
  return phase == Phase::Etape ? 0 : echeance;
}

// --- Fichier -----------------------------------------------------------------

bool ValideSequenceJson(const QJsonObject &o, const QString &contexte, Sequence &sortie,
                        QString &erreur) {
  const QString prefixe = contexte.isEmpty() ? QString() : contexte + QLatin1Char('.');
  auto refuse = [&](const QString &champ, const QString &pourquoi) {
    erreur = QStringLiteral("valeur refusée pour « %1%2 » : %3").arg(prefixe, champ, pourquoi);
    return false;
  };
  // Built apart and copied to sortie at the very end: a refusal leaves the caller's sequence as it
  // was.
  Sequence s;
  QString pourquoi;
  const std::optional<bool> suite =
      BooleenJson(o.value(QLatin1String("continueSurEchec")), false, pourquoi);
  if (!suite)
    return refuse(QStringLiteral("continueSurEchec"), pourquoi);
  s.continueSurEchec = *suite;
  const QJsonValue v = o.value(QLatin1String("etapes"));
  if (!v.isArray())
    return refuse(QStringLiteral("etapes"), QStringLiteral("attendu une liste d'étapes"));
  const QJsonArray tableau = v.toArray();
  if (tableau.size() > MaxEtapes)
    return refuse(QStringLiteral("etapes"),
                  QStringLiteral("%1 étapes, au plus %2").arg(tableau.size()).arg(MaxEtapes));
  for (qsizetype i = 0; i < tableau.size(); ++i) {
    const QString ici = QStringLiteral("etapes[%1]").arg(i);
    if (!tableau[i].isObject())
      return refuse(ici, QStringLiteral("attendu un objet"));
    const QJsonObject eo = tableau[i].toObject();
    EtapeSequence e;
    // A missing or non-text value gives an empty string, which matches none of the names and is
    // refused below.
    const QString sorte = eo.value(QLatin1String("sorte")).toString();
    const SorteEtape sortes[] = {SorteEtape::Envoi, SorteEtape::Attente, SorteEtape::Pause,
                                 SorteEtape::Repete, SorteEtape::FinRepete};
    bool connue = false;
    // The names come from NomSorte, as when writing. A new kind of step has to be added both there
    // and to this list.
    for (SorteEtape k : sortes)
      if (sorte == QLatin1String(NomSorte(k))) {
        e.sorte = k;
        connue = true;
      }
    if (!connue)
      return refuse(ici + QStringLiteral(".sorte"),
                    QStringLiteral("attendu envoi, attente, pause, repete ou fin"));
    const QJsonValue texte = eo.value(QLatin1String("texte"));
    if (e.sorte == SorteEtape::Envoi || e.sorte == SorteEtape::Attente) {
      if (!texte.isString())
        return refuse(ici + QStringLiteral(".texte"), QStringLiteral("attendu un texte"));
      e.texte = texte.toString();
    }
    const std::optional<bool> t = BooleenJson(eo.value(QLatin1String("trailers")), true, pourquoi);
    if (!t)
      return refuse(ici + QStringLiteral(".trailers"), pourquoi);
    e.avecTrailers = *t;
    const int max = e.sorte == SorteEtape::Pause ? PauseMaxMs : AttenteMaxMs;
    // Steps without a duration get 0, and a « duree » field on them is not looked at; « fois » is
    // handled the same way below, with 1.
    const bool avecDuree = e.sorte == SorteEtape::Attente || e.sorte == SorteEtape::Pause;
    const std::optional<int> d =
        avecDuree ? EntierJson(eo.value(QLatin1String("duree")), 1, max, 1000, pourquoi) : 0;
    if (!d)
      return refuse(ici + QStringLiteral(".duree"), pourquoi);
    e.dureeMs = *d;
    const std::optional<int> f =
        e.sorte == SorteEtape::Repete
            ? EntierJson(eo.value(QLatin1String("fois")), 1, MaxFois, 1, pourquoi)
            : 1;
    if (!f)
      return refuse(ici + QStringLiteral(".fois"), pourquoi);
    e.fois = *f;
    s.etapes.append(e);
  }
  // The ranges are checked above; this pass adds the patterns, the frame texts and the pairing of
  // repetitions. Its messages number the steps from 1, unlike « etapes[0] ».
  if (!SequenceValide(s, &pourquoi))
    return refuse(QStringLiteral("etapes"), pourquoi);
  sortie = s;
  return true;
}

QJsonObject SequenceVersJson(const Sequence &s) {
  QJsonArray etapes;
  for (const EtapeSequence &e : s.etapes) {
    QJsonObject o{{QStringLiteral("sorte"), QLatin1String(NomSorte(e.sorte))}};
    // Writes just the fields the kind of step uses, so values left over in the others do not reach
    // the file.
    switch (e.sorte) {
    case SorteEtape::Envoi:
      o.insert(QStringLiteral("texte"), e.texte);
      o.insert(QStringLiteral("trailers"), e.avecTrailers);
      break;
    case SorteEtape::Attente:
      o.insert(QStringLiteral("texte"), e.texte);
      o.insert(QStringLiteral("duree"), e.dureeMs);
      break;
    case SorteEtape::Pause:
      o.insert(QStringLiteral("duree"), e.dureeMs);
      break;
    case SorteEtape::Repete:
      o.insert(QStringLiteral("fois"), e.fois);
      break;
    case SorteEtape::FinRepete:
      break;
    }
    etapes.append(o);
  }
  return QJsonObject{{QStringLiteral("continueSurEchec"), s.continueSurEchec},
                     {QStringLiteral("etapes"), etapes}};
}

bool DecodeFichierSequence(const QByteArray &octets, Sequence &sortie, QString &erreur) {
  QJsonObject racine;
  // The sequence's fields sit at the root beside « type » and « version », hence the empty
  // context: messages name the fields without a prefix.
  return OuvreDocumentJson(octets, TypeFichier, DescriptionFichier, VersionFichierSequence, racine,
                           erreur) &&
         ValideSequenceJson(racine, QString(), sortie, erreur);
}

QByteArray EncodeFichierSequence(const Sequence &s) {
  QJsonObject racine = SequenceVersJson(s);
  racine.insert(QStringLiteral("type"), TypeFichier);
  racine.insert(QStringLiteral("version"), VersionFichierSequence);
  return QJsonDocument(racine).toJson(QJsonDocument::Indented);
}

bool LitFichierSequence(const QString &chemin, Sequence &sortie, QString &erreur) {
  QByteArray octets;
  // Decoding runs only if the file was read, and a failure in either leaves sortie unchanged.
  return LitFichierBorne(chemin, TailleMaxFichier, octets, erreur) &&
         DecodeFichierSequence(octets, sortie, erreur);
}

bool EcritFichierSequence(const QString &chemin, const Sequence &s, QString &erreur) {
  return EcritFichierSur(chemin, EncodeFichierSequence(s), erreur);
}
