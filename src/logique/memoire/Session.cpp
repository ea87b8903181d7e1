/*
 * Turns a session into JSON text and back, and moves that text to and from disk. Reading goes from
 * bounded file bytes to a checked root object, then the main window's frame, then each entry of
 * the window list; the first refused value stops everything with a message naming its key. Values
 * are gathered in a local session and handed over only once all of them have passed, so a caller
 * never sees half a file. Writing encodes first, then runs the result through the same decoder
 * before the disk is touched.
 */
#include "Session.h"

#include "FichierBorne.h"
#include "FichierSur.h"
#include "Repetition.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

namespace {
// Both the reader's check and the writer's "type" key use this string; changing it cuts off
// session files already saved.
const QString TypeSession = QStringLiteral("session marvesto");
const QString DescriptionSession = QStringLiteral("une session Marvesto");

QString Refus(const QString &cle, const QString &pourquoi) {
  return QStringLiteral("valeur refusée pour « %1 » : %2").arg(cle, pourquoi);
}

// Entier borné d'un objet ; absent, la valeur reste celle donnée.
bool LitEntier(const QJsonObject &o, const char *cle, qint64 min, qint64 max,
               const QString &contexte, int &valeur, QString &erreur) {
  const QJsonValue v = o.value(QLatin1String(cle));
  if (v.isUndefined())
    return true;
  // A throwaway definition lets ValideReglage judge this number as it does a setting, with the
  // current value as default.
  DefReglage def{};
  def.cle = cle;
  def.type = TypeReglage::Entier;
  def.min = min;
  def.max = max;
  def.defaut = valeur;
  QString pourquoi;
  const std::optional<QVariant> r = ValideReglage(def, v.toVariant(), false, &pourquoi);
  if (!r) {
    erreur = Refus(contexte + QLatin1Char('.') + QLatin1String(cle), pourquoi);
    return false;
  }
  // Reached only after validation, so a refused number leaves the caller's value as it was.
  valeur = r->toInt();
  return true;
}

// An absent value succeeds with a null rectangle, so callers must read "true" as "nothing wrong",
// not as "a place was given".
bool LitGeometrie(const QJsonValue &v, const QString &contexte, QRect &sortie, QString &erreur) {
  sortie = QRect();
  if (v.isUndefined())
    return true;
  if (!v.isObject()) {
    erreur = Refus(contexte, QStringLiteral("attendu un objet x, y, largeur, hauteur"));
    return false;
  }
  const QJsonObject o = v.toObject();
  int x = 0, y = 0, l = 0, h = 0;
  // LitEntier accepts a missing key, so presence is checked first; otherwise an object without
  // "largeur" would pass with a width of 0.
  for (const char *cle : {"x", "y", "largeur", "hauteur"})
    if (!o.contains(QLatin1String(cle))) {
      erreur = Refus(contexte + QLatin1Char('.') + QLatin1String(cle), QStringLiteral("absente"));
      return false;
    }
  // The corner may be negative, for a screen left of or above the main one, but sizes start at 1:
  // a width of 0 is refused, not taken as "no place".
  if (!LitEntier(o, "x", -BorneGeometrie, BorneGeometrie, contexte, x, erreur) ||
      !LitEntier(o, "y", -BorneGeometrie, BorneGeometrie, contexte, y, erreur) ||
      !LitEntier(o, "largeur", 1, BorneGeometrie, contexte, l, erreur) ||
      !LitEntier(o, "hauteur", 1, BorneGeometrie, contexte, h, erreur))
    return false;
  sortie = QRect(x, y, l, h);
  return true;
}

// Un objet géométrie, plus « agrandi » (booléen, faux s'il manque).
bool LitCadre(const QJsonValue &v, PlaceCadre &sortie, QString &erreur) {
  sortie = PlaceCadre();
  if (!LitGeometrie(v, QStringLiteral("cadre"), sortie.geometrie, erreur))
    return false;
  // When the frame itself is absent, toObject() gives an empty object, so this key is undefined
  // too and the result is a null place, not maximized.
  const QJsonValue agrandi = v.toObject().value(QLatin1String("agrandi"));
  if (!agrandi.isUndefined() && !agrandi.isBool()) {
    erreur = Refus(QStringLiteral("cadre.agrandi"), QStringLiteral("attendu true ou false"));
    return false;
  }
  sortie.agrandi = agrandi.toBool();
  return true;
}

QJsonObject GeometrieJson(const QRect &g) {
  return QJsonObject{{QStringLiteral("x"), g.x()},
                     {QStringLiteral("y"), g.y()},
                     {QStringLiteral("largeur"), g.width()},
                     {QStringLiteral("hauteur"), g.height()}};
}

bool LitFenetre(const QJsonValue &v, const QString &ici, FenetreSession &f, QString &erreur) {
  if (!v.isObject()) {
    erreur = Refus(ici, QStringLiteral("attendu un objet"));
    return false;
  }
  const QJsonObject o = v.toObject();
  const std::optional<SorteFenetre> sorte =
      SorteDepuisNom(o.value(QLatin1String("sorte")).toString());
  if (!sorte) {
    erreur = Refus(ici + QStringLiteral(".sorte"),
                   QStringLiteral("attendu « serie », « client » ou « serveur »"));
    return false;
  }
  f.sorte = *sorte;
  const QJsonValue reglages = o.value(QLatin1String("reglages"));
  if (!reglages.isUndefined() && !reglages.isObject()) {
    erreur = Refus(ici + QStringLiteral(".reglages"), QStringLiteral("attendu un objet"));
    return false;
  }
  // Missing settings go on as an empty object, so the validator still runs and decides what
  // f.reglages holds.
  if (!ValideReglagesJson(f.sorte, reglages.toObject(), ici + QStringLiteral(".reglages"),
                          f.reglages, erreur))
    return false;
  if (!LitGeometrie(o.value(QLatin1String("geometrie")), ici + QStringLiteral(".geometrie"),
                    f.geometrie, erreur))
    return false;
  const QJsonValue texte = o.value(QLatin1String("texte"));
  QString pourquoi;
  // For a non-string such as 12, the || stops before TexteTrameValide, pourquoi stays empty and
  // the generic message is used; a refused string brings its own reason.
  if (!texte.isUndefined() &&
      (!texte.isString() || !TexteTrameValide(texte.toString(), &pourquoi))) {
    erreur = Refus(ici + QStringLiteral(".texte"),
                   pourquoi.isEmpty() ? QStringLiteral("attendu un texte") : pourquoi);
    return false;
  }
  f.texte = texte.toString();
  if (!ValideTramesJson(o.value(QLatin1String("trames")), ici + QStringLiteral(".trames"), f.trames,
                        erreur))
    return false;
  // Without this key the period keeps the 500 set by FenetreSession.
  if (!LitEntier(o, "periodeRepetition", RepetitionEnvoi::PeriodeMin, RepetitionEnvoi::PeriodeMax,
                 ici, f.periodeRepetition, erreur))
    return false;
  if (!ValideReglesJson(o.value(QLatin1String("reponsesAutomatiques")),
                        ici + QStringLiteral(".reponsesAutomatiques"), f.reponses, erreur))
    return false;
  // This must stay the last field read: an absent sequence returns success at once, and anything
  // placed after it would be skipped.
  const QJsonValue sequence = o.value(QLatin1String("sequence"));
  if (sequence.isUndefined())
    return true;
  if (!sequence.isObject()) {
    erreur = Refus(ici + QStringLiteral(".sequence"), QStringLiteral("attendu un objet"));
    return false;
  }
  return ValideSequenceJson(sequence.toObject(), ici + QStringLiteral(".sequence"), f.sequence,
                            erreur);
}
} // namespace

