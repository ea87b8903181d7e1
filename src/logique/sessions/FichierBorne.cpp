/*
 * Reads and checks exchange files before the rest of the program uses their content. The three
 * functions suit a chain: bounded bytes, then a JSON object of the right type and version, then
 * the lists inside it. Each returns false with a French message in erreur on refusal, and leaves
 * erreur alone on success.
 */
#include "FichierBorne.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

bool LitFichierBorne(const QString &chemin, qint64 max, QByteArray &octets, QString &erreur) {
  octets.clear();
  const QFileInfo info(chemin);
  if (!info.exists()) {
    erreur = QStringLiteral("le fichier « %1 » n'existe pas").arg(chemin);
    return false;
  }
  if (!info.isFile()) {
    erreur = QStringLiteral("« %1 » n'est pas un fichier ordinaire").arg(chemin);
    return false;
  }
  // Refuses a large file before it is opened and can quote its exact size; the check after the
  // read can only say that max is exceeded.
  if (info.size() > max) {
    erreur = QStringLiteral("le fichier est trop gros (%1 octets, au plus %2)")
                 .arg(info.size())
                 .arg(max);
    return false;
  }
  QFile f(chemin);
  if (!f.open(QIODevice::ReadOnly)) {
    erreur = QStringLiteral("le fichier « %1 » ne se lit pas : %2").arg(chemin, f.errorString());
    return false;
  }
  // Un octet de plus que permis : le fichier a pu grandir depuis la mesure.
  octets = f.read(max + 1);
  if (octets.size() > max) {
    octets.clear();
    erreur = QStringLiteral("le fichier est trop gros (plus de %1 octets)").arg(max);
    return false;
  }
  // read() returns what it got before a failure, so a short result alone doesn't show an error:
  // the partial bytes are dropped here.
  if (f.error() != QFileDevice::NoError) {
    octets.clear();
    erreur = QStringLiteral("le fichier « %1 » ne se lit pas : %2").arg(chemin, f.errorString());
    return false;
  }
  return true;
}

bool OuvreDocumentJson(const QByteArray &octets, const QString &type, const QString &description,
                       int versionMax, QJsonObject &racine, QString &erreur) {
  QJsonParseError pe;
  const QJsonDocument doc = QJsonDocument::fromJson(octets, &pe);
  if (pe.error != QJsonParseError::NoError) {
    erreur =
        QStringLiteral("le fichier n'est pas un JSON valide (erreur à l'octet %1)").arg(pe.offset);
    return false;
  }
  if (!doc.isObject()) {
    erreur = QStringLiteral("ce fichier n'est pas %1").arg(description);
    return false;
  }
  racine = doc.object();
  if (racine.value(QLatin1String("type")).toString() != type) {
    erreur = QStringLiteral("ce fichier n'est pas %1").arg(description);
    return false;
  }
  const QJsonValue v = racine.value(QLatin1String("version"));
  const double d = v.toDouble(-1);
  // A missing version and a "2" stored as text both fail isDouble, 1.5 differs from its floor 1,
  // and 0 falls below 1. Staying in double until the comparison with versionMax avoids converting
  // a huge number to int.
  if (!v.isDouble() || !std::isfinite(d) || d < 1 || d != std::floor(d)) {
    erreur = QStringLiteral("la version du format manque ou ne se lit pas");
    return false;
  }
  if (d > versionMax) {
    erreur = QStringLiteral("ce fichier vient d'une version plus récente de Marvesto (format %1, "
                            "celle-ci lit jusqu'au format %2)")
                 .arg(d, 0, 'g', 15)
                 .arg(versionMax);
    return false;
  }
  return true;
}

bool ListeJsonBornee(const QJsonValue &valeur, const QString &contexte, const QString &quoi,
                     qsizetype max, QJsonArray &tableau, QString &erreur) {
  // Cleared first, so that an absent key gives an empty list and true; an explicit null is refused
  // below as not being an array.
  tableau = QJsonArray();
  if (valeur.isUndefined())
    return true;
  if (!valeur.isArray()) {
    erreur =
        QStringLiteral("valeur refusée pour « %1 » : attendu une liste de %2").arg(contexte, quoi);
    return false;
  }
  tableau = valeur.toArray();
  if (tableau.size() > max) {
    erreur = QStringLiteral("valeur refusée pour « %1 » : %2 %3, au plus %4")
                 .arg(contexte)
                 .arg(tableau.size())
                 .arg(quoi)
                 .arg(max);
    return false;
  }
  return true;
}
