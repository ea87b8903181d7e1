#pragma once
// Qui tient une voie sous Linux : nos verrous (flock et fichier de verrou
// UUCP, que les autres programmes respectent aussi) et, faute de verrou,
// les processus qui ont le périphérique ouvert.
#include "PortSerie.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

inline constexpr const char *DossierVerrous = "/var/lock";

// Le fichier de verrou de ce périphérique (/var/lock/LCK..ttyUSB0).
QByteArray NomVerrou(const QByteArray &chemin);
// Processus inscrit dans le fichier de verrou, 0 si aucun ; un fichier
// dont le processus n'existe plus est retiré.
pid_t TenantVerrou(const QByteArray &fichier);
bool PoseVerrou(const QByteArray &fichier);
// Seulement s'il est à nous.
void RetireVerrou(const QByteArray &fichier);
QString NomProcessus(pid_t pid);
// Processus vivant qui tient un flock sur ce fichier, 0 si aucun.
pid_t TenantFlock(const struct stat &cible);
// Marque la voie occupée et nomme qui la tient, quand le système le laisse voir.
void ChercheDetenteur(const QByteArray &chemin, DiagnosticOuverture &d);
