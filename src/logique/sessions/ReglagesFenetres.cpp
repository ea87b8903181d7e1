#include "ReglagesFenetres.h"

#include "COMDRV2.h"

#include <QJsonValue>
#include <QStringList>
#include <climits>
#include <cmath>

QString NomSorte(SorteFenetre sorte) {
  switch (sorte) {
  case SorteFenetre::Serie:
    return QStringLiteral("serie");
  case SorteFenetre::ClientIp:
    return QStringLiteral("client");
  case SorteFenetre::ServeurIp:
    return QStringLiteral("serveur");
  }
  return {};
}

std::optional<SorteFenetre> SorteDepuisNom(const QString &nom) {
  for (SorteFenetre s : ToutesLesSortes())
    if (NomSorte(s) == nom)
      return s;
  return std::nullopt;
}

QList<SorteFenetre> ToutesLesSortes() {
  return {SorteFenetre::Serie, SorteFenetre::ClientIp, SorteFenetre::ServeurIp};
}

namespace {
// Un chemin de lien stable (/dev/serial/by-id/...) dépasse les 39 caractères
// d'un nom de port ; on le borne quand même.
constexpr qint64 LongIdentitePort = 1024;
constexpr qint64 LongCheminJournal = 4096;

DefReglage Booleen(const char *cle, bool defaut) {
  return {cle, TypeReglage::Booleen, 0, 1, {}, defaut};
}
DefReglage Entier(const char *cle, qint64 min, qint64 max, int defaut) {
  return {cle, TypeReglage::Entier, min, max, {}, defaut};
}
DefReglage Choix(const char *cle, QList<int> valeurs, int defaut) {
  return {cle, TypeReglage::Entier, 0, 0, std::move(valeurs), defaut};
}
DefReglage Texte(const char *cle, qint64 longMax) {
  return {cle, TypeReglage::Texte, 0, longMax, {}, QString()};
}

// Capture, affichage et trailers : mêmes bornes dans les deux dialogues.
void AjouteCommuns(QList<DefReglage> &t) {
  t << Booleen("SurCar", false) << Entier("LongAttend", 1, 255, 10) << Booleen("AvecChaine", true)
    << Booleen("AvecHexa", true) << Booleen("AvecDebut", false) << Entier("ValDebut", 0, 255, 2)
    << Booleen("AvecFin", false) << Entier("ValFin", 0, 255, 3) << Booleen("AvecCRLF", false)
    << Booleen("AvecCRC16", false) << Booleen("AvecFFSomme", false) << Booleen("AvecLRC8", false)
    << Booleen("Horodatage", false) << Booleen("TempsReponse", false)
    << Booleen("VerifierReponses", false) << Booleen("Decoder", false) << Booleen("Journal", false)
    << Texte("FichierJournal", LongCheminJournal);
}

QList<DefReglage> TableSerie() {
  QList<DefReglage> t;
  t << Texte("Port", LongNomPort)
    << Texte("IdentitePort", LongIdentitePort)
    // Toute vitesse que la plate-forme accepte (« Autre ») ; le port refuse
    // lui-même celle qu'il ne sait pas faire.
    << Entier("Vitesse", 1, INT_MAX, 9600) << Choix("Longueur", {5, 6, 7, 8}, 8)
    << Choix("Parite", {0, 1, 2, 3, 4}, 0) << Choix("Stop", {0, 1, 2}, 0)
    << Choix("Flux", {0, 1, 2, 3}, 0) << Entier("EntreCaracteres", 0, 60000, 0)
    << Entier("FinLigne", 0, 60000, 0) << Entier("FinTrame", 0, 60000, 0) << Booleen("Rs485", false)
    << Entier("Rs485Avant", 0, 1000, 0) << Entier("Rs485Apres", 0, 1000, 0)
    << Booleen("SansEcho", false)
    // Champs sans bornes dans le dialogue : tout entier de 32 bits.
    << Entier("TimeOut", INT_MIN, INT_MAX, 1000) << Entier("TimeOutCar", INT_MIN, INT_MAX, 0)
    << Entier("CarFin", 0, 255, 13) << Booleen("SiNonVide", true);
  AjouteCommuns(t);
  return t;
}

QList<DefReglage> TableClient() {
  QList<DefReglage> t;
  // Adresse privée par défaut du dialogue, jamais jointe par les essais.
  t << Entier("IP1", 0, 255, 192) << Entier("IP2", 0, 255, 168) << Entier("IP3", 0, 255, 1)
    << Entier("IP4", 0, 255, 100) << Entier("Port", 0, 65535, 44818)
    << Booleen("Reconnexion", false);
  AjouteCommuns(t);
  return t;
}

QList<DefReglage> TableServeur() {
  QList<DefReglage> t;
  t << Entier("Port", 0, 65535, 44818);
  AjouteCommuns(t);
  return t;
}

QString Attendu(const DefReglage &def) {
  switch (def.type) {
  case TypeReglage::Booleen:
    return QStringLiteral("attendu vrai ou faux");
  case TypeReglage::Texte:
    return QStringLiteral("attendu un texte d'une ligne d'au plus %1 caractères").arg(def.max);
  case TypeReglage::Entier:
    break;
  }
  if (!def.choix.isEmpty()) {
    QStringList l;
    for (int v : def.choix)
      l << QString::number(v);
    return QStringLiteral("attendu une des valeurs %1").arg(l.join(QStringLiteral(", ")));
  }
  return QStringLiteral("attendu un entier de %1 à %2").arg(def.min).arg(def.max);
}

std::optional<qint64> EntierDe(const QVariant &v, bool depuisTexte) {
  switch (v.typeId()) {
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::UInt:
  case QMetaType::Short:
    return v.toLongLong();
  case QMetaType::Double: {
    // Un JSON ne connaît que des doubles : seuls les entiers exacts passent.
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15)
      return std::nullopt;
    return qint64(d);
  }
  case QMetaType::QString:
    if (depuisTexte) {
      bool ok = false;
      const qint64 n = v.toString().toLongLong(&ok);
      if (ok)
        return n;
    }
    return std::nullopt;
  default:
    return std::nullopt;
  }
}
} // namespace

