#include "IdentitePort.h"

#include <QDir>
#include <QFileInfo>

QString DossierLiensPorts() { return QStringLiteral("/dev/serial/by-id"); }

IdentitePort IdentifiePort(const QString &nom, const QString &dossierLiens) {
  IdentitePort id;
  const QFileInfo info(nom);
  const QString canon = info.canonicalFilePath();
  id.chemin = canon.isEmpty() ? nom : canon;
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
  if (!identite.lien.isEmpty())
    return QFileInfo(identite.lien).canonicalFilePath();
  if (identite.chemin.isEmpty())
    return {};
  const bool la = present ? present(identite.chemin) : QFileInfo::exists(identite.chemin);
  return la ? identite.chemin : QString();
}

bool VeillePort::Perdue(const IdentitePort &id, qint64 maintenantMs) {
  if (enVeille)
    return false;
  enVeille = true;
  identite = id;
  prochain = maintenantMs + IntervalleMs;
  essais = 0;
  return true;
}

QString VeillePort::AEssayer(qint64 maintenantMs,
                             const std::function<bool(const QString &)> &present) {
  if (!enVeille || maintenantMs < prochain)
    return {};
  prochain = maintenantMs + IntervalleMs;
  const QString chemin = RetrouvePort(identite, present);
  if (!chemin.isEmpty())
    ++essais;
  return chemin;
}
