#pragma once
// Identité d'un port série qui survit à un débranchement : le lien stable
// qui le nomme (/dev/serial/by-id/... sous Linux, ou le lien que
// l'utilisateur a tapé), sinon son chemin. Seuls QDir et QFileInfo servent :
// là où le dossier des liens n'existe pas (Windows), l'identité est le nom
// du port (COM3) et on le retrouve sous ce nom.
#include <QString>
#include <QtGlobal>
#include <functional>

struct IdentitePort {
  QString chemin;     // le périphérique ouvert (/dev/ttyUSB0)
  QString lien;       // lien stable qui y mène ; vide sans lien
  quint64 numero = 0; // du périphérique à l'identification ; 0 : inconnu
  bool operator==(const IdentitePort &) const = default;
};

// Pour les réglages et les sessions, et retour ; un texte illisible donne
// une identité vide.
QString TexteIdentite(const IdentitePort &identite);
IdentitePort IdentiteDeTexte(const QString &texte);

// Le dossier des liens stables de la plate-forme.
QString DossierLiensPorts();

// nom : ce que l'utilisateur a choisi ou tapé. Un lien tapé est gardé tel
// quel ; sinon on cherche dans dossierLiens un lien qui mène au périphérique.
IdentitePort IdentifiePort(const QString &nom, const QString &dossierLiens = DossierLiensPorts());

// Où est le port maintenant : le périphérique où mène le lien, sinon le même
// chemin s'il existe avec le même numéro (jamais un pseudo-terminal sans
// lien) ; vide tant qu'il n'est pas revenu. Avec un lien, le chemin seul ne
// suffit pas : un autre adaptateur a pu prendre ce numéro.
// present juge qu'un chemin sans lien est là (par défaut : le fichier existe) ;
// une plate-forme dont les ports ne sont pas des fichiers donne le sien.
QString RetrouvePort(const IdentitePort &identite,
                     const std::function<bool(const QString &)> &present = {});

// Veille d'une voie série dont le périphérique a disparu : la perte se dit
// une fois, le port est cherché à intervalle régulier (pas à chaque tick),
// et une réouverture qui échoue (périphérique revenu mais pas encore prêt)
// se réessaie en silence.
class VeillePort {
public:
  static constexpr qint64 IntervalleMs = 500;

  // Vrai la première fois seulement : la fenêtre trace alors la perte.
  bool Perdue(const IdentitePort &identite, qint64 maintenantMs);
  // Rien ne pourra montrer que ce qui revient est le même périphérique (un
  // pseudo-terminal sans lien, un autre numéro sous le même nom) : la
  // veille cesse, la ligne est perdue pour de bon.
  bool PourDeBon() const { return pourDeBon; }
  bool EnVeille() const { return enVeille; }
  const IdentitePort &Identite() const { return identite; }
  // Le chemin à rouvrir quand l'intervalle est passé et que le port est là ;
  // vide sinon.
  QString AEssayer(qint64 maintenantMs, const std::function<bool(const QString &)> &present = {});
  // Réouverture réussie : la veille cesse, la fenêtre trace le retour.
  void Retrouvee() { enVeille = false; }
  // Réouverture refusée : nouvel essai à l'intervalle suivant.
  void Echec(qint64 maintenantMs) { prochain = maintenantMs + IntervalleMs; }
  int Essais() const { return essais; }

private:
  IdentitePort identite;
  bool enVeille = false;
  bool pourDeBon = false;
  qint64 prochain = 0;
  int essais = 0;
};