const QList<DefReglage> &TableReglages(SorteFenetre sorte) {
  static const QList<DefReglage> serie = TableSerie();
  static const QList<DefReglage> client = TableClient();
  static const QList<DefReglage> serveur = TableServeur();
  switch (sorte) {
  case SorteFenetre::Serie:
    return serie;
  case SorteFenetre::ClientIp:
    return client;
  case SorteFenetre::ServeurIp:
    break;
  }
  return serveur;
}

const DefReglage *TrouveReglage(SorteFenetre sorte, const QString &cle) {
  for (const DefReglage &d : TableReglages(sorte))
    if (cle == QLatin1String(d.cle))
      return &d;
  return nullptr;
}

QVariantMap ReglagesParDefaut(SorteFenetre sorte) {
  QVariantMap m;
  for (const DefReglage &d : TableReglages(sorte))
    m.insert(QLatin1String(d.cle), d.defaut);
  return m;
}

bool TexteSansCommande(const QString &texte) {
  for (QChar c : texte)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      return false;
  return true;
}

std::optional<QVariant> ValideReglage(const DefReglage &def, const QVariant &valeur,
                                      bool depuisTexte, QString *erreur) {
  std::optional<QVariant> r;
  switch (def.type) {
  case TypeReglage::Booleen:
    if (valeur.typeId() == QMetaType::Bool)
      r = valeur.toBool();
    else if (depuisTexte && valeur.typeId() == QMetaType::QString) {
      const QString t = valeur.toString();
      if (t == QLatin1String("true") || t == QLatin1String("false"))
        r = t == QLatin1String("true");
    }
    break;
  case TypeReglage::Entier: {
    const std::optional<qint64> n = EntierDe(valeur, depuisTexte);
    if (!n)
      break;
    const bool dedans = def.choix.isEmpty()
                            ? (*n >= def.min && *n <= def.max)
                            : (*n >= INT_MIN && *n <= INT_MAX && def.choix.contains(int(*n)));
    if (dedans)
      r = int(*n);
    break;
  }
  case TypeReglage::Texte:
    if (valeur.typeId() == QMetaType::QString) {
      const QString t = valeur.toString();
      if (t.size() <= def.max && TexteSansCommande(t))
        r = t;
    }
    break;
  }
  if (!r && erreur)
    *erreur = Attendu(def);
  return r;
}

bool ValideReglagesJson(SorteFenetre sorte, const QJsonObject &objet, const QString &contexte,
                        QVariantMap &sortie, QString &erreur) {
  sortie = ReglagesParDefaut(sorte);
  for (const DefReglage &d : TableReglages(sorte)) {
    const QString cle = QLatin1String(d.cle);
    const auto it = objet.constFind(cle);
    if (it == objet.constEnd())
      continue;
    QString pourquoi;
    const std::optional<QVariant> v = ValideReglage(d, it->toVariant(), false, &pourquoi);
    if (!v) {
      erreur = QStringLiteral("valeur refusée pour « %1.%2 » : %3").arg(contexte, cle, pourquoi);
      return false;
    }
    sortie.insert(cle, *v);
  }
  return true;
}

QJsonObject ReglagesVersJson(SorteFenetre sorte, const QVariantMap &reglages) {
  QJsonObject o;
  for (const DefReglage &d : TableReglages(sorte)) {
    const QString cle = QLatin1String(d.cle);
    // Jamais écrire ce que la relecture refuserait.
    const std::optional<QVariant> v = ValideReglage(d, reglages.value(cle, d.defaut), true);
    o.insert(cle, QJsonValue::fromVariant(v ? *v : d.defaut));
  }
  return o;
}
