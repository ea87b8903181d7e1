/*
 * Names a serial port so that it can be found again after it vanishes. IdentifiePort records link,
 * path and device number; RetrouvePort turns that record back into a path to open, or into
 * nothing; after Perdue, VeillePort calls it at intervals until the caller reports Retrouvee or
 * the loss is final.
 */
#include "IdentitePort.h"

#include "DecouvertePorts.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

QString TexteIdentite(const IdentitePort &id) {
  // The number goes out as text because a JSON number read as a double is exact only up to 2^53,
  // short of what a quint64 can hold.
  const QJsonObject o{{QStringLiteral("chemin"), id.chemin},
                      {QStringLiteral("lien"), id.lien},
                      {QStringLiteral("numero"), QString::number(id.numero)}};
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

IdentitePort IdentiteDeTexte(const QString &texte) {
  const QJsonDocument d = QJsonDocument::fromJson(texte.toUtf8());
  if (!d.isObject())
    return {};
  const QJsonObject o = d.object();
  IdentitePort id;
  id.chemin = o.value(QStringLiteral("chemin")).toString();
  id.lien = o.value(QStringLiteral("lien")).toString();
  bool ok = false;
  id.numero = o.value(QStringLiteral("numero")).toString().toULongLong(&ok);
  if (!ok)
    id.numero = 0;
  if (id.chemin.isEmpty())
    return {};
  return id;
}

QString DossierLiensPorts() { return QStringLiteral("/dev/serial/by-id"); }

IdentitePort IdentifiePort(const QString &nom, const QString &dossierLiens) {
  IdentitePort id;
  const QFileInfo info(nom);
  const QString canon = info.canonicalFilePath();
  id.chemin = canon.isEmpty() ? nom : canon;
  id.numero = NumeroPeripherique(id.chemin);
  if (info.isSymLink()) {
    id.lien = info.absoluteFilePath();
    return id;
  }
  if (canon.isEmpty() || dossierLiens.isEmpty())
    return id;
  const QDir dossier(dossierLiens);
  const QFileInfoList liens =
      dossier.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo &l : liens)
    if (l.isSymLink() && l.canonicalFilePath() == canon) {
      id.lien = l.absoluteFilePath();
      break;
    }
  return id;
}

QString RetrouvePort(const IdentitePort &identite,
                     const std::function<bool(const QString &)> &present) {
  // canonicalFilePath() is empty while the link is missing or dangling, which reads here as not
  // back yet.
  if (!identite.lien.isEmpty())
    return QFileInfo(identite.lien).canonicalFilePath();
  if (identite.chemin.isEmpty())
    return {};
  if (identite.numero != 0) {
    if (EstPseudoTerminal(identite.numero))
      return {};
    return NumeroPeripherique(identite.chemin) == identite.numero ? identite.chemin : QString();
  }
  const bool la = present ? present(identite.chemin) : QFileInfo::exists(identite.chemin);
  return la ? identite.chemin : QString();
}

bool VeillePort::Perdue(const IdentitePort &id, qint64 maintenantMs) {
  if (enVeille)
    return false;
  enVeille = true;
  identite = id;
  // Once this is set, AEssayer searches no more; it is recomputed by the first Perdue that follows
  // a Retrouvee.
  pourDeBon = id.lien.isEmpty() && EstPseudoTerminal(id.numero);
  prochain = maintenantMs + IntervalleMs;
  essais = 0;
  return true;
}

QString VeillePort::AEssayer(qint64 maintenantMs,
                             const std::function<bool(const QString &)> &present) {
  if (!enVeille || pourDeBon || maintenantMs < prochain)
    return {};
  // Moved on before the search, so that a port still absent also waits: a loss at 1000 gives a
  // first search from 1500, then one at least 500 ms after each.
  prochain = maintenantMs + IntervalleMs;
  const QString chemin = RetrouvePort(identite, present);
  if (chemin.isEmpty() && identite.lien.isEmpty() && identite.numero != 0) {
    // Revenu sous ce nom avec un autre numéro : un autre périphérique.
    const quint64 n = NumeroPeripherique(identite.chemin);
    // With n at 0 no number is known now, so the watch goes on; only a different nonzero number
    // ends it.
    pourDeBon = n != 0 && n != identite.numero;
  }
  if (!chemin.isEmpty())
    ++essais;
  return chemin;
}
