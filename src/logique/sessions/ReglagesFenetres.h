#pragma once
// Réglages d'une fenêtre terminal vus comme une table clé / valeur par sorte
// de fenêtre : ce que les sessions enregistrent et ce que la mémoire des
// réglages garde. Chaque valeur lue du dehors passe par la table des bornes,
// les mêmes que celles des dialogues.
#include "ReglagesTerminal.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <optional>
#include <variant>

enum class SorteFenetre { Serie, ClientIp, ServeurIp, Udp };

struct TVoie;

// "serie", "client", "serveur", "udp" : le nom écrit dans les fichiers.
QString NomSorte(SorteFenetre sorte);
std::optional<SorteFenetre> SorteDepuisNom(const QString &nom);
QList<SorteFenetre> ToutesLesSortes();

enum class TypeReglage { Booleen, Entier, Texte };

// Les fenêtres qui ont un réglage, en masque.
namespace Fenetres {
constexpr unsigned Serie = 1, Client = 2, Serveur = 4, Udp = 8, Tcp = Client | Serveur,
                   Ip = Tcp | Udp, Toutes = Serie | Ip;
} // namespace Fenetres
unsigned BitSorte(SorteFenetre sorte);

// Où le cœur garde la valeur : un champ des réglages communs, de leurs
// trailers ou de la voie série. Vide : la fenêtre la tient elle-même (port,
// adresse, reconnexion, extrémité locale UDP) et la pose par sa carte.
using MembreReglage =
    std::variant<std::monostate, bool ReglagesTerminal::*, std::int32_t ReglagesTerminal::*,
                 QString ReglagesTerminal::*, bool Trailers::*, int Trailers::*,
                 std::int32_t TVoie::*, std::uint8_t TVoie::*, bool TVoie::*>;

// Où le dialogue pose la case d'un réglage booléen qui a un libellé.
enum class PlaceReglage {
  Dialogue, // à sa place dans le dessin du dialogue, posée à la main
  Trace     // dans le groupe « Trace », à la suite, dans l'ordre de la table
};

struct DefReglage {
  const char *cle; // nom dans les sessions et les réglages retenus
  TypeReglage type;
  // Entier : bornes incluses ; Texte : longueur maximale (min ignoré).
  qint64 min = 0;
  qint64 max = 0;
  // Entier : si non vide, les seules valeurs permises (vitesses, parité...).
  QList<int> choix;
  QVariant defaut; // celui d'une fenêtre neuve, de son dialogue et d'une session
  MembreReglage membre{};
  unsigned fenetres = Fenetres::Toutes;
  // Booléen : le texte de sa case dans le dialogue, nommée "Sel" + clé ;
  // nul : le dialogue a son propre contrôle.
  const char *libelle = nullptr;
  PlaceReglage place = PlaceReglage::Dialogue;
};

// Tous les réglages, toutes fenêtres confondues, dans l'ordre des dialogues.
const QList<DefReglage> &TousLesReglages();
// La table d'une sorte, dans l'ordre du dialogue.
const QList<DefReglage> &TableReglages(SorteFenetre sorte);
const DefReglage *TrouveReglage(SorteFenetre sorte, const QString &cle);
// Les valeurs d'un dialogue neuf.
QVariantMap ReglagesParDefaut(SorteFenetre sorte);

// Contrôle d'une valeur : rend la valeur typée (bool, int, QString) ou, en
// cas de refus, remplit erreur (« attendu ... »). depuisTexte admet les
// textes "true", "9600" que rend un fichier INI ; un JSON doit porter le bon
// type.
std::optional<QVariant> ValideReglage(const DefReglage &def, const QVariant &valeur,
                                      bool depuisTexte, QString *erreur = nullptr);

// Tous les réglages d'un objet JSON : clés inconnues ignorées, clés absentes
// prises aux valeurs par défaut. Faux au premier refus, avec la clé (préfixée
// de contexte) et la raison dans erreur.
bool ValideReglagesJson(SorteFenetre sorte, const QJsonObject &objet, const QString &contexte,
                        QVariantMap &sortie, QString &erreur);
QJsonObject ReglagesVersJson(SorteFenetre sorte, const QVariantMap &reglages);

// Un texte d'une ligne : ni caractère de commande ni retour.
bool TexteSansCommande(const QString &texte);

// La valeur d'un réglage dans les structures du cœur ; invalide pour un
// réglage sans membre (ou de la voie quand v est nul).
QVariant LitMembre(const DefReglage &def, const ReglagesTerminal &r, const TVoie *v = nullptr);
// Pose la valeur, déjà contrôlée ; rien pour un réglage sans membre.
void PoseMembre(const DefReglage &def, const QVariant &valeur, ReglagesTerminal &r,
                TVoie *v = nullptr);
// Un membre des réglages communs (ou de leurs trailers), pas de la voie.
bool MembreCommun(const DefReglage &def);
bool MembreVoie(const DefReglage &def);
