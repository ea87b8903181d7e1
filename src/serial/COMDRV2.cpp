/*
 * Keeps the table of serial channels and measures their time-outs. Channels are numbered from 1 to
 * MaxVoies, so VoieLibre can return 0 when none is free. DemarreTimeOut must come before
 * TimeOutEcoule, and both read HeureEnMs, whose source InstalleHorloge can replace.
 */
#include "COMDRV2.h"

#include "Boites.h"

#include <QTime>
#include <utility>

TVoie Voies[MaxVoies + 1];

bool EstNT = false;
bool AdrCancelIo = false;

namespace {
FonctionHorloge &horloge() {
  static FonctionHorloge h;
  return h;
}
} // namespace

FonctionHorloge InstalleHorloge(FonctionHorloge f) {
  return std::exchange(horloge(), std::move(f));
}

std::int32_t HeureEnMs() {
  if (horloge())
    return horloge()();
  const QTime t = QTime::currentTime();
  return t.minute() * 60000 + t.second() * 1000 + t.msec();
}

void FixeNomPort(int voie, const QString &nom) { Voies[voie].NomPort = nom.left(LongNomPort); }

void RazVoie(int voie) {
  TVoie &v = Voies[voie];
  v.Occupee = false;
  v.Etat = 0;
  v.TimeOutCar = 0;
  v.Resultat = 0;
  v.HandleEvent = -1;
  v.HandleVoie = -1;
}

void DemarreTimeOut(int voie) { Voies[voie].Depart = HeureEnMs(); }

// The default clock restarts each hour, from 3599999 to 0: a start at 3599900 read again at 50
// gives 150 ms. A TimeOut must therefore stay under one hour.
bool TimeOutEcoule(int voie) {
  const TVoie &v = Voies[voie];
  const std::int32_t maintenant = HeureEnMs();
  std::int32_t ecoule = maintenant - v.Depart;
  if (maintenant < v.Depart) // l'heure a tourné
    ecoule = maintenant + 3600000 - v.Depart;
  return ecoule > v.TimeOut;
}

void InitialiseVoies() {
  InitCom();
  for (int i = 1; i <= MaxVoies; ++i)
    RazVoie(i);
}

int VoieLibre() {
  for (int i = 1; i <= MaxVoies; ++i)
    if (!Voies[i].Occupee)
      return i;
  return 0;
}

void ErreurVoie(const QString &message) { AfficheBoite(TypeBoite::ErreurVoie, message); }

void InitCom() {
  // Ici l'annulation d'une opération en cours existe toujours.
  EstNT = true;
  AdrCancelIo = true;
}
