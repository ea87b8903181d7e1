#include "Version.h"

#include <windows.h>

#include <vector>

// La ressource de version de l'exécutable, table française en Windows-1252.
QString VersionApplication() {
  char chemin[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(nullptr, chemin, MAX_PATH);
  if (n == 0 || n >= MAX_PATH)
    return {};
  DWORD inutile = 0;
  const DWORD taille = GetFileVersionInfoSizeA(chemin, &inutile);
  if (taille == 0)
    return {};
  std::vector<char> bloc(taille, 0);
  if (!GetFileVersionInfoA(chemin, 0, taille, bloc.data()))
    return {};
  void *valeur = nullptr;
  UINT longueur = 0;
  if (!VerQueryValueA(bloc.data(), "\\StringFileInfo\\040C04E4\\FileVersion", &valeur, &longueur) ||
      !valeur || longueur == 0)
    return {};
  // La longueur compte le zéro final ; le texte est en Windows-1252.
  const char *texte = static_cast<const char *>(valeur);
  UINT l = 0;
  while (l < longueur && texte[l])
    ++l;
  return QString::fromLatin1(texte, qsizetype(l));
}
