#include "ModeleTrace.h"

#include <algorithm>

// --- Modèle --------------------------------------------------------------------

// Ce que l'entrée tient vraiment : elle-même dans la file, puis un bloc du
// tas (en-tête de bloc et de tableau compris) par texte, par octets et par
// liste de morceaux.
qint64 ModeleTrace::PoidsDe(const EntreeTrace &e) {
  qint64 p = SurcoutEntree + BlocTas + 2 * e.entete.size();
  if (!e.octets.isEmpty())
    p += BlocTas + e.octets.size();
  if (!e.suite.isEmpty())
    p += BlocTas + e.suite.size() * qint64(sizeof(MorceauTrace));
  for (const MorceauTrace &m : e.suite)
    p += BlocTas + 2 * m.texte.size();
  return p;
}

// Pose le rendu dans la ligne, avec sa propre copie des octets : jamais une
// part d'un tampon partagé. Compte ou décompte la ligne (signe).
void ModeleTrace::Compte(const LigneTrace &l, int signe) {
  poids += signe * PoidsDe(l.Rendu);
  qsizetype &n = largeurs[l.Largeur];
  n += signe;
  if (n == 0)
    largeurs.erase(l.Largeur);
}

void ModeleTrace::Pose(LigneTrace &l, const EntreeTrace &e) {
  l.Rendu = e;
  if (!e.octets.isEmpty())
    l.Rendu.octets = QByteArray(e.octets.constData(), e.octets.size());
  l.Largeur = LargeurEntree(l.Rendu);
  Compte(l, +1);
}

std::int64_t ModeleTrace::Ajoute(SorteLigne sorte, const EntreeTrace &e, std::int64_t quand) {
  LigneTrace l;
  l.Numero = Prochain();
  l.Quand = quand;
  l.Sorte = sorte;
  Pose(l, e);
  lignes.push_back(std::move(l));
  Borne();
  return lignes.back().Numero;
}

void ModeleTrace::RemplaceDerniere(const EntreeTrace &e) {
  if (lignes.empty())
    return;
  Compte(lignes.back(), -1);
  Pose(lignes.back(), e);
  Borne();
}

void ModeleTrace::Retire() {
  Compte(lignes.front(), -1);
  lignes.pop_front();
  ++premier;
  ++tombees;
}

// Budget dépassé, les plus anciennes tombent jusqu'à la cible : une chute pour
// beaucoup d'entrées. La dernière reste, quelle que soit sa taille.
void ModeleTrace::Borne() {
  while (Taille() > maxLignes)
    Retire();
  if (poids > budget)
    while (Taille() > 1 && poids > Cible())
      Retire();
}

void ModeleTrace::Efface() {
  tombees += Taille();
  premier = Prochain();
  lignes.clear();
  largeurs.clear();
  poids = 0;
}

qsizetype ModeleTrace::Place(std::int64_t numero) const {
  return numero >= premier && numero < Prochain() ? qsizetype(numero - premier) : -1;
}

const LigneTrace *ModeleTrace::Ligne(std::int64_t numero) const {
  const qsizetype i = Place(numero);
  return i < 0 ? nullptr : &lignes[std::size_t(i)];
}

void ModeleTrace::FixeBudget(qint64 octets) {
  budget = std::max<qint64>(octets, 1);
  Borne();
}

void ModeleTrace::FixeMaxLignes(qsizetype n) {
  maxLignes = std::max<qsizetype>(n, 1);
  Borne();
}

QList<LigneTrace> ModeleTrace::Instantane() const {
  QList<LigneTrace> r;
  r.reserve(Taille());
  for (const LigneTrace &l : lignes)
    r.append(l);
  return r;
}

// --- Recherche -------------------------------------------------------------------

MotifTrace MotifRecherche(const QString &saisie, bool hexa, bool casse) {
  MotifTrace m;
  m.hexa = hexa;
  m.casse = casse;
  if (!hexa) {
    m.texte = saisie;
    return m;
  }
  QString chiffres = saisie;
  chiffres.remove(QLatin1Char(' '));
  if (chiffres.isEmpty())
    return m;
  m.octets = QByteArray::fromHex(chiffres.toLatin1());
  bool ok = chiffres.size() % 2 == 0;
  for (QChar c : chiffres)
    ok = ok && c.unicode() < 128 && std::isxdigit(c.unicode());
  if (!ok) {
    m.octets.clear();
    m.valide = false;
  }
  return m;
}

