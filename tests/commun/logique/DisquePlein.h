#pragma once
// Un disque plein pour de vrai, sans toucher à celui de la machine : un
// système de fichiers en mémoire de 64 Kio, monté dans un processus fils et
// dans un espace de montage à lui (il disparaît avec le fils).
#include <QString>
#include <functional>

constexpr int TaillePetitDisque = 64 * 1024;

// Lance essai(dossier) dans le fils, dossier étant la racine du petit disque,
// et rend dans resultat ce que l'essai a rendu. Faux là où le système ne le
// permet pas (Linux seulement, et il faut le droit de monter).
bool SurPetitDisque(const std::function<QString(const QString &dossier)> &essai, QString &resultat);
