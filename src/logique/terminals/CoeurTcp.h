#pragma once
// Le cœur des deux fenêtres TCP, client et serveur : leur séquence de départ
// menée par la minuterie, leurs réglages, leur trace. Les sockets restent aux
// fenêtres ; elles rapportent ici ce qui arrive.
#include "CoeurTerminal.h"

#include <cstdint>

// Étapes du départ d'une fenêtre TCP.
enum class EtapeTcp : std::int32_t {
  Creee = 0,           // première minuterie : passe à Reglages
  Reglages = 1,        // deuxième minuterie : le dialogue s'ouvre
  PremierDialogue = 2, // premier dialogue ouvert, les minuteries ne font rien
  Ouverture = 5,       // (re)connexion ou (re)mise en écoute à la minuterie suivante
  EnMarche = 10        // les événements des sockets mènent la fenêtre
};

class IVueTcp : public SortieTrace {
public:
  // Le dialogue partagé sert une autre fenêtre.
  virtual bool DialogueOccupe() const = 0;
  // Premier dialogue. Vrai s'il est accepté (réglages appliqués) ; faux s'il
  // est refusé, la fenêtre alors fermée, ou si elle a disparu pendant le
  // dialogue : le cœur n'est alors plus touché.
  virtual bool PremiersReglages() = 0;
  // Connexion ou écoute, selon la fenêtre.
  virtual void OuvreLien() = 0;
  // Un tic en marche.
  virtual void PasEnMarche() {}

protected:
  ~IVueTcp() = default;
};

// Un envoi qui n'est pas parti d'un coup : la socket redit qu'elle est prête
// une fois tout parti, une seule fois.
class SuiviEnvoi {
public:
  // Après chaque écriture de la socket, avec ce qui reste à écrire ; vrai
  // quand l'avis « prête » est à tracer.
  bool Ecrit(std::int64_t reste);
  void Oublie() { enAttente = false; }
  bool EnAttente() const { return enAttente; }

private:
  bool enAttente = false;
};

class CoeurTcp : public CoeurTerminal {
public:
  CoeurTcp(const RegleEmission &regle, IVueTcp &vue);

  EtapeTcp Etape = EtapeTcp::Creee;
  int Port = 0;
  // Client : après une coupure ou un échec, la connexion est retentée.
  bool Reconnexion = false;

  void Pas();
  // Réglages acceptés, ou déjà posés par une session (sans premier
  // dialogue) : le lien est (r)ouvert au tic suivant.
  void Relance();

  // Le client a perdu sa connexion ou n'a pas pu la faire : avec la
  // reconnexion, une tentative est prévue (1 s, puis le double, au plus
  // 30 s) et dite une fois.
  void LienPerdu();
  // Connecté : la prochaine coupure repart de 1 s.
  void LienEtabli() { attente.Reussie(); }
  bool ReconnexionPrevue() const { return prochaine >= 0; }

  // Les lignes d'état des deux fenêtres.
  void TraceEvenement(const QString &texte, const QString &qui = {});
  void TraceEcriture(std::int64_t disponibles, const QString &suite = {});
  // Une erreur de socket, traitée : le code est remis à 0.
  void TraceErreur(int &code);
  // "Erreur : " puis le code et son texte, en rouge.
  void TraceErreur(int code, const QString &texte);

private:
  IVueTcp &vue;
  AttenteReconnexion attente;
  std::int64_t prochaine = -1; // échéance de la tentative prévue ; -1 : aucune
};
