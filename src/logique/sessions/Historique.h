#pragma once
// Historique des envois d'une sorte de fenêtre et marche dans cet historique
// par Haut / Bas depuis une zone d'envoi.
#include <QString>
#include <QStringList>
#include <optional>

constexpr int MaxHistorique = 100;
// Au-delà, le texte vient d'un constructeur qui le refait : il n'alourdit
// pas le fichier de réglages réécrit à chaque envoi.
constexpr int LongTexteHistorique = 4096;

class HistoriqueEnvois {
public:
  // Le plus récent d'abord ; un texte renvoyé remonte en tête.
  void Ajoute(const QString &texte);
  // Depuis le fichier : textes vides, trop longs ou en double écartés.
  void Remplace(const QStringList &textes);
  const QStringList &Textes() const { return textes; }

private:
  QStringList textes;
};

class NavigationHistorique {
public:
  // Haut : un texte plus ancien ; au premier pas le texte en cours est gardé
  // pour le rendre quand Bas revient au bout. Rien quand on est déjà au plus
  // ancien (ou l'historique vide).
  std::optional<QString> Haut(const QStringList &textes, const QString &courant);
  std::optional<QString> Bas(const QStringList &textes);
  // Après un envoi ou une frappe : on repart du texte en cours.
  void Reinitialise() { position = -1; }
  int Position() const { return position; }

private:
  int position = -1; // -1 : le texte en cours, pas un envoi passé
  QString brouillon;
};
