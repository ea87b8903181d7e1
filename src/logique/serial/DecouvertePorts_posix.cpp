// Découverte sous Linux : ce que QSerialPortInfo lit de sysfs et udev, sans
// ouvrir de port.
#include "DecouvertePorts.h"

#include <QFile>
#include <QSerialPortInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

quint64 NumeroPeripherique(const QString &chemin) {
  struct stat s;
  const QByteArray c = QFile::encodeName(chemin);
  if (c.isEmpty() || ::stat(c.constData(), &s) != 0 || !S_ISCHR(s.st_mode))
    return 0;
  return quint64(s.st_rdev);
}

// Esclaves des pseudo-terminaux Unix 98 : majeurs 136 à 143.
bool EstPseudoTerminal(quint64 numero) {
  return numero != 0 && major(dev_t(numero)) >= 136 && major(dev_t(numero)) <= 143;
}

QList<PortDecouvert> PortsDeLaMachine() {
  QList<PortDecouvert> r;
  for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
    PortDecouvert p;
    p.chemin = info.systemLocation();
    p.description = info.description();
    p.fabricant = info.manufacturer();
    p.avecIds = info.hasVendorIdentifier() && info.hasProductIdentifier();
    p.vid = info.vendorIdentifier();
    p.pid = info.productIdentifier();
    r.append(p);
  }
  // La console du système n'est ni essayée ni proposée.
  return SansConsole(r, ConsolesActives());
}
