#pragma once
// Aides des tests et des bancs des fenêtres TCP : réponse aux dialogues
// modaux et lecture de la trace avec ses couleurs.
#include "Trame.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class TVueTrace;
class QTimer;
class TFenSelIp;

// Répond aux prochaines ouvertures modales d'un dialogue, dans l'ordre :
// chaque réponse prépare le dialogue ouvert puis l'accepte ou le refuse,
// à moins que la préparation ne l'ait fermé elle-même.
class RepondeurDialogue : public QObject {
  Q_OBJECT
public:
  explicit RepondeurDialogue(QDialog *dialogue);
  void Ajoute(std::function<void(QDialog *)> prepare, bool accepte);
  int Restantes() const { return int(reponses.size()); }
  int Repondues() const { return repondues; }

private:
  void Regarde();
  struct Reponse {
    std::function<void(QDialog *)> prepare;
    bool accepte;
  };
  QPointer<QDialog> dialogue;
  QList<Reponse> reponses;
  QTimer *minuterie;
  int repondues = 0;
};

QStringList LignesTrace(const TVueTrace *vue);
// Les morceaux d'une ligne, les morceaux voisins de même couleur réunis.
QList<MorceauTrace> MorceauxLigne(const TVueTrace *vue, int ligne);
// Port TCP libre sur toutes les adresses locales au moment de l'appel.
quint16 PortLibre();
// Le dialogue des réglages vers 127.0.0.1 et un port : jamais l'adresse
// par défaut.
void ReglageLocal(TFenSelIp *dialogue, quint16 port);

// Le plus long arrêt de la boucle d'événements pendant la mesure : le plus
// long écart entre deux tours d'une minuterie de 1 ms.
class PoulsBoucle : public QObject {
  Q_OBJECT
public:
  PoulsBoucle();
  void Demarre();
  void Arrete();
  double ArretMaxMs() const { return double(arretMax) / 1e6; }

private:
  QTimer *minuterie;
  QElapsedTimer horloge;
  qint64 dernier = 0;
  qint64 arretMax = 0;
};
