#pragma once
// Réglages retenus d'une exécution à l'autre, par sorte de fenêtre : les
// dernières valeurs acceptées de chaque dialogue, les ports récents, les
// historiques d'envoi, les sessions récentes. Un fichier INI sous le dossier
// de configuration de l'utilisateur (organisation Marvesto). Un fichier
// absent, illisible ou abîmé donne les valeurs par défaut et une ligne sur
// la sortie d'erreur, jamais un refus de démarrer.
#include "ReglagesFenetres.h"
#include "ReponsesAutomatiques.h"
#include "Session.h"

#include <QSettings>
#include <QStringList>
#include <QVariantMap>
#include <memory>

constexpr int MaxPortsRecents = 10;
constexpr int MaxSessionsRecentes = 5;
// Un fichier INI plus gros n'est pas le nôtre : il est mis de côté.
constexpr qint64 TailleMaxIni = 16 * 1024 * 1024;
constexpr int LongCheminRecent = 1024;

// Ports trouvés, ceux utilisés récemment d'abord (du plus récent au plus
// ancien), les autres ensuite dans leur ordre ; un récent absent n'est pas
// ajouté.
QStringList PortsRecentsEnTete(const QStringList &trouves, const QStringList &recents);

class MemoireReglages {
public:
  // L'emplacement standard (organisation et application « Marvesto »).
  MemoireReglages();
  // Un fichier donné : pour les essais.
  explicit MemoireReglages(const QString &fichierIni);
  ~MemoireReglages();
  MemoireReglages(const MemoireReglages &) = delete;
  MemoireReglages &operator=(const MemoireReglages &) = delete;

  QString Fichier() const;

  // Les seules clés retenues et valables ; vide quand rien ne l'est encore,
  // pour qu'un dialogue garde alors ses propres valeurs.
  QVariantMap Reglages(SorteFenetre sorte) const;
  // Les clés de la table seulement, chacune contrôlée.
  void RetientReglages(SorteFenetre sorte, const QVariantMap &reglages);

  // Le plus récent d'abord, sans doublon.
  QStringList PortsRecents() const;
  void RetientPort(const QString &port);
  QStringList SessionsRecentes() const;
  void RetientSession(const QString &chemin);

  // La place de la fenêtre principale à sa dernière fermeture ; géométrie
  // nulle quand rien de valable n'est retenu.
  PlaceCadre Cadre() const;
  void RetientCadre(const PlaceCadre &place);
  // « Quitter » propose d'enregistrer la session tant que l'utilisateur n'a
  // pas coché « Ne plus demander ».
  bool DemandeSessionEnQuittant() const;
  void RetientDemandeSessionEnQuittant(bool demander);

  // Les dernières règles de réponse acceptées de la sorte, contrôlées comme
  // celles d'une session ; vide quand rien de valable n'est retenu.
  QList<RegleReponse> Regles(SorteFenetre sorte) const;
  void RetientRegles(SorteFenetre sorte, const QList<RegleReponse> &regles);

  QStringList Historique(SorteFenetre sorte) const;
  void RetientHistorique(SorteFenetre sorte, const QStringList &textes);

  // Écrit sur le disque ; faux si l'écriture a échoué (dit une fois).
  bool Synchronise();

private:
  void Ouvre(const QString &fichier);
  // Renomme le fichier à côté (jamais détruit) ; faux si c'est impossible :
  // la mémoire est alors vide et ne s'écrit pas.
  bool MetDeCote(const QString &fichier, const QString &quoi);
  void Avertit(const QString &message) const;
  QStringList Lus(const QString &cle) const;
  QStringList ListeBornee(const QString &cle, int max) const;
  void RetientEnTete(const QString &cle, const QString &valeur, int max);

  std::unique_ptr<QSettings> settings;
  mutable bool averti = false;
};

// La mémoire de l'exécution, installée au démarrage ; nullptr sans elle (les
// essais d'une fenêtre seule) : rien n'est alors retenu.
MemoireReglages *MemoireCourante();
// Les historiques d'envoi des trois sortes sont relus de la nouvelle mémoire.
void InstalleMemoire(MemoireReglages *memoire);

// L'historique d'envoi d'une sorte, partagé par toutes ses fenêtres et gardé
// dans la mémoire installée.
const QStringList &HistoriqueSorte(SorteFenetre sorte);
void AjouteHistorique(SorteFenetre sorte, const QString &texte);
// Change à chaque ajout : une marche dans l'historique repart alors du début.
quint64 RevisionHistorique(SorteFenetre sorte);
