#pragma once
// Réglages d'une fenêtre terminal vus comme une table clé / valeur par sorte
// de fenêtre : ce que les sessions enregistrent et ce que la mémoire des
// réglages garde. Chaque valeur lue du dehors passe par la table des bornes,
// les mêmes que celles des dialogues.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

enum class SorteFenetre { Serie, ClientIp, ServeurIp };

// "serie", "client", "serveur" : le nom écrit dans les fichiers.
QString NomSorte(SorteFenetre sorte);
std::optional<SorteFenetre> SorteDepuisNom(const QString &nom);
QList<SorteFenetre> ToutesLesSortes();

enum class TypeReglage { Booleen, Entier, Texte };

struct DefReglage {
  const char *cle;
  TypeReglage type;
  // Entier : bornes incluses ; Texte : longueur maximale (min ignoré).
  qint64 min = 0;
  qint64 max = 0;
  // Entier : si non vide, les seules valeurs permises (vitesses, parité...).
  QList<int> choix;
  QVariant defaut;
};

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
