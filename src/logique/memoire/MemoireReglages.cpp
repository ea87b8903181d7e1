#include "MemoireReglages.h"

#include "Historique.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringDecoder>

namespace {
QString CheminStandard() {
  // Même chemin que QSettings(IniFormat, UserScope, "Marvesto", "Marvesto").
  QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Marvesto"),
              QStringLiteral("Marvesto"));
  return s.fileName();
}

const QString CleFormat = QStringLiteral("Marvesto/Format");

QString Groupe(SorteFenetre sorte) { return NomSorte(sorte) + QLatin1Char('/'); }
} // namespace

QStringList PortsRecentsEnTete(const QStringList &trouves, const QStringList &recents) {
  QStringList r;
  for (const QString &p : recents)
    if (trouves.contains(p) && !r.contains(p))
      r.append(p);
  for (const QString &p : trouves)
    if (!r.contains(p))
      r.append(p);
  return r;
}

MemoireReglages::MemoireReglages() { Ouvre(CheminStandard()); }

MemoireReglages::MemoireReglages(const QString &fichierIni) { Ouvre(fichierIni); }

MemoireReglages::~MemoireReglages() = default;

QString MemoireReglages::Fichier() const { return settings->fileName(); }

void MemoireReglages::Avertit(const QString &message) const {
  // Une ligne par exécution suffit : le reste découle de la même cause.
  if (averti)
    return;
  averti = true;
  qWarning("Marvesto : réglages retenus : %s", qUtf8Printable(message));
}

namespace {
// Des octets qu'aucun fichier INI n'a : un caractère de commande brut (ce que
// QSettings écrit, il l'échappe) ou de l'UTF-8 invalide.
bool TexteIni(const QByteArray &octets) {
  for (const char c : octets) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7f)
      return false;
  }
  QStringDecoder utf8(QStringDecoder::Utf8);
  [[maybe_unused]] const QString texte = utf8.decode(octets);
  return !utf8.hasError();
}
} // namespace

bool MemoireReglages::MetDeCote(const QString &fichier, const QString &quoi) {
  // Un nom libre : un fichier déjà mis de côté n'est jamais écrasé.
  QString cote = fichier + QStringLiteral(".refuse");
  for (int n = 2; QFileInfo::exists(cote) && n <= 1000; ++n)
    cote = fichier + QStringLiteral(".refuse-%1").arg(n);
  if (!QFileInfo::exists(cote) && QFile::rename(fichier, cote)) {
    Avertit(QStringLiteral("« %1 » %2, mis de côté en « %3 » ; valeurs par défaut")
                .arg(fichier, quoi, cote));
    return true;
  }
  Avertit(QStringLiteral("« %1 » %2 ; valeurs par défaut, rien ne sera retenu").arg(fichier, quoi));
  // Rien ne doit lire ni réécrire ce fichier : un magasin vide, en mémoire.
  settings = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
  return false;
}

void MemoireReglages::Ouvre(const QString &fichier) {
  const QFileInfo info(fichier);
  if (info.exists() && (!info.isFile() || info.size() > TailleMaxIni)) {
    // QSettings lirait tout : on met le fichier de côté sans le détruire.
    if (!MetDeCote(fichier, QStringLiteral("n'est pas un fichier de réglages")))
      return;
  } else if (info.exists()) {
    // Des octets qui ne sont pas du texte : QSettings en ferait des clés et
    // les réécrirait à chaque fois. Un texte, même abîmé, garde ses clés
    // valables, prises une à une.
    QFile f(fichier);
    if (f.open(QIODevice::ReadOnly) && !TexteIni(f.read(TailleMaxIni + 1))) {
      f.close();
      if (!MetDeCote(fichier, QStringLiteral("est abîmé (pas du texte)")))
        return;
    }
  }
  settings = std::make_unique<QSettings>(fichier, QSettings::IniFormat);
  switch (settings->status()) {
  case QSettings::NoError:
    break;
  case QSettings::AccessError:
    Avertit(QStringLiteral("« %1 » ne se lit pas ; valeurs par défaut").arg(fichier));
    break;
  case QSettings::FormatError:
    // Son contenu ne doit pas revenir au disque : de côté lui aussi.
    settings.reset();
    if (!MetDeCote(fichier, QStringLiteral("est abîmé")))
      return;
    settings = std::make_unique<QSettings>(fichier, QSettings::IniFormat);
    break;
  }
  // L'analyse INI prend presque tout : un fichier non vide sans la marque
  // écrite à chaque fois est abîmé (tronqué, écrasé) ; ses clés valables
  // restent prises une à une.
  if (QFileInfo(fichier).size() > 0 && settings->value(CleFormat).toString() != QLatin1String("1"))
    Avertit(QStringLiteral("« %1 » est abîmé ; valeurs par défaut").arg(fichier));
  settings->setValue(CleFormat, 1);
}