QList<Trouvaille> ChercheLigne(const LigneTrace &l, const MotifTrace &m) {
  QList<Trouvaille> r;
  if (m.Vide() || !m.valide)
    return r;
  if (m.hexa) {
    // Les octets tels que la trace les rend : " 0A 0F", espaces compris.
    if (!l.Rendu.hexa)
      return r;
    const QByteArray &o = l.Rendu.octets;
    const int n = int(m.octets.size());
    for (qsizetype i = o.indexOf(m.octets); i >= 0; i = o.indexOf(m.octets, i + 1))
      r.append({l.Numero, DebutHexa(l.Rendu) + 3 * int(i), 3 * n});
    return r;
  }
  const QString texte = TexteEntree(l.Rendu);
  const Qt::CaseSensitivity cs = m.casse ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const int n = int(m.texte.size());
  for (qsizetype i = texte.indexOf(m.texte, 0, cs); i >= 0; i = texte.indexOf(m.texte, i + 1, cs))
    r.append({l.Numero, int(i), n});
  return r;
}

std::optional<Trouvaille> Prochaine(const ModeleTrace &t, const MotifTrace &m, std::int64_t numero,
                                    int colonne, bool arriere) {
  if (t.Vide() || m.Vide() || !m.valide)
    return std::nullopt;
  qsizetype i = std::clamp<qsizetype>(
      t.Place(numero) < 0 ? (numero < t.Premier() ? 0 : t.Taille() - 1) : t.Place(numero), 0,
      t.Taille() - 1);
  // La ligne de départ, les autres, puis la ligne de départ de l'autre côté.
  for (qsizetype k = 0; k <= t.Taille(); ++k) {
    const LigneTrace &l = t.A(i);
    const QList<Trouvaille> h = ChercheLigne(l, m);
    if (arriere) {
      for (qsizetype j = h.size() - 1; j >= 0; --j)
        if (k > 0 || l.Numero != numero || h[j].colonne < colonne)
          return h[j];
      i = i == 0 ? t.Taille() - 1 : i - 1;
    } else {
      for (const Trouvaille &x : h)
        if (k > 0 || l.Numero != numero || x.colonne >= colonne)
          return x;
      i = i + 1 == t.Taille() ? 0 : i + 1;
    }
  }
  return std::nullopt;
}

void BalayageTrace::Commence(const ModeleTrace &t, const MotifTrace &m) {
  motif = m;
  trouvees = 0;
  gardees.clear();
  fini = m.Vide() || !m.valide;
  prochain = t.Prochain() - 1;
}

bool BalayageTrace::Avance(const ModeleTrace &t, qint64 trancheNs) {
  QElapsedTimer chrono;
  chrono.start();
  while (!fini) {
    // Ce qui a déjà parcouru et ce qui est tombé entre deux tranches : fini.
    if (prochain < t.Premier()) {
      fini = true;
      break;
    }
    const QList<Trouvaille> h = ChercheLigne(*t.Ligne(prochain), motif);
    trouvees += int(h.size());
    for (qsizetype j = h.size() - 1; j >= 0 && gardees.size() < MaxGardees; --j)
      gardees.append(h[j]);
    --prochain;
    if (chrono.nsecsElapsed() >= trancheNs)
      break;
  }
  return fini;
}

// --- Enregistrement ------------------------------------------------------------------

QByteArray DebutFichierTrace(bool html) {
  return html ? QByteArray(
                    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Trace</title>"
                    "</head>\n<body><pre style=\"font-family:Courier,monospace;"
                    "font-weight:bold\">\n")
              : QByteArray();
}

QByteArray FinFichierTrace(bool html) {
  return html ? QByteArray("</pre></body></html>\n") : QByteArray();
}

void AjouteLigneFichier(QString &sortie, const LigneTrace &l, bool html) {
  if (html) {
    AjouteHtml(sortie, l.Rendu);
  } else {
    sortie += TexteEntree(l.Rendu);
    sortie += QLatin1Char('\n');
  }
}
