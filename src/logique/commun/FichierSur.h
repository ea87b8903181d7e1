#pragma once
// Écrire un fichier sans écrire ailleurs : seulement dans un fichier ordinaire
// ou sous un nom encore libre. Un lien symbolique, un tube, un périphérique ou
// un dossier est refusé avec sa raison (un lien mènerait n'importe où, un
// tube bloquerait, un périphérique serait remplacé par un fichier). Une
// erreur d'écriture porte le texte du système (« No space left on device »).
#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

// Vrai si chemin désigne un fichier ordinaire ou rien encore ; sinon erreur
// dit ce qu'il désigne (« « x » est un tube (FIFO), pas un fichier ordinaire »).
bool CibleEcrivable(const QString &chemin, QString &erreur);

// Écrit tous les octets ; une écriture partielle est reprise, pour que la
// suivante dise pourquoi le disque refuse. erreur : le texte du système.
bool EcritTout(QFileDevice &f, const QByteArray &octets, QString &erreur);

// Ouvre en ajout (et crée au besoin) un fichier ordinaire, sans suivre de
// lien et sans attendre : ce qui a été ouvert est vérifié, pas seulement le nom.
bool OuvreEnAjout(QFile &f, const QString &chemin, QString &erreur);

// Remplacement d'un coup (QSaveFile) : le fichier n'est remplacé qu'une fois
// complet, et seulement s'il est un fichier ordinaire ou n'existe pas encore.
class TFichierSur {
public:
  explicit TFichierSur(const QString &chemin) : fichier(chemin) {}
  // mode : QIODevice::WriteOnly, avec Text au besoin.
  bool Ouvre(QIODevice::OpenMode mode, QString &erreur);
  bool Ecrit(const QByteArray &octets, QString &erreur);
  // Met le fichier en place ; faux (avec la raison) s'il n'a pas été écrit en entier.
  bool Valide(QString &erreur);
  // Rien n'est remplacé.
  void Abandonne() { fichier.cancelWriting(); }

private:
  QSaveFile fichier;
};

// Les trois en une fois ; erreur : « le fichier « x » ne s'écrit pas : raison ».
bool EcritFichierSur(const QString &chemin, const QByteArray &octets, QString &erreur);
