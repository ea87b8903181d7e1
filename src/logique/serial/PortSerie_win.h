#pragma once
// Backend Windows de la couche série : l'API de communication du système,
// en E/S recouvrantes, sans file à nous. Les codes d'erreur sont ceux de
// GetLastError.
#include "PortSerie.h"
