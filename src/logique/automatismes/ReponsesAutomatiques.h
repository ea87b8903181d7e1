#pragma once
// Réponses automatiques d'une fenêtre : « quand ceci arrive, envoyer cela »,
// pour jouer l'appareil absent. La logique choisit la règle et l'heure de la
// réponse ; le cœur de la fenêtre la prépare (trailers), l'écrit et la trace.
// Une réponse n'est jamais une réception : elle ne redéclenche aucune règle.
#include "Motif.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <deque>
#include <optional>

struct RegleReponse {
  QString motif;
  QString reponse; // notation des trames
  bool active = true;
  bool avecTrailers = true; // ceux de la fenêtre, ou la réponse telle quelle
  int delaiMs = 0;
  bool operator==(const RegleReponse &) const = default;
};

constexpr int MaxRegles = 100;
constexpr int DelaiReponseMaxMs = 60000;
// Réponses par seconde au plus, par fenêtre : au-delà les règles se mettent
// en pause, une boucle entre deux fenêtres ne fait pas d'orage.
constexpr int PlafondReponsesDefaut = 100;
constexpr int PlafondReponsesMax = 10000;
// Réponses retardées en attente au plus.
constexpr int MaxReponsesEnAttente = 256;
constexpr int VersionFichierRegles = 1;

// La raison si la règle ne peut pas servir (motif, réponse, délai).
bool RegleValide(const RegleReponse &r, QString *erreur = nullptr);

// Une réponse à écrire : le texte de la règle, vers qui a parlé.
struct ReponsePrete {
  int regle = -1;
  QString texte;
  bool avecTrailers = true;
  std::uint64_t source = 0; // la liaison de la demande (le client du serveur)
};

// Ce qu'une réception a donné.
struct DecisionReponse {
  int regle = -1;                       // la règle qui a répondu ; -1 : aucune
  bool miseEnPause = false;             // le plafond vient d'être atteint
  std::optional<ReponsePrete> aussitot; // sans délai : à écrire tout de suite
};

// "Réponses automatiques en pause : plus de 100 réponses par seconde".
QString TextePause(int plafond);
QString TexteTropEnAttente();

class ReponsesAutomatiques {
public:
  ReponsesAutomatiques();
  // Tout ou rien : les règles remplacées, les compteurs remis à zéro et les
  // réponses en attente oubliées ; erreur nomme la première règle refusée.
  bool Remplace(const QList<RegleReponse> &regles, QString *erreur = nullptr);
  const QList<RegleReponse> &Regles() const { return regles; }
  const QList<int> &Coups() const { return coups; }
  void RemetCoups();
  bool Allume(int index, bool active);

  // Les règles ne servent que si la fenêtre les a mises en marche.
  bool EnMarche() const { return marche; }
  void MetEnMarche(bool oui);
  bool EnPause() const { return pause; }
  void Reprend();
  int Plafond() const { return plafond; }
  bool ChangePlafond(int parSeconde);

  // Une réception (une trame quand la fenêtre les sépare) : au plus une
  // réponse, de la première règle allumée dont le motif la couvre.
  // maintenantMs : horloge monotone.
  DecisionReponse Recoit(const QByteArray &recu, std::int64_t maintenantMs,
                         std::uint64_t source = 0);
  // Les réponses retardées dont l'heure est venue, dans l'ordre de leur heure.
  QList<ReponsePrete> Echues(std::int64_t maintenantMs);
  // Heure de la prochaine réponse retardée ; -1 s'il n'y en a pas.
  std::int64_t ProchaineEcheance() const;
  int EnAttente() const { return int(attente.size()); }
  // La liaison fermée : plus rien à écrire.
  void OublieAttente() { attente.clear(); }

private:
  QList<RegleReponse> regles;
  QList<Motif> motifs;
  QList<int> coups;
  bool marche = false;
  bool pause = false;
  int plafond = PlafondReponsesDefaut;
  std::deque<std::int64_t> dernieres; // heures des réponses de la dernière seconde
  struct Attente {
    std::int64_t heure;
    ReponsePrete reponse;
  };
  std::deque<Attente> attente; // triée par heure
};

// Contrôle d'un tableau JSON de règles ; contexte préfixe le message.
bool ValideReglesJson(const QJsonValue &valeur, const QString &contexte,
                      QList<RegleReponse> &sortie, QString &erreur);
QJsonArray ReglesVersJson(const QList<RegleReponse> &regles);
// Le fichier d'échange : {"type": "réponses automatiques marvesto", "version": 1,
// "regles": [...]}.
bool DecodeFichierRegles(const QByteArray &octets, QList<RegleReponse> &sortie, QString &erreur);
QByteArray EncodeFichierRegles(const QList<RegleReponse> &regles);
bool LitFichierRegles(const QString &chemin, QList<RegleReponse> &sortie, QString &erreur);
bool EcritFichierRegles(const QString &chemin, const QList<RegleReponse> &regles, QString &erreur);
