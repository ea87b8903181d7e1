// Découverte sous Linux : ce que QSerialPortInfo lit de sysfs et udev, sans
// ouvrir de port.
#include "DecouvertePorts.h"

#include <QSerialPortInfo>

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