QVariantMap MemoireReglages::Reglages(SorteFenetre sorte) const {
  QVariantMap m;
  for (const DefReglage &d : TableReglages(sorte)) {
    const QString cle = QLatin1String(d.cle);
    const QVariant v = settings->value(Groupe(sorte) + cle);
    if (!v.isValid())
      continue;
    const std::optional<QVariant> r = ValideReglage(d, v, true);
    if (r)
      m.insert(cle, *r);
    else
      Avertit(
          QStringLiteral("valeur refusée pour « %1%2 », prise par défaut").arg(Groupe(sorte), cle));
  }
  return m;
}

void MemoireReglages::RetientReglages(SorteFenetre sorte, const QVariantMap &reglages) {
  for (const DefReglage &d : TableReglages(sorte)) {
    const QString cle = QLatin1String(d.cle);
    const auto it = reglages.constFind(cle);
    if (it == reglages.constEnd())
      continue;
    if (const std::optional<QVariant> r = ValideReglage(d, *it, true))
      settings->setValue(Groupe(sorte) + cle, *r);
  }
}

QStringList MemoireReglages::Lus(const QString &cle) const {
  const QVariant v = settings->value(cle);
  // Une liste d'un seul élément se relit en simple texte.
  if (v.typeId() == QMetaType::QStringList)
    return v.toStringList();
  if (v.typeId() == QMetaType::QString)
    return QStringList{v.toString()};
  if (v.isValid())
    Avertit(QStringLiteral("valeur refusée pour « %1 »").arg(cle));
  return {};
}

QStringList MemoireReglages::ListeBornee(const QString &cle, int max) const {
  QStringList r;
  for (const QString &t : Lus(cle)) {
    if (r.size() >= max)
      break;
    if (!t.isEmpty() && t.size() <= LongCheminRecent && TexteSansCommande(t) && !r.contains(t))
      r.append(t);
  }
  return r;
}

void MemoireReglages::RetientEnTete(const QString &cle, const QString &valeur, int max) {
  if (valeur.isEmpty() || valeur.size() > LongCheminRecent || !TexteSansCommande(valeur))
    return;
  QStringList l = ListeBornee(cle, max);
  l.removeAll(valeur);
  l.prepend(valeur);
  while (l.size() > max)
    l.removeLast();
  settings->setValue(cle, l);
}

QStringList MemoireReglages::PortsRecents() const {
  return ListeBornee(QStringLiteral("serie/PortsRecents"), MaxPortsRecents);
}

void MemoireReglages::RetientPort(const QString &port) {
  RetientEnTete(QStringLiteral("serie/PortsRecents"), port, MaxPortsRecents);
}

QStringList MemoireReglages::SessionsRecentes() const {
  return ListeBornee(QStringLiteral("sessions/Recentes"), MaxSessionsRecentes);
}

void MemoireReglages::RetientSession(const QString &chemin) {
  RetientEnTete(QStringLiteral("sessions/Recentes"), chemin, MaxSessionsRecentes);
}

PlaceCadre MemoireReglages::Cadre() const {
  PlaceCadre p;
  const QVariant g = settings->value(QStringLiteral("cadre/Geometrie"));
  // Un texte quelconque à la place du rectangle ne donne rien.
  if (g.typeId() == QMetaType::QRect && PlaceCadreValide(g.toRect())) {
    p.geometrie = g.toRect();
    p.agrandi =
        settings->value(QStringLiteral("cadre/Agrandi")).toString() == QLatin1String("true");
  }
  return p;
}

void MemoireReglages::RetientCadre(const PlaceCadre &place) {
  if (!PlaceCadreValide(place.geometrie))
    return;
  settings->setValue(QStringLiteral("cadre/Geometrie"), place.geometrie);
  settings->setValue(QStringLiteral("cadre/Agrandi"), place.agrandi);
}

bool MemoireReglages::DemandeSessionEnQuittant() const {
  return settings->value(QStringLiteral("cadre/DemandeSessionEnQuittant")).toString() !=
         QLatin1String("false");
}

void MemoireReglages::RetientDemandeSessionEnQuittant(bool demander) {
  settings->setValue(QStringLiteral("cadre/DemandeSessionEnQuittant"), demander);
}

