#pragma once
// Ce que le cœur d'une fenêtre terminal tient pour ses automatismes : ses
// règles de réponse et sa séquence, menées par ses réceptions et son tic.
// Le cœur prête sa sortie : écrire un texte de trame sur la liaison (avec
// ou sans ses trailers, vers un client donné) et tracer une ligne. Une
// réponse ou une trame de séquence ne repasse jamais par Recu : une réponse
// ne déclenche aucune règle.
#include "ReponsesAutomatiques.h"
#include "Sequence.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class SortieAutomatismes {
public:
  // Faux quand la liaison ne l'a pas prise, avec la raison. reponse : une
  // réponse automatique, vers la liaison source (Liaison::Numero) de la
  // demande ; sinon une trame de séquence, par l'envoi ordinaire de la
  // fenêtre, source ignorée.
  virtual bool EcritTexte(const QString &texte, bool avecTrailers, std::uint64_t source,
                          bool reponse, QString &raison) = 0;
  virtual void TraceLigne(const QString &texte, bool rouge) = 0;
  // La séquence est finie (au bout, à son échec ou arrêtée) : son rapport.
  virtual void SequenceFinie(const RapportSequence &) {}

protected:
  ~SortieAutomatismes() = default;
};

class Automatismes {
public:
  explicit Automatismes(SortieAutomatismes &sortie) : sortie(sortie) {}
  ReponsesAutomatiques Reponses;
  DeroulementSequence Deroulement;

  // Une réception (une trame quand la fenêtre les sépare), de ce client ;
  // us : horloge monotone de l'échange.
  void Recu(const QByteArray &trame, std::uint64_t source, std::int64_t us);
  // Le tic de la fenêtre : réponses retardées échues, séquence.
  void Tic(std::int64_t us);
  void DemarreSequence(std::int64_t us) { Execute(Deroulement.Demarre(us), us); }
  void ReprendSequence(std::int64_t us) { Execute(Deroulement.Reprend(us), us); }
  void ArreteSequence(std::int64_t us) { Execute(Deroulement.Arrete(us), us); }

private:
  void Repond(const ReponsePrete &r);
  void Execute(QList<ActionSequence> actions, std::int64_t us);
  SortieAutomatismes &sortie;
};
