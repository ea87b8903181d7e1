#pragma once
// L'automate d'une voie série : un pas par tic de 10 ms, chaque appel au
// pilote démarre ou scrute une opération et rend la main. La fenêtre série
// et les bancs le font avancer ; il ne connaît d'elle que IVueSerie.
#include "CoeurTerminal.h"
#include "IdentitePort.h"
#include "LigneSerie.h"

#include <QObject>
#include <cstdint>
#include <deque>

// États de l'automate, rangés dans Etat de la voie ; les numéros sont ceux
// que le pilote reçoit comme état suivant.
enum class EtatSerie : std::int32_t {
  NonDemarre = 0,
  Demarrage = 1,
  DialogueDemarrage = 2, // le dialogue de départ est ouvert
  Ouverture = 5,
  Configuration = 6,
  DemarrageLigne = 7,
  Repos = 10,
  CaptureLongueur = 11,
  AttenteCarFin = 12,
  CollecteFile = 13,
  Emission = 20,
  EcritureEnCours = 21,
  Perdue = 30, // périphérique disparu, port fermé, voie gardée : on le guette
  OuvertureEnCours = 99
};

enum class ReponseDepart {
  PasPret, // le dialogue sert ailleurs : on réessaie au tic suivant
  Accepte, // port nommé et réglages appliqués
  Refuse
};

// Ce que l'automate demande à sa fenêtre.
class IVueSerie : public SortieTrace {
public:
  // Le dialogue de départ, modal.
  virtual ReponseDepart DialogueDepart() = 0;
  // Départ refusé ou port qui ne s'ouvre pas : la fenêtre se ferme.
  virtual void FermeFenetre() = 0;
  // Une trame attend ou non d'être écrite.
  virtual void EmissionLibre(bool libre) = 0;
  // La voie perdue est rouverte (son chemin a pu changer).
  virtual void VoieRetrouvee() {}

protected:
  ~IVueSerie() = default;
};

// La voie est aussi la liaison de ses émissions : l'automate l'écrit par
// Envoie, à son état d'émission.
class AutomateSerie : public QObject, public CoeurTerminal, public Liaison {
  Q_OBJECT
public:
  AutomateSerie(int voie, IVueSerie &vue, QObject *parent = nullptr);

  const int Voie;
  // Longueur de la trame qui attend dans BufEcrit ; 0 quand aucune.
  std::int32_t LongEmission = 0;
  // Les réglages ont changé : la voie est reconfigurée au prochain repos.
  bool Reconfigurer = false;

  EtatSerie Etat() const;
  void FixeEtat(EtatSerie e);

  // Un tic.
  void Pas();
  // Prend la trame du texte si aucune n'attend ; faux sinon, ou si elle est
  // refusée (l'erreur est montrée).
  bool Emet(const QString &texte);
  // Réglages et port déjà posés (ouverture d'une session) : le départ se fait
  // sans le dialogue ; un port absent ou occupé se dit par l'ouverture,
  // pour cette voie seule.
  void DemarreSansDialogue() { sansDialogue = true; }
  // La fenêtre se ferme : plus aucun pas, même au retour d'un appel en cours.
  void Arrete() { arrete = true; }
  bool Arretee() const { return arrete; }

  // Aucun échange n'attend : ni trame à écrire, ni écriture en cours, ni
  // réponse attendue à la dernière émission.
  bool Libre() const override;

  // La liaison : la voie ouverte prend toujours la trame (l'automate n'y
  // arrive qu'au repos) ; elle est partie quand la ligne a pris son dernier
  // octet.
  QString Empechement() const override { return {}; }
  bool Ecrit(const QByteArray &octets) override;
  std::int64_t Depart() const override { return fin; }

  // Le port tel que l'utilisateur l'a nommé (lien stable compris) ; sans
  // elle, l'identité est cherchée à l'ouverture depuis NomPort.
  IdentitePort Identite;
  VeillePort Veille;

  // Lignes de modem et BREAK ; l'envoi d'un fichier, morceau par morceau
  // par le chemin d'écriture habituel.
  ModemSerie Modem;
  EnvoiFichier Fichier;
  // Un BREAK de Modem.DureeBreakMs, tracé ; faux sans port ou s'il échoue.
  bool Break();
  // Faux (erreur dite par le texte) quand le fichier ne s'ouvre pas ou
  // qu'un autre part encore.
  bool EnvoieFichier(const QString &chemin, QString &erreur);
  // Port ouvert et configuré.
  bool LigneOuverte() const;

protected:
  // La voie n'écrit qu'à son repos : la trame attend son tour dans une file.
  bool EnvoieAutomatique(Liaison &lien, const QByteArray &trame, QString &raison) override;

private:
  void Demarre();
  void PasRepos();
  void Perd();
  void PasPerdue();
  void TraceReception(const QString &entete, bool complete);
  bool MorceauSuivant();
  void EcritMorceau();
  void MorceauParti();
  void FinFichier(bool complet);
  IVueSerie &vue;
  bool morceauFichier = false; // la trame qui attend ou part est un morceau de fichier
  std::int64_t LongMorceau = 0;
  bool arrete = false;
  bool attendReponse = false;
  std::int64_t finEcriture = 0;
  std::int64_t fin = -1; // le départ de la dernière écriture ; -1 : pas encore
  bool sansDialogue = false;
  std::deque<QByteArray> fileAuto; // trames automatiques qui attendent le repos
  bool emissionAuto = false;       // la trame de BufEcrit en est une
};
