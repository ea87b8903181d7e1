// Découverte sous Windows : les ports que le registre déclare, nommés comme
// le gestionnaire de périphériques les nomme. Aucun n'est ouvert.
#include "DecouvertePorts.h"

// clang-format off
#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

#include <QHash>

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

// Texte d'une propriété d'un périphérique ; vide sans elle.
QString Propriete(HDEVINFO ensemble, SP_DEVINFO_DATA &info, DWORD propriete) {
  wchar_t texte[256] = {};
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(ensemble, &info, propriete, &type,
                                         reinterpret_cast<BYTE *>(texte), sizeof texte - 2,
                                         nullptr) ||
      type != REG_SZ)
    return {};
  return QString::fromWCharArray(texte).section(QChar(0), 0, 0);
}

// Nom et fabricant de chaque port de la classe « Ports » (COM et LPT), par
// son nom (COM3) en majuscules.
QHash<QString, PortDecouvert> NomsDuGestionnaire() {
  QHash<QString, PortDecouvert> r;
  const HDEVINFO ensemble =
      SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (ensemble == INVALID_HANDLE_VALUE)
    return r;
  SP_DEVINFO_DATA info;
  info.cbSize = sizeof info;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(ensemble, i, &info); ++i) {
    const HKEY cle =
        SetupDiOpenDevRegKey(ensemble, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (cle == INVALID_HANDLE_VALUE)
      continue;
    wchar_t nom[64] = {};
    DWORD taille = sizeof nom - 2;
    DWORD type = 0;
    const bool lu = RegQueryValueExW(cle, L"PortName", nullptr, &type,
                                     reinterpret_cast<BYTE *>(nom), &taille) == ERROR_SUCCESS &&
                    type == REG_SZ;
    RegCloseKey(cle);
    if (!lu)
      continue;
    PortDecouvert p;
    p.description = Propriete(ensemble, info, SPDRP_FRIENDLYNAME);
    p.fabricant = Propriete(ensemble, info, SPDRP_MFG);
    r.insert(QString::fromWCharArray(nom).section(QChar(0), 0, 0).toUpper(), p);
  }
  SetupDiDestroyDeviceInfoList(ensemble);
  return r;
}

} // namespace

// Un port COM n'est pas un fichier : son nom est son identité.
quint64 NumeroPeripherique(const QString &) { return 0; }
bool EstPseudoTerminal(quint64) { return false; }

QList<PortDecouvert> PortsDeLaMachine() {
  // Seuls les ports déclarés : essayer COM1 à COM20 les ouvrirait.
  const QHash<QString, PortDecouvert> noms = NomsDuGestionnaire();
  QList<PortDecouvert> r;
  for (const QString &chemin : PortsDeclares()) {
    PortDecouvert p = noms.value(chemin.mid(4).toUpper());
    p.chemin = chemin;
    r.append(p);
  }
  return r;
}