// Applies the same bounds as LitGeometrie to a rectangle already built; a null one fails, its
// width being 0.
bool PlaceCadreValide(const QRect &g) {
  return g.width() >= 1 && g.width() <= BorneGeometrie && g.height() >= 1 &&
         g.height() <= BorneGeometrie && std::abs(g.x()) <= BorneGeometrie &&
         std::abs(g.y()) <= BorneGeometrie;
}

bool DecodeSession(const QByteArray &octets, Session &session, QString &erreur) {
  // Emptied before any check, so every failure below leaves the caller an empty session rather
  // than its former content.
  session = Session();
  QJsonObject racine;
  if (!OuvreDocumentJson(octets, TypeSession, DescriptionSession, VersionSession, racine, erreur))
    return false;
  const QJsonValue fenetres = racine.value(QLatin1String("fenetres"));
  if (!fenetres.isArray()) {
    erreur = Refus(QStringLiteral("fenetres"), QStringLiteral("attendu une liste de fenêtres"));
    return false;
  }
  const QJsonArray tableau = fenetres.toArray();
  // Counted before any window is decoded: 64 entries pass, 65 are refused.
  if (tableau.size() > MaxFenetresSession) {
    erreur = Refus(
        QStringLiteral("fenetres"),
        QStringLiteral("%1 fenêtres, au plus %2").arg(tableau.size()).arg(MaxFenetresSession));
    return false;
  }
  Session lue;
  if (!LitCadre(racine.value(QLatin1String("cadre")), lue.cadre, erreur))
    return false;
  for (qsizetype i = 0; i < tableau.size(); ++i) {
    FenetreSession f;
    // The path grows at each level: a bad x in the third window is reported as
    // "fenetres[2].geometrie.x", counting from 0.
    if (!LitFenetre(tableau[i], QStringLiteral("fenetres[%1]").arg(i), f, erreur))
      return false;
    lue.fenetres.append(f);
  }
  session = lue;
  return true;
}

