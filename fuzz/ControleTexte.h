#pragma once
// Ce qu'un lecteur rend va dans la trace : une ligne de texte, bornée, sans
// caractère de commande. Sinon le fuzzing s'arrête sur une trouvaille.
#include <QString>
#include <cstdlib>

inline void ControleTexte(const QString &s) {
  if (s.size() > 4096)
    std::abort();
  for (QChar c : s)
    if (c.unicode() < 0x20)
      std::abort();
}
