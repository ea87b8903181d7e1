/*
 * Finds which devices serve as the active system console and removes them from a list of ports.
 * Paths are compared after links are resolved, so a port named through a link is recognised too.
 */
#include "DecouvertePorts.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

QStringList ConsolesActives(const QString &fichier) {
  QStringList r;
  QFile f(fichier);
  if (!f.open(QIODevice::ReadOnly))
    return r;
  // Plusieurs consoles possibles, séparées par des espaces ("tty0 ttyS0") ;
  // borné : un fichier de sysfs tient dans une page.
  const QStringList noms =
      QString::fromLocal8Bit(f.read(4096))
          .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  for (const QString &n : noms) {
    const QString chemin = QStringLiteral("/dev/") + n;
    const QString canon = QFileInfo(chemin).canonicalFilePath();
    // A name with no device behind it has an empty canonical path; the plain /dev path is kept
    // then, so EstConsole can still match it.
    r.append(canon.isEmpty() ? chemin : canon);
  }
  return r;
}

bool EstConsole(const QString &chemin, const QStringList &consoles) {
  const QString canon = QFileInfo(chemin).canonicalFilePath();
  const QString reel = canon.isEmpty() ? chemin : canon;
  return reel == QLatin1String("/dev/console") || consoles.contains(chemin) ||
         consoles.contains(reel);
}

QList<PortDecouvert> SansConsole(QList<PortDecouvert> ports, const QStringList &consoles) {
  ports.erase(
      std::remove_if(ports.begin(), ports.end(),
                     [&](const PortDecouvert &p) { return EstConsole(p.chemin, consoles); }),
      ports.end());
  return ports;
}
