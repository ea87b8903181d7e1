#pragma once
#include <QString>

// Ce qu'un dialogue constructeur remet à la fenêtre qui l'a montré : la trame
// en notation, telle que ses éditions la montrent (l'utilisateur a pu la retoucher).
struct ResultatTrame {
  QString entete;
  QString suite;
  QString Texte() const { return entete + suite; }
};
