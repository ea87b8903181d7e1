#pragma once
// Ce qu'une voie série fait de sa ligne au-delà des trames : ses lignes de
// modem relues au tic, le BREAK tenu le temps choisi, l'envoi d'un fichier
// par morceaux. L'automate de la voie s'en sert ; rien ici n'attend.
#include "PortSerie.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <optional>

namespace TexteLigne {
inline const QString NonDisponibles = QStringLiteral("non disponibles");
// %1 CTS, %2 DSR, %3 DCD, %4 RI, %5 RTS, %6 DTR : 0 ou 1.
inline const QString Lignes =
    QStringLiteral("Lignes de modem : CTS=%1 DSR=%2 DCD=%3 RI=%4 RTS=%5 DTR=%6");
inline const QString Break = QStringLiteral("BREAK %1 ms");
// %1 nom, %2 octets du morceau, %3 envoyés, %4 total.
inline const QString Morceau = QStringLiteral("Fichier %1 : %2 octets (%3 / %4)");
inline const QString FichierEnvoye = QStringLiteral("Fichier %1 envoyé : %2 octets");
inline const QString FichierArrete = QStringLiteral("Envoi du fichier %1 arrêté : %2 / %3 octets");
} // namespace TexteLigne

class ModemSerie {
public:
  // Réglages de la fenêtre.
  bool Tracer = false;
  std::int32_t DureeBreakMs = 250;

  // Les lignes ont été lues au moins une fois, et le port en a.
  bool Lues() const { return lues; }
  bool Disponibles() const { return disponibles; }
  const LignesModem &Lignes() const { return lignes; }

  // Au tic, port configuré. Un port sans lignes n'est plus relu : il le dit
  // une fois, sans boîte. Rend la ligne à tracer quand elles ont changé.
  std::optional<QString> Releve(int voie);
  // Port rouvert : ses lignes se relisent.
  void Oublie();

  // Un BREAK commence (sa boîte s'il échoue) ; rien si un autre dure.
  bool DemandeBreak(int voie, std::int64_t maintenantMs);
  bool BreakEnCours() const { return finBreak >= 0; }
  // Au tic : le BREAK finit à son heure, et toujours avant qu'on ferme.
  void Pas(int voie, std::int64_t maintenantMs);

private:
  bool lues = false;
  bool disponibles = true;
  LignesModem lignes;
  std::int64_t finBreak = -1;
};

class EnvoiFichier {
public:
  // Faux avec le texte du système quand le fichier ne s'ouvre pas.
  bool Demarre(const QString &chemin, QString &erreur);
  // Le morceau en cours part encore ; rien après.
  void Arreter() { arret = true; }
  bool Arrete() const { return arret; }
  bool Actif() const { return fichier.isOpen(); }
  bool ParMorceau = false; // une ligne de trace par morceau, sinon par fichier
  qint64 Total() const { return total; }
  qint64 Envoyes() const { return envoyes; }
  QString Nom() const { return nom; }

  // Le morceau suivant, au plus n octets : sa taille, 0 quand tout est lu
  // ou l'envoi arrêté, -1 quand la lecture échoue.
  qint64 Suivant(std::uint8_t *dest, qint64 n);
  // La ligne en a pris tant.
  void Parti(qint64 n) { envoyes += n; }
  void Ferme();
  // Le texte de l'erreur de lecture.
  QString Erreur() const { return fichier.errorString(); }

private:
  QFile fichier;
  QString nom;
  qint64 total = 0;
  qint64 envoyes = 0;
  bool arret = false;
};
