#pragma once
// Envoi répété d'une fenêtre et attente entre deux reconnexions : de purs
// calculs sur un temps donné par l'appelant, pour que la fenêtre n'ait qu'à
// les consulter à chaque tick et que les essais avancent l'horloge à la main.
#include <QtGlobal>

enum class RaisonArret { Aucune, Utilisateur, Erreur, Reglages, Fermeture, Periode };

class RepetitionEnvoi {
public:
  static constexpr qint64 PeriodeMin = 10;
  static constexpr qint64 PeriodeMax = 3600 * 1000;
  static bool PeriodeValide(qint64 ms) { return ms >= PeriodeMin && ms <= PeriodeMax; }

  // Le premier envoi est dû tout de suite. Une période hors bornes ne démarre
  // rien et laisse la raison Periode.
  bool Demarre(qint64 periodeMs, qint64 maintenantMs);
  void Arrete(RaisonArret raison);

  // À chaque tick : vrai quand l'envoi est dû et que la voie est libre ; il
  // est alors compté. Un envoi dû pendant un échange qui attend encore part au
  // premier tick libre, puis l'échéance suivante reprend la grille de départ.
  bool Tick(qint64 maintenantMs, bool voieLibre);

  bool Actif() const { return actif; }
  qint64 Periode() const { return periode; }
  // Échéance du prochain envoi (déjà passée quand il attend la voie).
  qint64 Echeance() const { return debut + indice * periode; }
  quint64 Envoyes() const { return envoyes; }
  // Périodes sautées parce que la voie était prise ou le tick trop tard.
  quint64 Manquees() const { return manquees; }
  RaisonArret DerniereRaison() const { return raison; }

private:
  bool actif = false;
  qint64 periode = 0;
  qint64 debut = 0;
  qint64 indice = 0; // rang de l'échéance en cours sur la grille
  quint64 envoyes = 0;
  quint64 manquees = 0;
  RaisonArret raison = RaisonArret::Aucune;
};

// Reconnexion automatique : 1 s, puis le double à chaque échec, au plus 30 s.
class AttenteReconnexion {
public:
  static constexpr int PremiereMs = 1000;
  static constexpr int MaxMs = 30000;
  // Délai avant la prochaine tentative ; chaque appel compte une tentative.
  int Suivante();
  int Tentatives() const { return tentatives; }
  // Liaison établie : la prochaine coupure repart de 1 s.
  void Reussie() { tentatives = 0; }

private:
  int tentatives = 0;
};
