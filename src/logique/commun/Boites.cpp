#include "Boites.h"

#include <utility>

namespace {
FonctionBoite &fonction() {
  static FonctionBoite f;
  return f;
}
unsigned long long nombre = 0;
} // namespace

unsigned long long NombreBoites() { return nombre; }

FonctionBoite InstalleBoites(FonctionBoite f) { return std::exchange(fonction(), std::move(f)); }

void AfficheBoite(TypeBoite type, const QString &texte) {
  // Copie : la fonction peut être remplacée pendant la boucle modale.
  FonctionBoite f = fonction();
  ++nombre; // compté avant la boucle modale, où d'autres fenêtres avancent
  if (f)
    f(type, texte);
}

void ErreurApplication(const QString &texte) { AfficheBoite(TypeBoite::ErreurApplication, texte); }

void MessageSimple(const QString &texte) { AfficheBoite(TypeBoite::Message, texte); }
