#pragma once
// Limite des descripteurs de fichiers du processus.

// Relève la limite douce à la limite dure : un serveur aux nombreux clients,
// avec des voies ouvertes, ne doit pas buter sur la limite douce par défaut
// (souvent 1024). Rend la limite douce en vigueur après l'appel, -1 là où
// le système n'en a pas.
long long RelevePlafondDescripteurs();
