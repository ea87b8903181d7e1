#pragma once
// Journal d'une fenêtre terminal : chaque entrée de trace, datée, ajoutée en
// texte brut à un fichier. Écrit par un fil à part, au plus tard toutes les
// 250 ms : la boucle d'événements ne touche jamais au disque et un arrêt
// brutal ne perd que les dernières entrées. À la première erreur (dossier
// impossible, disque plein), un seul message et le journal s'arrête ; la
// fenêtre, elle, continue.
#include "Trame.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

class QTimer;

class TJournal : public QObject {
  Q_OBJECT
public:
  // Au-delà, le disque ne suit pas : le journal s'arrête plutôt que de
  // garder sans fin en mémoire ce qu'il n'écrit pas.
  static constexpr qsizetype MaxEnAttente = 64 * 1024 * 1024;

  explicit TJournal(QObject *parent = nullptr);
  // Ne fait pas attendre : le fil écrit ce qui reste puis s'en va seul.
  ~TJournal() override;

  // Ajoute à la fin du fichier (créé avec son dossier au besoin). Les
  // erreurs arrivent par Erreur().
  void Ouvre(const QString &chemin);
  void Ferme();
  bool Actif() const;
  QString Chemin() const { return chemin; }

  // La mise en texte et la date se font dans le fil : ajouter ne coûte
  // qu'une copie à plat de l'entrée. ms : depuis l'époque. Le sens d'une
  // entrée, s'il y en a un, est la ligne qui la suit, à la même heure.
  void Ajoute(std::int64_t ms, const QString &ligne);
  void Ajoute(std::int64_t ms, const EntreeTrace &entree, QStringView sens = {});
  void Ajoute(const QDateTime &quand, const QString &ligne);
  void Ajoute(const QDateTime &quand, const EntreeTrace &entree, QStringView sens = {});

  // ~/.local/share/Marvesto/journaux/<fenêtre>-<date>.log (ou l'équivalent
  // de la plate-forme), le nom de fenêtre rendu sûr pour un nom de fichier.
  static QString CheminDefaut(const QString &fenetre, const QDate &jour);
  // Une ligne du fichier, fin de ligne comprise.
  static QString Ligne(const QDateTime &quand, const QString &texte);
  // Attend, au plus delaiMs, que les fils des journaux fermés aient fini
  // d'écrire : à la sortie du programme, après la boucle d'événements.
  static bool AttendFin(int delaiMs);

signals:
  // Une fois par journal ouvert ; il est arrêté quand elle arrive.
  void Erreur(const QString &message);

private:
  struct Etat;
  template <class F> void Pose(F &&pose);
  void Regarde();
  std::shared_ptr<Etat> etat;
  QString chemin;
  QTimer *veille = nullptr;
};
