#include "Version.h"

// Ici pas de ressource de version dans l'exécutable : celle de CMake.
QString VersionApplication() { return QStringLiteral(MARVESTO_VERSION); }
