#pragma once
// Fenêtre terminal UDP : une socket liée à un port local, qui envoie vers
// une destination choisie ou au dernier expéditeur et trace chaque
// datagramme reçu avec l'adresse et le port de celui qui l'a envoyé.
#include "CHILDWINIPCLIENT.h"
#include "CarteReglages.h"
#include "LiaisonUdp.h"

#include <memory>

class QCheckBox;
class QLabel;
class QTimer;
class QUdpSocket;

class TMDIChildUdp : public TFenetreIp {
  Q_OBJECT
public:
  explicit TMDIChildUdp(QWidget *parent = nullptr);
  ~TMDIChildUdp() override;

  QLabel *lDestination = nullptr;
  QCheckBox *SelRepondre = nullptr; // "Répondre à l'expéditeur"
  QUdpSocket *Socket = nullptr;

  int IP[4] = {0, 0, 0, 0}; // destination
  ExtremiteUdp Local;       // Repondre suit la case SelRepondre
  // La mémoire de réception que le système a donnée à la socket.
  int TailleReception = 0;
  // Ce que la fenêtre demande au système : une rafale de datagrammes attend
  // là que la fenêtre ait fini de dessiner.
  static constexpr int TailleReceptionVoulue = 4 * 1024 * 1024;

  void btnEcrireClick() override;
  void AppliqueReglages() override;
  void ChargeReglages() override;
  bool EnvoiLibre() const override;
  QString Adresse() const;
  // La socket prend des datagrammes : le port où elle est liée ; 0 sinon.
  quint16 PortLie() const;

protected:
  void OuvreLien() override;
  QVariantMap Carte() const override;
  void PoseCarte(const QVariantMap &reglages) override;
  QString TitreOuvert() const override;

private:
  void Titre();
  void Lecture();
  // La liaison du prochain envoi : la destination choisie, ou le dernier
  // expéditeur ; sans elle, une liaison sans pair qui dit pourquoi rien ne
  // part. Les trames de séquence y vont aussi.
  LiaisonUdp &Vise();
  void TraceErreur(int code, const QString &texte);
  std::unique_ptr<PairsUdp> Pairs;
  std::uint64_t DernierExpediteur = 0;
  std::unique_ptr<LiaisonUdp> SansCible; // numéro 0

  QTimer *Suite = nullptr; // une lecture reprise au tour suivant
};
