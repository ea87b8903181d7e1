#pragma once
// Backend Windows de la couche série : l'API de communication du système,
// en E/S recouvrantes, sans file à nous. Les codes d'erreur sont ceux de
// GetLastError.
#include "PortSerie.h"

struct _DCB;

// Les réglages de ligne dans le DCB, chaque champ que le pilote ne change pas
// gardé tel que lu. À part pour être vérifiée seule.
void TraduitDcb(const ConfigLigne &c, _DCB &d);
