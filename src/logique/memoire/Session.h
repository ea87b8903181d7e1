#pragma once
// Fichier de session : toutes les fenêtres terminal ouvertes, chacune avec sa
// sorte, ses réglages, sa place dans le cadre, le texte de sa zone d'envoi,
// ses trames enregistrées, ses réponses automatiques et sa séquence. Relu tout ou rien : un fichier
// refusé n'ouvre aucune fenêtre.
#include "ReglagesFenetres.h"
#include "ReponsesAutomatiques.h"
#include "Sequence.h"
#include "TramesEnregistrees.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QVariantMap>

constexpr int VersionSession = 1;
constexpr int MaxFenetresSession = 64;
constexpr int BorneGeometrie = 32767;

struct FenetreSession {
  SorteFenetre sorte = SorteFenetre::Serie;
  // Les clés de la table de la sorte, toutes présentes et contrôlées.
  QVariantMap reglages;
  // Place dans le cadre ; nulle quand le fichier n'en donne pas.
  QRect geometrie;
  QString texte;
  QList<TrameEnregistree> trames;
  int periodeRepetition = 500;
  // Absentes des fichiers d'avant : aucune règle, aucune étape.
  QList<RegleReponse> reponses;
  Sequence sequence;
};

// Place de la fenêtre principale : sa géométrie hors agrandissement (nulle
// quand rien n'est connu) et si elle était agrandie.
struct PlaceCadre {
  QRect geometrie;
  bool agrandi = false;
  bool operator==(const PlaceCadre &) const = default;
};

// Une place du fichier ou des réglages retenus : faux si la géométrie sort
// des bornes (largeur et hauteur de 1 à BorneGeometrie, coin à ±BorneGeometrie).
bool PlaceCadreValide(const QRect &geometrie);

struct Session {
  QList<FenetreSession> fenetres;
  // Absente des fichiers d'avant : le cadre reste alors où il est.
  PlaceCadre cadre;
};

// Faux avec la raison en français (version plus récente, JSON illisible,
// valeur refusée avec sa clé) ; session reste alors vide.
bool DecodeSession(const QByteArray &octets, Session &session, QString &erreur);
QByteArray EncodeSession(const Session &session);
bool LitSession(const QString &chemin, Session &session, QString &erreur);
// Refuse d'écrire ce que la relecture refuserait (trop gros).
bool EcritSession(const QString &chemin, const Session &session, QString &erreur);
