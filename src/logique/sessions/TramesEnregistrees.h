#pragma once
// Trames enregistrées d'une fenêtre : un nom et un texte de trame, envoyés
// d'un clic ou par F1..F12, gardés dans la session et échangés entre
// collègues en petit fichier JSON.
#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <optional>

struct TrameEnregistree {
  QString nom;
  QString texte;
  bool operator==(const TrameEnregistree &) const = default;
};

constexpr int MaxTrames = 100;
constexpr int LongNomTrame = 64;
// Une zone d'envoi n'a jamais besoin de plus de trois buffers de 16 Ko.
constexpr int LongTexteTrame = 3 * 16384;
constexpr int VersionFichierTrames = 1;

// Nom d'une ligne, non vide une fois les blancs retirés ; rend le nom nettoyé.
std::optional<QString> NomTrameValide(const QString &nom, QString *erreur = nullptr);
bool TexteTrameValide(const QString &texte, QString *erreur = nullptr);

class ListeTrames {
public:
  const QList<TrameEnregistree> &Trames() const { return trames; }
  int Nombre() const { return int(trames.size()); }
  // Chaque opération refusée ne change rien ; erreur dit pourquoi.
  bool Ajoute(const QString &nom, const QString &texte, QString *erreur = nullptr);
  bool Renomme(int index, const QString &nom, QString *erreur = nullptr);
  bool Supprime(int index);
  // La trame en de passe en vers, les autres glissent.
  bool Deplace(int de, int vers);
  // Texte de la touche F1..F12 : la trame de même rang, s'il y en a une.
  std::optional<QString> TexteTouche(int numeroF) const;
  // Remplace tout par une liste déjà contrôlée (session relue).
  bool Remplace(const QList<TrameEnregistree> &nouvelles);
  // Ajoute à la fin celles d'un fichier exporté : tout ou rien.
  bool Importe(const QByteArray &octets, QString &erreur);
  QByteArray Exporte() const;

private:
  QList<TrameEnregistree> trames;
};

// Contrôle d'un tableau JSON de trames ; contexte préfixe le message.
bool ValideTramesJson(const QJsonValue &valeur, const QString &contexte,
                      QList<TrameEnregistree> &sortie, QString &erreur);
QJsonArray TramesVersJson(const QList<TrameEnregistree> &trames);

// Le fichier d'échange : {"type": "trames marvesto", "version": 1, "trames": [...]}.
bool DecodeFichierTrames(const QByteArray &octets, QList<TrameEnregistree> &sortie,
                         QString &erreur);
QByteArray EncodeFichierTrames(const QList<TrameEnregistree> &trames);
bool LitFichierTrames(const QString &chemin, QList<TrameEnregistree> &sortie, QString &erreur);
bool EcritFichierTrames(const QString &chemin, const QList<TrameEnregistree> &trames,
                        QString &erreur);