QList<RegleReponse> MemoireReglages::Regles(SorteFenetre sorte) const {
  const QString cle = Groupe(sorte) + QStringLiteral("ReponsesAutomatiques");
  const QVariant v = settings->value(cle);
  if (!v.isValid())
    return {};
  QJsonParseError e{};
  const QJsonDocument d = QJsonDocument::fromJson(v.toString().toUtf8(), &e);
  QList<RegleReponse> regles;
  QString erreur;
  if (v.typeId() != QMetaType::QString || e.error != QJsonParseError::NoError || !d.isArray() ||
      !ValideReglesJson(d.array(), cle, regles, erreur)) {
    Avertit(erreur.isEmpty() ? QStringLiteral("valeur refusée pour « %1 »").arg(cle) : erreur);
    return {};
  }
  return regles;
}

void MemoireReglages::RetientRegles(SorteFenetre sorte, const QList<RegleReponse> &regles) {
  settings->setValue(
      Groupe(sorte) + QStringLiteral("ReponsesAutomatiques"),
      QString::fromUtf8(QJsonDocument(ReglesVersJson(regles)).toJson(QJsonDocument::Compact)));
}

QStringList MemoireReglages::Historique(SorteFenetre sorte) const {
  HistoriqueEnvois h;
  h.Remplace(Lus(Groupe(sorte) + QStringLiteral("Historique")));
  return h.Textes();
}

void MemoireReglages::RetientHistorique(SorteFenetre sorte, const QStringList &textes) {
  HistoriqueEnvois h;
  h.Remplace(textes);
  settings->setValue(Groupe(sorte) + QStringLiteral("Historique"), h.Textes());
}

namespace {
bool MemesValeurs(const QSettings &a, const QSettings &b) {
  const QStringList cles = a.allKeys();
  if (cles != b.allKeys())
    return false;
  for (const QString &c : cles) {
    const QVariant va = a.value(c), vb = b.value(c);
    // Relu du fichier, un nombre revient en texte.
    if (va != vb && va.toString() != vb.toString())
      return false;
  }
  return true;
}
} // namespace

bool MemoireReglages::Synchronise() {
  settings->sync();
  if (settings->status() == QSettings::NoError)
    return true;
  // Une erreur de format vient de la relecture de l'ancien fichier (une ligne
  // coupée), pas de l'écriture, et QSettings la garde pour toujours : ce qui
  // compte est ce que le disque tient maintenant.
  if (settings->status() == QSettings::FormatError && !settings->fileName().isEmpty()) {
    auto relu = std::make_unique<QSettings>(settings->fileName(), QSettings::IniFormat);
    if (relu->status() == QSettings::NoError && MemesValeurs(*settings, *relu)) {
      settings = std::move(relu);
      return true;
    }
  }
  Avertit(QStringLiteral("« %1 » ne s'écrit pas").arg(settings->fileName()));
  return false;
}

namespace {
MemoireReglages *memoireCourante = nullptr;

struct HistoriquePartage {
  HistoriqueEnvois textes;
  quint64 revision = 0;
};

HistoriquePartage &Partage(SorteFenetre sorte) {
  static HistoriquePartage h[int(SorteFenetre::Udp) + 1];
  return h[int(sorte)];
}
} // namespace

MemoireReglages *MemoireCourante() { return memoireCourante; }

void InstalleMemoire(MemoireReglages *memoire) {
  memoireCourante = memoire;
  for (SorteFenetre s : ToutesLesSortes()) {
    HistoriquePartage &h = Partage(s);
    h.textes.Remplace(memoire ? memoire->Historique(s) : QStringList());
    ++h.revision;
  }
}

const QStringList &HistoriqueSorte(SorteFenetre sorte) { return Partage(sorte).textes.Textes(); }

void AjouteHistorique(SorteFenetre sorte, const QString &texte) {
  HistoriquePartage &h = Partage(sorte);
  // Un envoi répété du même texte ne réécrit rien ; un texte vide ou trop
  // long n'est pas gardé.
  if (texte.isEmpty() || texte.size() > LongTexteHistorique ||
      (!h.textes.Textes().isEmpty() && h.textes.Textes().constFirst() == texte))
    return;
  h.textes.Ajoute(texte);
  ++h.revision;
  if (memoireCourante)
    memoireCourante->RetientHistorique(sorte, h.textes.Textes());
}

quint64 RevisionHistorique(SorteFenetre sorte) { return Partage(sorte).revision; }
