/*
 * Holds the single table that defines the terminal window settings, and what is derived from it:
 * per-window tables, defaults, validation, JSON in both directions and access to struct fields. A
 * value comes in as a QVariant, ValideReglage checks it against its row and normalises it to bool,
 * int or QString, and PoseMembre copies it into the field that the row points to; LitMembre goes
 * the other way. The tables are built once on first use and then only read, so references and
 * pointers to rows stay valid.
 */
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
  case SorteFenetre::Udp:
    return QStringLiteral("udp");
  }
  return {};
}

// Searches by NomSorte, so both directions share one spelling; a kind absent from
// ToutesLesSortes() would not be found here.
std::optional<SorteFenetre> SorteDepuisNom(const QString &nom) {
  for (SorteFenetre s : ToutesLesSortes())
    if (NomSorte(s) == nom)
      return s;
  return std::nullopt;
}

QList<SorteFenetre> ToutesLesSortes() {
  return {SorteFenetre::Serie, SorteFenetre::ClientIp, SorteFenetre::ServeurIp, SorteFenetre::Udp};
}

namespace {
// L'identité tient un lien stable, son chemin et un numéro ; bornée quand même.
constexpr qint64 LongIdentitePort = 1024;
constexpr qint64 LongCheminJournal = 4096;

// Le type, les bornes et la valeur par défaut d'une ligne.
struct Valeur {
  // The meaning of min and max depends on the type: limits for an integer, max alone as a length
  // for a text. A non-empty choix replaces them, which is why Choix() leaves both at 0.
  TypeReglage type;
  qint64 min = 0, max = 0;
  QList<int> choix;
  QVariant defaut;
};
Valeur Booleen(bool defaut) { return {TypeReglage::Booleen, 0, 1, {}, defaut}; }
Valeur Entier(qint64 min, qint64 max, int defaut) {
  return {TypeReglage::Entier, min, max, {}, defaut};
}
Valeur Choix(QList<int> valeurs, int defaut) {
  return {TypeReglage::Entier, 0, 0, std::move(valeurs), defaut};
}
Valeur Texte(qint64 longMax) { return {TypeReglage::Texte, 0, longMax, {}, QString()}; }

DefReglage Ligne(const char *cle, MembreReglage membre, Valeur v, unsigned fenetres,
                 const char *libelle = nullptr, PlaceReglage place = PlaceReglage::Dialogue) {
  return {cle,    v.type,   v.min,   v.max, std::move(v.choix), std::move(v.defaut),
          membre, fenetres, libelle, place};
}

using R = ReglagesTerminal;
using T = Trailers;
using namespace Fenetres;

// LA TABLE DES RÉGLAGES : une ligne par réglage, dans l'ordre des dialogues.
// Elle donne les valeurs d'une fenêtre neuve (ReglagesTerminal), les clés et
// les bornes des sessions et des réglages retenus, et les cases à cocher des
// dialogues (GroupesReglages). Une option de plus pour toutes les fenêtres
// terminal : un champ de ReglagesTerminal, une ligne ici, par exemple
//   Ligne("MonOption", &R::MonOption, Booleen(false), Toutes, "Mon option",
//         PlaceReglage::Trace),
// et son effet dans le cœur (TraceTerminal::Emet ou le chemin d'émission).
// La case paraît dans le groupe « Trace » des deux dialogues, la valeur passe
// par les sessions et les réglages retenus, bornes comprises.
QList<DefReglage> Table() {
  // The key « Port » has two rows, a text for serial windows and an integer for the IP ones, so a
  // key means something only together with a window kind. Rows with {} as member have no struct
  // field: their value lives only in the settings map, and LitMembre and PoseMembre pass over
  // them.
  return {
      // Voie série.
      Ligne("Port", {}, Texte(LongNomPort), Serie),
      Ligne("IdentitePort", {}, Texte(LongIdentitePort), Serie),
      // Toute vitesse que la plate-forme accepte (« Autre ») : le port refuse
      // lui-même celle qu'il ne sait pas faire.
      Ligne("Vitesse", &TVoie::Vitesse, Entier(1, INT_MAX, 9600), Serie),
      Ligne("Longueur", &TVoie::Longueur, Choix({5, 6, 7, 8}, 8), Serie),
      Ligne("Parite", &TVoie::Parite, Choix({0, 1, 2, 3, 4}, 0), Serie),
      Ligne("Stop", &TVoie::Stop, Choix({0, 1, 2}, 0), Serie),
      Ligne("Flux", &TVoie::Flux, Choix({0, 1, 2, 3}, 0), Serie),
      // Cadence d'émission et RS-485, en ms.
      Ligne("EntreCaracteres", &TVoie::EntreCaracteres, Entier(0, 60000, 0), Serie),
      Ligne("FinLigne", &TVoie::FinLigne, Entier(0, 60000, 0), Serie),
      Ligne("FinTrame", &TVoie::FinTrame, Entier(0, 60000, 0), Serie),
      Ligne("Rs485", &TVoie::Rs485, Booleen(false), Serie),
      Ligne("Rs485Avant", &TVoie::Rs485Avant, Entier(0, 1000, 0), Serie),
      Ligne("Rs485Apres", &TVoie::Rs485Apres, Entier(0, 1000, 0), Serie),
      Ligne("SansEcho", &TVoie::SansEcho, Booleen(false), Serie),
      // Champs sans bornes dans le dialogue : tout entier de 32 bits.
      Ligne("TimeOut", &TVoie::TimeOut, Entier(INT_MIN, INT_MAX, 1000), Serie),
      Ligne("TimeOutCar", &TVoie::TimeOutCar, Entier(INT_MIN, INT_MAX, 0), Serie),
      Ligne("CarFin", &TVoie::CarFin, Entier(0, 255, 13), Serie),
      Ligne("SiNonVide", &R::SiNonVide, Booleen(true), Serie,
            "Ne commencer une réception que si buffer non vide"),
      // Fenêtres TCP. Adresse privée par défaut du dialogue, jamais jointe
      // par les essais.
      Ligne("IP1", {}, Entier(0, 255, 192), Client | Udp),
      Ligne("IP2", {}, Entier(0, 255, 168), Client | Udp),
      Ligne("IP3", {}, Entier(0, 255, 1), Client | Udp),
      Ligne("IP4", {}, Entier(0, 255, 100), Client | Udp),
      Ligne("Port", {}, Entier(0, 65535, 44818), Ip),
      Ligne("Reconnexion", {}, Booleen(false), Client),
      // UDP : l'extrémité locale (port 0 : celui que donne le système ;
      // adresse vide : toutes) et la réponse au dernier expéditeur.
      Ligne("PortLocal", {}, Entier(0, 65535, 0), Udp),
      Ligne("AdresseLocale", {}, Texte(15), Udp),
      Ligne("RepondreExpediteur", {}, Booleen(false), Udp),
      // Capture, affichage et trailers : mêmes bornes dans les deux dialogues.
      Ligne("SurCar", &R::SurCar, Booleen(false), Toutes),
      Ligne("LongAttend", &R::LongAttend, Entier(1, 255, 10), Toutes),
      Ligne("AvecChaine", &R::AvecChaine, Booleen(true), Toutes, "Avec affichage chaine"),
      Ligne("AvecHexa", &R::AvecHexa, Booleen(true), Toutes, "Avec affichage hexadécimal"),
      Ligne("AvecDebut", &T::AvecDebut, Booleen(false), Toutes, "Envoyer caractère de début"),
      Ligne("ValDebut", &T::ValDebut, Entier(0, 255, 2), Toutes),
      Ligne("AvecFin", &T::AvecFin, Booleen(false), Toutes, "Envoyer caractère de fin"),
      Ligne("ValFin", &T::ValFin, Entier(0, 255, 3), Toutes),
      Ligne("AvecCRLF", &T::AvecCRLF, Booleen(false), Toutes, "Envoyer CR LF en fin"),
      Ligne("AvecCRC16", &T::AvecCRC16, Booleen(false), Toutes, "Envoyer CRC16 en fin"),
      Ligne("AvecFFSomme", &T::AvecFFSomme, Booleen(false), Toutes, "Envoyer $FF - Somme() en fin"),
      Ligne("AvecLRC8", &T::AvecLRC8, Booleen(false), Toutes, "Envoyer LRC8 ASCII en fin"),
      // Options de la trace, éteintes par défaut.
      Ligne("Horodatage", &R::Horodatage, Booleen(false), Toutes, "Horodatage",
            PlaceReglage::Trace),
      Ligne("TempsReponse", &R::TempsReponse, Booleen(false), Toutes, "Temps de réponse",
            PlaceReglage::Trace),
      Ligne("VerifierReponses", &R::VerifierReponses, Booleen(false), Toutes,
            "Vérifier les réponses", PlaceReglage::Trace),
      Ligne("Decoder", &R::Decoder, Booleen(false), Toutes, "Décoder", PlaceReglage::Trace),
      Ligne("UneLigneParTrame", &R::UneLigneParTrame, Booleen(false), Serie, "Une ligne par trame",
            PlaceReglage::Trace),
      // Le journal et son fichier, sur la dernière ligne du groupe.
      Ligne("Journal", &R::Journal, Booleen(false), Toutes, "Journal :"),
      Ligne("FichierJournal", &R::FichierJournal, Texte(LongCheminJournal), Toutes),
  };
}

QList<DefReglage> TableDe(SorteFenetre sorte) {
  QList<DefReglage> t;
  for (const DefReglage &d : TousLesReglages())
    if (d.fenetres & BitSorte(sorte))
      t << d;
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
  // The list is tested before the range because a choice row has min and max at 0: Longueur must
  // announce « 5, 6, 7, 8 », not a range from 0 to 0.
  if (!def.choix.isEmpty()) {
    QStringList l;
    for (int v : def.choix)
      l << QString::number(v);
    return QStringLiteral("attendu une des valeurs %1").arg(l.join(QStringLiteral(", ")));
  }
  return QStringLiteral("attendu un entier de %1 à %2").arg(def.min).arg(def.max);
}

std::optional<qint64> EntierDe(const QVariant &v, bool depuisTexte) {
  // The stored type decides, not what QVariant could convert: a bool falls to the default case and
  // is refused, so true doesn't pass for 1.
  switch (v.typeId()) {
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::UInt:
  case QMetaType::Short:
    return v.toLongLong();
  case QMetaType::Double: {
    // Un JSON ne connaît que des doubles : seuls les entiers exacts passent.
    const double d = v.toDouble();
    // The limit stays below 2^53 (about 9.007e15), where doubles still hold each integer exactly,
    // and keeps the cast to qint64 defined: 13.0 gives 13, while 13.5, NaN and 1e16 are refused.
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

const QList<DefReglage> &TousLesReglages() {
  // Built at the first call rather than at program start, so a global ReglagesTerminal can be
  // constructed before this file's own globals. Table() must not create a ReglagesTerminal: its
  // constructor would come back here while t is being initialised, which is undefined.
  static const QList<DefReglage> t = Table();
  return t;
}

unsigned BitSorte(SorteFenetre sorte) {
  switch (sorte) {
  case SorteFenetre::Serie:
    return Fenetres::Serie;
  case SorteFenetre::ClientIp:
    return Fenetres::Client;
  case SorteFenetre::ServeurIp:
    return Fenetres::Serveur;
  case SorteFenetre::Udp:
    break;
  }
  return Fenetres::Udp;
}

const QList<DefReglage> &TableReglages(SorteFenetre sorte) {
  static const QList<DefReglage> serie = TableDe(SorteFenetre::Serie);
  static const QList<DefReglage> client = TableDe(SorteFenetre::ClientIp);
  static const QList<DefReglage> serveur = TableDe(SorteFenetre::ServeurIp);
  static const QList<DefReglage> udp = TableDe(SorteFenetre::Udp);
  switch (sorte) {
  case SorteFenetre::Serie:
    return serie;
  case SorteFenetre::ClientIp:
    return client;
  case SorteFenetre::ServeurIp:
    return serveur;
  case SorteFenetre::Udp:
    break;
  }
  return udp;
}

// The pointer aims into a static table: the caller may keep it but doesn't own it. It is null for
// a key that this window kind lacks.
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

// Tab, CR, LF and DEL are refused, which keeps a text on one line; an empty text passes.
bool TexteSansCommande(const QString &texte) {
  for (QChar c : texte)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      return false;
  return true;
}

std::optional<QVariant> ValideReglage(const DefReglage &def, const QVariant &valeur,
                                      bool depuisTexte, QString *erreur) {
  // r stays empty until a branch accepts the value, so each refusal ends at the same message
  // below; erreur may be null and isn't touched on success.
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
    // For a choice, the int range is tested before the cast: 4294967304 (2^32 + 8) could otherwise
    // be cut to 8 and pass as a valid Longueur. The plain range needs no such test, since the
    // bounds in the table fit in an int.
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
  // Starting from the defaults makes each key of the table present in sortie even when the file
  // omits it. Keys that the table lacks are ignored, as only its rows are looked up.
  sortie = ReglagesParDefaut(sorte);
  for (const DefReglage &d : TableReglages(sorte)) {
    const QString cle = QLatin1String(d.cle);
    const auto it = objet.constFind(cle);
    if (it == objet.constEnd())
      continue;
    QString pourquoi;
    // With depuisTexte false the JSON type must match: 9600 passes for Vitesse, "9600" doesn't.
    // The first refusal stops the loop, so sortie then mixes read values and defaults and is not
    // to be used.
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
    // Text forms are accepted on this side: "9600" is written as the number 9600, which
    // ValideReglagesJson can read back. A value that fails gives way to the default, without an
    // error.
    o.insert(cle, QJsonValue::fromVariant(v ? *v : d.defaut));
  }
  return o;
}

// --- Membres ----------------------------------------------------------------------

ReglagesTerminal::ReglagesTerminal() {
  // No TVoie is passed, so rows for its fields are skipped; the others overwrite whatever the
  // member initialisers set, which makes the table the source of the defaults.
  for (const DefReglage &d : TousLesReglages())
    PoseMembre(d, d.defaut, *this);
}

namespace {
// Only the specialisation for pointers to members has a body: it recovers the class C from V C::*.
// Using the template with std::monostate would not compile.
template <class M> struct Classe;
template <class C, class V> struct Classe<V C::*> { using type = C; };

// Ce qui porte un membre de la classe C : les réglages, leurs trailers ou la
// voie (nulle quand on ne la donne pas).
template <class C, class Reg, class Voie> auto *Objet(Reg &r, Voie *v) {
  // if constexpr keeps a single return per instantiation, so auto * can deduce a different pointer
  // type for each class. Reg and Voie are deduced too, which lets LitMembre pass const objects and
  // PoseMembre writable ones.
  if constexpr (std::is_same_v<C, ReglagesTerminal>)
    return &r;
  else if constexpr (std::is_same_v<C, Trailers>)
    return &r.Ecriture;
  else
    return v;
}
} // namespace

bool MembreCommun(const DefReglage &def) {
  return std::visit(
      [](auto m) {
        // The monostate test has to discard the other branch at compile time, because Classe has
        // no definition for that type.
        if constexpr (std::is_same_v<decltype(m), std::monostate>)
          return false;
        else
          return !std::is_same_v<typename Classe<decltype(m)>::type, TVoie>;
      },
      def.membre);
}

// Lists the field types one by one, so a TVoie field of another type would also need a line here.
bool MembreVoie(const DefReglage &def) {
  return std::holds_alternative<std::int32_t TVoie::*>(def.membre) ||
         std::holds_alternative<std::uint8_t TVoie::*>(def.membre) ||
         std::holds_alternative<bool TVoie::*>(def.membre);
}

QVariant LitMembre(const DefReglage &def, const ReglagesTerminal &r, const TVoie *v) {
  return std::visit(
      [&](auto m) -> QVariant {
        using M = decltype(m);
        if constexpr (std::is_same_v<M, std::monostate>)
          return {};
        else {
          const auto *objet = Objet<typename Classe<M>::type>(r, v);
          // Null only for a TVoie field read without a voie; the invalid QVariant then means that
          // there is no value, as for a row without a member.
          if (!objet)
            return {};
          const auto &champ = objet->*m;
          // Widened to int, the type that ValideReglage returns for integers, so that read and
          // validated values compare alike.
          if constexpr (std::is_same_v<std::decay_t<decltype(champ)>, std::uint8_t>)
            return int(champ);
          else
            return champ;
        }
      },
      def.membre);
}

// Converts without checking, so the value should be a default or have passed ValideReglage: 300
// put into a uint8_t field would become 44, and a text that isn't a number would become 0.
void PoseMembre(const DefReglage &def, const QVariant &valeur, ReglagesTerminal &r, TVoie *v) {
  std::visit(
      [&](auto m) {
        using M = decltype(m);
        if constexpr (!std::is_same_v<M, std::monostate>) {
          auto *objet = Objet<typename Classe<M>::type>(r, v);
          if (!objet)
            return;
          auto &champ = objet->*m;
          using V = std::decay_t<decltype(champ)>;
          if constexpr (std::is_same_v<V, bool>)
            champ = valeur.toBool();
          else if constexpr (std::is_same_v<V, QString>)
            champ = valeur.toString();
          else
            champ = V(valeur.toInt());
        }
      },
      def.membre);
}
