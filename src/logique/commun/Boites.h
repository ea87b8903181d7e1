#pragma once
// Toutes les boîtes modales passent par ici : la couche fenêtres installe
// les vraies boîtes au démarrage, un test installe un enregistreur.
#include <QString>
#include <functional>

enum class TypeBoite {
  ErreurVoie,        // boîte du pilote : titre "Erreur", icône d'erreur, OK
  ErreurApplication, // boîte d'erreur standard : titre = nom de l'application
  Message            // boîte simple avec OK
};

using FonctionBoite = std::function<void(TypeBoite, const QString &)>;

// Remplace la fonction d'affichage ; rend la précédente.
FonctionBoite InstalleBoites(FonctionBoite f);

// Affiche (ou enregistre) une boîte ; rend la main quand elle est fermée.
void AfficheBoite(TypeBoite type, const QString &texte);

// Boîtes montrées depuis le démarrage : qui veut savoir si un appel en a
// montré une compare avant et après.
unsigned long long NombreBoites();

// Raccourcis.
void ErreurApplication(const QString &texte);
void MessageSimple(const QString &texte);
