#pragma once
// Remise d'une trame à la fenêtre série active du cadre.
#include <QString>

// Met le texte dans l'édition d'envoi de la fenêtre fille active et lance son
// envoi. Sans fenêtre fille active, ou si ce n'est pas une fenêtre série,
// rien n'est envoyé et la fonction rend faux.
bool LivreTrameSerie(const QString &texte);
