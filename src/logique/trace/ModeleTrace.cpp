#include "ModeleTrace.h"

#include <algorithm>
#include <climits>
#include <cstring>

// --- Modèle --------------------------------------------------------------------

size_t qHash(const TextesTrace &t, size_t graine) {
  QtPrivate::QHashCombine c;
  graine = c(graine, t.entete);
  for (const QList<MorceauTrace> *l : {&t.suite, &t.fin})
    for (const MorceauTrace &m : *l) {
      graine = c(graine, m.texte);
      graine = c(graine, m.couleur);
    }
  return c(graine, t.fin.size());
}

EntreeTrace LigneTrace::Rendu() const {
  EntreeTrace e;
  if (Drapeaux & TexteAPlat) {
    // Copié : rien ne dit que le bloc le garde aligné pour des QChar.
    e.entete.resize(NOctets / 2);
    std::memcpy(e.entete.data(), Octets, std::size_t(NOctets / 2) * 2);
    e.couleurEntete = CouleurEntete;
    return e;
  }
  if (Drapeaux & EnteteCompte)
    e.entete = QString::number(NOctets) + QLatin1Char(':');
  else
    e.entete = Textes->entete;
  e.couleurEntete = CouleurEntete;
  e.suite = Textes->suite;
  e.fin = Textes->fin;
  e.octets = QByteArray::fromRawData(Octets, NOctets);
  e.hexa = Drapeaux & Hexa;
  e.chaine = Drapeaux & Chaine;
  e.heure = Drapeaux & Heure ? Quand : -1;
  e.delaiNs = DelaiNs;
  return e;
}

// Chaque bloc du tas qui porte un texte ou une liste, en-têtes compris ; le
// nœud et sa place dans la table.
qint64 ModeleTrace::PoidsDe(const TextesTrace &t) {
  qint64 p = qint64(sizeof(Noeud)) + 2 * BlocTas + 2 * qint64(sizeof(TextesTrace));
  if (!t.entete.isEmpty())
    p += BlocTas + 2 * t.entete.size();
  for (const QList<MorceauTrace> *l : {&t.suite, &t.fin}) {
    if (!l->isEmpty())
      p += BlocTas + l->size() * qint64(sizeof(MorceauTrace));
    for (const MorceauTrace &m : *l)
      p += BlocTas + 2 * m.texte.size();
  }
  return p;
}

namespace {
// "16:" pour 16 octets : l'en-tête par défaut se refait du compte.
bool EnteteDuCompte(const QString &entete, qsizetype n) {
  const qsizetype k = entete.size();
  if (k < 2 || k > 12 || entete[k - 1] != QLatin1Char(':') || (entete[0] == u'0' && k > 2))
    return false;
  qsizetype v = 0;
  for (qsizetype i = 0; i + 1 < k; ++i) {
    const char16_t c = entete[i].unicode();
    if (c < u'0' || c > u'9')
      return false;
    v = v * 10 + (c - u'0');
  }
  return v == n;
}
} // namespace

const TextesTrace *ModeleTrace::Prend(TextesTrace &&t) {
  // Les entrées qui se suivent ont presque toujours les textes d'une des
  // dernières : une comparaison coûte moins que le hachage.
  for (Noeud *n : recents)
    if (n && static_cast<const TextesTrace &>(*n) == t) {
      ++n->parts;
      return n;
    }
  auto i = textes.find(t);
  if (i == textes.end()) {
    auto n = std::make_shared<Noeud>();
    n->poids = PoidsDe(t);
    static_cast<TextesTrace &>(*n) = t;
    poids += n->poids;
    i = textes.insert(std::move(t), std::move(n));
  }
  Noeud *n = i.value().get();
  ++n->parts;
  recents[prochainRecent++ % std::size(recents)] = n;
  return n;
}

// Une copie serrée : dans le bloc courant des petites, ou dans un bloc à
// elle pour une grande.
const char *ModeleTrace::Copie(std::int64_t numero, QByteArrayView o) {
  const qsizetype n = o.size();
  if (n == 0)
    return nullptr;
  const bool petite = n <= MaxPetite;
  std::deque<BlocOctets> &blocs = petite ? petits : grands;
  if (!petite || blocs.empty() || blocs.back().taille - blocs.back().pris < n) {
    BlocOctets b;
    b.taille = petite ? BlocPetits : n;
    b.octets = std::shared_ptr<char[]>(new char[std::size_t(b.taille)]);
    if (petite)
      std::fill(std::begin(textesRecents), std::end(textesRecents), nullptr);
    poids += b.taille + 2 * BlocTas;
    blocs.push_back(std::move(b));
  }
  BlocOctets &b = blocs.back();
  char *ou = b.octets.get() + b.pris;
  std::memcpy(ou, o.constData(), std::size_t(n));
  b.pris += n;
  b.dernier = numero;
  return ou;
}

// Une interrogation redit souvent la même ligne : reprise telle quelle si
// elle est déjà dans le dernier bloc des petites (qui reste alors jusqu'à
// cette entrée-ci ; plus loin, un bloc ancien retiendrait tous les suivants).
// Les places retenues sont toutes dans ce dernier bloc : un bloc neuf les
// oublie.
const char *ModeleTrace::TexteAPlat(std::int64_t numero, QByteArrayView t) {
  if (!petits.empty()) {
    BlocOctets &b = petits.back();
    const char *fin = b.octets.get() + b.pris;
    for (const char *r : textesRecents)
      if (r && r + t.size() <= fin && std::memcmp(r, t.data(), std::size_t(t.size())) == 0) {
        b.dernier = numero;
        return r;
      }
  }
  const char *ou = Copie(numero, t);
  if (t.size() <= MaxPetite)
    textesRecents[prochainTexte++ % std::size(textesRecents)] = ou;
  return ou;
}

