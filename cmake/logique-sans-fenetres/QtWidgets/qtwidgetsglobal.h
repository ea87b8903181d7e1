// Chaque en-tête de QtWidgets passe par celui-ci : la logique (QtCore
// seulement) qui en inclut un ne compile pas.
#error "la logique n'inclut aucun en-tête de fenêtre (QtWidgets)"
