#pragma once
// Paire de pseudo-terminaux pour les essais : le code essayé ouvre
// l'esclave par son chemin, l'essai tient le maître et y lit et écrit sans
// jamais rester bloqué. L'esclave part en mode brut, comme une vraie ligne.
// Le numéro d'un pseudo-terminal resservant dès que son maître est fermé,
// fermer la voie du pilote avant la paire.
#include <QByteArray>
#include <QString>

class PairePty {
public:
  PairePty();
  ~PairePty();
  PairePty(const PairePty &) = delete;
  PairePty &operator=(const PairePty &) = delete;

  bool ok() const { return maitre_ >= 0; }
  QString esclave() const { return esclave_; }
  int maitre() const { return maitre_; }

  // Écrit ce que le pseudo-terminal prend tout de suite ; rend ce nombre,
  // -1 en cas d'erreur.
  qint64 ecrit(const QByteArray &octets);
  // Écrit tout, en attendant la place au plus delaiMs ; vrai si tout est parti.
  bool ecritTout(const QByteArray &octets, int delaiMs = 5000);
  // Tout ce qui est là, sans attendre.
  QByteArray lit();
  // Lit jusqu'à n octets reçus ou delaiMs écoulées.
  QByteArray litAuMoins(int n, int delaiMs = 5000);
  // L'autre bout s'en va : l'esclave voit la ligne raccrocher.
  void fermeMaitre();
  // La ligne raccroche comme quand on tire un adaptateur USB, mais le numéro
  // du pseudo-terminal reste pris jusqu'à la fin de la paire : un autre essai
  // ne le reçoit pas tant qu'une voie garde le verrou de l'ancien. Sans le
  // droit de le faire (CAP_SYS_ADMIN), ferme le maître.
  void raccroche();

private:
  int maitre_ = -1;
  QString esclave_;
};