QByteArray EncodeSession(const Session &session) {
  QJsonArray fenetres;
  for (const FenetreSession &f : session.fenetres) {
    QJsonObject o{{QStringLiteral("sorte"), NomSorte(f.sorte)},
                  {QStringLiteral("reglages"), ReglagesVersJson(f.sorte, f.reglages)},
                  {QStringLiteral("texte"), f.texte},
                  {QStringLiteral("trames"), TramesVersJson(f.trames)},
                  {QStringLiteral("periodeRepetition"), f.periodeRepetition}};
    // A null rectangle has width 0, which LitGeometrie would refuse, so the key is left out and
    // reads back as null.
    if (f.geometrie.isValid())
      o.insert(QStringLiteral("geometrie"), GeometrieJson(f.geometrie));
    if (!f.reponses.isEmpty())
      o.insert(QStringLiteral("reponsesAutomatiques"), ReglesVersJson(f.reponses));
    // Only the steps count here: a sequence without steps is not written and reads back as a
    // default one.
    if (!f.sequence.etapes.isEmpty())
      o.insert(QStringLiteral("sequence"), SequenceVersJson(f.sequence));
    fenetres.append(o);
  }
  // Une clé de plus au même numéro de format : une version d'avant l'ignore
  // et ouvre les fenêtres comme toujours.
  QJsonObject racine{{QStringLiteral("type"), TypeSession},
                     {QStringLiteral("version"), VersionSession},
                     {QStringLiteral("fenetres"), fenetres}};
  // The maximized flag is saved only along with a valid geometry; alone, it is dropped.
  if (session.cadre.geometrie.isValid()) {
    QJsonObject cadre = GeometrieJson(session.cadre.geometrie);
    cadre.insert(QStringLiteral("agrandi"), session.cadre.agrandi);
    racine.insert(QStringLiteral("cadre"), cadre);
  }
  return QJsonDocument(racine).toJson(QJsonDocument::Indented);
}

bool LitSession(const QString &chemin, Session &session, QString &erreur) {
  // DecodeSession empties it too, but is never called when reading the file fails.
  session = Session();
  QByteArray octets;
  return LitFichierBorne(chemin, TailleMaxFichier, octets, erreur) &&
         DecodeSession(octets, session, erreur);
}

bool EcritSession(const QString &chemin, const Session &session, QString &erreur) {
  const QByteArray octets = EncodeSession(session);
  // Relu comme un fichier venu d'ailleurs : ce qui s'écrit doit se rouvrir.
  Session relue;
  // This is the limit LitSession reads with, so a larger file could be written but never reopened.
  if (octets.size() > TailleMaxFichier) {
    erreur = QStringLiteral("la session dépasserait la taille permise (%1 octets, au plus %2)")
                 .arg(octets.size())
                 .arg(TailleMaxFichier);
    return false;
  }
  // Only the verdict matters, and relue is then dropped. A session of 65 windows stops here,
  // before anything is written at chemin.
  if (!DecodeSession(octets, relue, erreur))
    return false;
  return EcritFichierSur(chemin, octets, erreur);
}
