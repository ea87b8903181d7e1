#pragma once
// Fichiers venus du dehors (sessions, trames partagées) : lus bornés ; ils
// s'écrivent par EcritFichierSur (FichierSur.h).
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Un fichier de 10 Mo est refusé : au-delà, ce n'est plus une session.
constexpr qint64 TailleMaxFichier = 8 * 1024 * 1024;

// Lit un fichier ordinaire d'au plus max octets ; un tube ou un périphérique
// n'est jamais ouvert (il pourrait bloquer la lecture).
bool LitFichierBorne(const QString &chemin, qint64 max, QByteArray &octets, QString &erreur);

// Document JSON d'un fichier d'échange : un objet dont "type" vaut type et
// dont "version" est un entier de 1 à versionMax. description nomme le
// fichier attendu dans le message (« une session Marvesto »).
bool OuvreDocumentJson(const QByteArray &octets, const QString &type, const QString &description,
                       int versionMax, QJsonObject &racine, QString &erreur);

// Une liste d'au plus max éléments sous contexte ; absente, elle est vide.
// quoi nomme les éléments au pluriel dans le message (« trames »).
bool ListeJsonBornee(const QJsonValue &valeur, const QString &contexte, const QString &quoi,
                     qsizetype max, QJsonArray &tableau, QString &erreur);
