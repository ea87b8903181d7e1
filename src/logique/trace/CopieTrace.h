#pragma once
// Une copie de la trace vers un fichier, mise en forme et écrite par un fil à
// part depuis un instantané : la trace continue de recevoir et de perdre ses
// plus anciennes lignes sans que la copie en perde une. Le fichier visé
// n'est remplacé qu'une fois la copie complète, et seulement s'il est un
// fichier ordinaire ou n'existe pas encore (TFichierSur).
#include "ModeleTrace.h"

#include <QString>
#include <memory>

class CopieTrace {
public:
  CopieTrace(InstantaneTrace instantane, const QString &chemin, bool html);
  // Abandonne une copie inachevée sans l'attendre : le fichier reste tel qu'il était.
  ~CopieTrace();
  CopieTrace(const CopieTrace &) = delete;
  CopieTrace &operator=(const CopieTrace &) = delete;

  bool Finie() const;
  bool Ok() const;
  QString Erreur() const;

private:
  struct Partage;
  std::shared_ptr<Partage> partage;
};
