#pragma once
// Version affichée dans la légende de la fenêtre principale.
#include <QString>

// Texte de la version de l'application ; vide quand le système n'en dit rien.
QString VersionApplication();
