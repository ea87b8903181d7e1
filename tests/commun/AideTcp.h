#pragma once
// Aides des tests et des bancs des fenêtres TCP : réponse aux dialogues
// modaux et lecture de la trace avec ses couleurs.
#include "Trame.h"

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QPlainTextEdit;
class QTimer;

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

QStringList LignesTrace(const QPlainTextEdit *vue);
// Les morceaux d'une ligne, les morceaux voisins de même couleur réunis.
QList<MorceauTrace> MorceauxLigne(const QPlainTextEdit *vue, int ligne);
// Port TCP libre sur toutes les adresses locales au moment de l'appel.
quint16 PortLibre();
