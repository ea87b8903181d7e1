// Découverte sous Windows : ce que le registre déclare ; le système n'en dit
// pas plus sans SetupAPI.
#include "DecouvertePorts.h"

#include <windows.h>

#include <algorithm>

namespace {

// Les ports que le système déclare (HARDWARE\DEVICEMAP\SERIALCOMM), sous la
// forme \\.\COMn, dans l'ordre du registre.
QStringList PortsDeclares() {
  QStringList r;
  HKEY cle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &cle) !=
      ERROR_SUCCESS)
    return r;
  for (DWORD i = 0;; ++i) {
    wchar_t nom[256];
    DWORD tailleNom = 256;
    wchar_t valeur[256];
    DWORD tailleValeur = sizeof valeur;
    DWORD type = 0;
    const LONG s = RegEnumValueW(cle, i, nom, &tailleNom, nullptr, &type,
                                 reinterpret_cast<BYTE *>(valeur), &tailleValeur);
    if (s == ERROR_NO_MORE_ITEMS)
      break;
    if (s != ERROR_SUCCESS || type != REG_SZ)
      continue;
    // Une valeur du registre n'est pas toujours terminée par un zéro.
    const QString port = QString::fromWCharArray(valeur, int(tailleValeur / sizeof(wchar_t)))
                             .section(QChar(0), 0, 0);
    if (!port.isEmpty())
      r.append(QStringLiteral("\\\\.\\") + port);
  }
  RegCloseKey(cle);
  return r;
}

} // namespace

QList<PortDecouvert> PortsDeLaMachine() {
  // COM1 à COM20 essayés dans l'ordre, puis les ports déclarés en plus.
  QList<PortDecouvert> r;
  for (int n = 1; n <= 20; ++n) {
    PortDecouvert p;
    p.chemin = QStringLiteral("\\\\.\\COM") + QString::number(n);
    r.append(p);
  }
  for (const QString &chemin : PortsDeclares()) {
    const bool connu = std::any_of(r.begin(), r.end(), [&](const PortDecouvert &e) {
      return e.chemin.compare(chemin, Qt::CaseInsensitive) == 0;
    });
    if (!connu) {
      PortDecouvert p;
      p.chemin = chemin;
      r.append(p);
    }
  }
  return r;
}
