#pragma once
// Limite des descripteurs de fichiers du processus.

// Relève la limite douce à la limite dure : un serveur aux nombreux clients,
// avec des voies ouvertes, ne doit pas buter sur la limite douce par défaut
// (souvent 1024). Rend la limite douce en vigueur après l'appel, -1 là où
// le système n'en a pas.
long long RelevePlafondDescripteurs();

// Réserve de descripteurs : quelques-uns tenus ouverts, pour que des clients
// en foule ne prennent jamais les derniers. Sans descripteur libre, le reste
// du programme s'arrête net (GLib ne démarre plus de fil) ; la réserve, rendue
// au processus, lui en laisse, et le serveur ferme les clients en trop.
namespace ReserveDescripteurs {
constexpr int Taille = 8;
// Ouvre la réserve (une seule fois ; sans effet là où le système n'a pas de
// limite de ce genre).
void Prepare();
// Vrai s'il reste de la marge : la réserve entière, et un descripteur libre
// en plus. Sinon la réserve est rendue au processus et le client qui vient
// d'arriver est de trop. Refaite dès que des descripteurs reviennent.
bool Marge();
// Descripteurs tenus en ce moment (pour les essais).
int Tenus();
// Accepte et ferme aussitôt les clients en attente sur la socket d'écoute
// (non bloquante) quand il n'y a plus de descripteur : la file se vide au
// lieu de réveiller le serveur sans fin, le client voit sa connexion fermée.
// La réserve est d'abord rendue, pour que l'acceptation trouve une place.
// Rend le nombre de clients fermés.
int FermeClientsEnTrop(long long ecoute);
// À chaque tic du serveur : un client en attente sans marge pour lui est
// fermé ici (Qt 6.4, après une première erreur d'acceptation, rapporte les
// suivantes comme passagères et réessaie sans fin, sans rien dire). Rend le
// nombre de clients fermés.
int Surveille(long long ecoute);
} // namespace ReserveDescripteurs