void ModeleTrace::LibereBlocs(std::deque<BlocOctets> &blocs) {
  while (!blocs.empty() && blocs.front().dernier < premier) {
    poids -= blocs.front().taille + 2 * BlocTas;
    blocs.pop_front();
  }
}

void ModeleTrace::Pose(LigneTrace &l, const EntreeTrace &e) {
  // La ligne du décodage : son seul texte, à plat dans les blocs.
  if (l.Sorte == SorteLigne::Sens && e.octets.isEmpty() && e.suite.isEmpty() && e.fin.isEmpty() &&
      e.heure < 0 && e.delaiNs < 0 && e.entete.size() <= MaxTexteAPlat) {
    static const TextesTrace aucun;
    l.Drapeaux = LigneTrace::TexteAPlat;
    l.NOctets = std::int32_t(2 * e.entete.size());
    l.Octets = TexteAPlat(
        l.Numero, QByteArrayView(reinterpret_cast<const char *>(e.entete.constData()), l.NOctets));
    l.DelaiNs = -1;
    l.CouleurEntete = e.couleurEntete;
    l.Textes = &aucun;
    l.Largeur = int(e.entete.size());
    poids += SurcoutEntree;
    ++largeurs[l.Largeur];
    return;
  }
  l.NOctets = std::int32_t(std::min<qsizetype>(e.octets.size(), INT32_MAX));
  l.Octets = Copie(l.Numero, e.octets.size() > l.NOctets ? e.octets.left(l.NOctets) : e.octets);
  l.DelaiNs = e.delaiNs;
  l.CouleurEntete = e.couleurEntete;
  l.Drapeaux = (e.hexa ? LigneTrace::Hexa : 0) | (e.chaine ? LigneTrace::Chaine : 0);
  if (e.heure >= 0) {
    l.Drapeaux |= LigneTrace::Heure;
    l.Quand = e.heure;
  }
  TextesTrace t{e.entete, e.suite, e.fin};
  if (!e.octets.isEmpty() && EnteteDuCompte(e.entete, e.octets.size())) {
    l.Drapeaux |= LigneTrace::EnteteCompte;
    t.entete.clear();
  }
  l.Textes = Prend(std::move(t));
  l.Largeur = LargeurEntree(e);
  poids += SurcoutEntree;
  qsizetype &n = largeurs[l.Largeur];
  ++n;
}

// Les octets restent dans leur bloc jusqu'à ce qu'il tombe.
void ModeleTrace::Lache(const LigneTrace &l) {
  poids -= SurcoutEntree;
  Noeud *t = l.Drapeaux & LigneTrace::TexteAPlat ? nullptr : NoeudDe(l.Textes);
  if (t && --t->parts == 0) {
    poids -= t->poids;
    for (Noeud *&n : recents)
      if (n == t)
        n = nullptr;
    textes.erase(textes.find(*l.Textes));
  }
  auto w = largeurs.find(l.Largeur);
  if (w != largeurs.end() && --w->second == 0)
    largeurs.erase(w);
}

std::int64_t ModeleTrace::Ajoute(SorteLigne sorte, const EntreeTrace &e, std::int64_t quand) {
  LigneTrace l;
  l.Numero = Prochain();
  l.Quand = quand;
  l.Sorte = sorte;
  Pose(l, e);
  lignes.push_back(l);
  Borne();
  return lignes.back().Numero;
}

void ModeleTrace::RemplaceDerniere(const EntreeTrace &e) {
  if (lignes.empty())
    return;
  Lache(lignes.back());
  Pose(lignes.back(), e);
  Borne();
}

void ModeleTrace::Retire() {
  Lache(lignes.front());
  lignes.pop_front();
  ++premier;
  ++tombees;
  LibereBlocs(petits);
  LibereBlocs(grands);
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
  textes.clear();
  std::fill(std::begin(recents), std::end(recents), nullptr);
  std::fill(std::begin(textesRecents), std::end(textesRecents), nullptr);
  petits.clear();
  grands.clear();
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

// Les lignes à plat, et de quoi garder leurs textes et leurs octets : le
// bloc courant continue de se remplir après la copie, mais seulement
// au-delà de ce que la copie lit.
InstantaneTrace ModeleTrace::Instantane() const {
  InstantaneTrace r;
  r.lignes.assign(lignes.begin(), lignes.end());
  r.gardes.reserve(std::size_t(textes.size()) + petits.size() + grands.size());
  for (auto i = textes.cbegin(); i != textes.cend(); ++i)
    r.gardes.push_back(i.value());
  for (const std::deque<BlocOctets> *b : {&petits, &grands})
    for (const BlocOctets &x : *b)
      r.gardes.push_back(x.octets);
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
    if (!(l.Drapeaux & LigneTrace::Hexa))
      return r;
    const QByteArrayView o = l.OctetsVus();
    const int n = int(m.octets.size());
    const int debut = DebutHexa(l.Rendu());
    for (qsizetype i = o.indexOf(m.octets); i >= 0; i = o.indexOf(m.octets, i + 1))
      r.append({l.Numero, debut + 3 * int(i), 3 * n});
    return r;
  }
  const QString texte = TexteEntree(l.Rendu());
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
    AjouteHtml(sortie, l.Rendu());
  } else {
    sortie += TexteEntree(l.Rendu());
    sortie += QLatin1Char('\n');
  }
}
