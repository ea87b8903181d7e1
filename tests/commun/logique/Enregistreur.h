#pragma once
// Remplace les boîtes modales par un enregistreur qui rend la main tout de suite.
#include "Boites.h"

#include <QList>
#include <QString>

struct BoiteVue {
  TypeBoite type;
  QString texte;
};

class EnregistreurBoites {
public:
  EnregistreurBoites();
  ~EnregistreurBoites();
  EnregistreurBoites(const EnregistreurBoites &) = delete;
  EnregistreurBoites &operator=(const EnregistreurBoites &) = delete;

  QList<BoiteVue> boites;
  QStringList textes() const;
  void vide() { boites.clear(); }

private:
  FonctionBoite precedente;
};
