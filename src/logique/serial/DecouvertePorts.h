#pragma once
// Découverte des ports série : ce que le système déclare, sans ouvrir aucun
// port. Un fichier par système (choisi par CMake) ; le dialogue ne fait que
// montrer ce qui sort d'ici.
#include <QList>
#include <QString>
#include <QStringList>

// Ce que le système sait d'un port série trouvé sur la machine.
struct PortDecouvert {
  QString chemin; // /dev/ttyUSB0, \\.\COM3
  QString description;
  QString fabricant;
  bool avecIds = false;
  quint16 vid = 0;
  quint16 pid = 0;
};

// Le fichier qui nomme la console active sous Linux.
inline constexpr const char *FichierConsoleActive = "/sys/class/tty/console/active";

// Les ports de la machine, console du système retirée.
QList<PortDecouvert> PortsDeLaMachine();

// Périphériques de la console active (/dev/ttyS0...), chemins canoniques ;
// vide quand le fichier manque.
QStringList ConsolesActives(const QString &fichier = QLatin1String(FichierConsoleActive));
// Le chemin (ou le lien) désigne l'une de ces consoles, ou /dev/console.
bool EstConsole(const QString &chemin, const QStringList &consoles);
// Numéro du périphérique (majeur et mineur) ; 0 : inconnu, ou pas un
// périphérique en mode caractère.
quint64 NumeroPeripherique(const QString &chemin);
// Un pseudo-terminal libéré est repris par le prochain programme qui en
// demande un : son numéro ne dit pas que c'est le même.
bool EstPseudoTerminal(quint64 numero);
// La liste sans les consoles.
QList<PortDecouvert> SansConsole(QList<PortDecouvert> ports, const QStringList &consoles);
