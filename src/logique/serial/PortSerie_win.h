#pragma once
// Backend Windows de la couche série : l'API de communication du système,
// en E/S recouvrantes, sans file à nous. Les codes d'erreur sont ceux de
// GetLastError.
#include "PortSerie.h"

#include <QStringList>

// Les ports que le système déclare (HARDWARE\DEVICEMAP\SERIALCOMM), sous la
// forme \\.\COMn, dans l'ordre du registre.
QStringList PortsDeclares();
