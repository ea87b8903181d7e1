#pragma once
// Backend d'essai, scriptable : une panne avec le code choisi à l'appel
// choisi, des octets qui arrivent par morceaux aux heures choisies, une
// écriture qui ne finit jamais, une horloge manuelle. La file d'entrée et le
// jugement des délais sont ceux du vrai backend (PortFileEntree).
#include "COMDRV2.h"
#include "PortFileEntree.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

enum class AppelSerie {
  Ouvre,
  CreeEvenement,
  FermeEvenement,
  LitConfig,
  EcritConfig,
  FixeDelais,
  LitMasque,
  FixeMasque,
  DemarreLecture,
  DemarreEcriture,
  DemarreAttente,
  Resultat,
  Annule,
  Signale,
  Purge,
  LitEtat,
  Ligne,
  Proprietes,
  Ferme,
  LitLignes,
  Coupure,
  FixeCadence,
  FixeRs485,
  Envoi // le périphérique refuse des octets pendant une écriture en cours
};

class PortEssai;

class PlateformeEssai final : public PlateformeSerie {
public:
  PlateformeEssai() = default;
  ~PlateformeEssai() override;
  PlateformeEssai(const PlateformeEssai &) = delete;
  PlateformeEssai &operator=(const PlateformeEssai &) = delete;

  // Périphériques connus ; tout autre chemin est absent.
  void Ajoute(const QString &chemin, EtatPort etat = EtatPort::Libre);
  // La `rang`-ième prochaine fois que cet appel a lieu, il échoue avec ce code.
  void Panne(AppelSerie appel, int erreur, int rang = 1);
  // La prochaine ouverture échoue avec ce diagnostic.
  void PanneOuverture(const DiagnosticOuverture &d);

  // Horloge manuelle, en millisecondes.
  std::int64_t MaintenantMs() const { return horlogeUs / 1000; }
  // Les octets programmés arrivent à leur heure, chacun daté de la sienne.
  void Avance(int ms);

  // Le dernier port ouvert encore ouvert, nul sinon.
  PortEssai *Port() const { return ports.isEmpty() ? nullptr : ports.last(); }
  int NbEvenementsOuverts() const { return int(evenements.size()); }
  // Journal des appels, dans l'ordre.
  QList<AppelSerie> Appels;

  std::unique_ptr<PortSerie> Ouvre(const QString &chemin, DiagnosticOuverture &diag) override;
  EtatPort Sonde(const QString &chemin) override;
  // Les périphériques connus qui ne sont pas absents.
  QList<PortDecouvert> Decouvre() override;
  EtatPort EtatDeclare(const QString &chemin) override;
  // Les ouvertures réussies disent avoir levé une marque d'exclusivité périmée.
  bool ExclusifPerime = false;
  // Ouvertures du périphérique demandées, sondes comprises (une sonde ouvre).
  int Ouvertures = 0;
  int CreeEvenement() override;
  bool FermeEvenement(int evenement) override;

private:
  friend class PortEssai;
  // 0, ou le code de la panne prévue pour cet appel.
  int Consomme(AppelSerie appel);
  struct PanneProgrammee {
    AppelSerie appel;
    int erreur;
    int rang;
  };
  std::int64_t horlogeUs = 0;
  QMap<QString, EtatPort> peripheriques;
  QList<PanneProgrammee> pannes;
  std::optional<DiagnosticOuverture> panneOuverture;
  QList<PortEssai *> ports;
  QSet<int> evenements;
  int prochainEvenement = 500;
  int prochainPort = 100;
};

class PortEssai final : public PortFileEntree {
public:
  PortEssai(PlateformeEssai &p, const QString &chemin, int descripteur);
  ~PortEssai() override;
  PortEssai(const PortEssai &) = delete;
  PortEssai &operator=(const PortEssai &) = delete;

  // Les octets arrivent maintenant.
  void Arrive(const QByteArray &octets);
  // Ils arriveront à cette heure de l'horloge de la plate-forme.
  void Programme(std::int64_t ms, const QByteArray &octets);
  // Le périphérique s'en va (câble tiré, autre bout fermé).
  void Disparait(int erreur);
  // La ligne prend encore n octets d'une écriture en cours.
  void Accepte(long long n);

  QString Chemin;
  // L'état du périphérique : ce que LitConfig rend, ce qu'EcritConfig a laissé.
  ConfigLigne Config;
  QList<ConfigLigne> ConfigsEcrites;
  DelaisPort Delais;
  QList<CommandeLigne> Lignes;
  // Ce que LitLignes rend ; sans lignes, LitLignes échoue avec ENOTTY.
  LignesModem Modem;
  bool AvecLignes = true;
  QList<bool> Coupures; // chaque début (vrai) et fin (faux) de BREAK
  CadencePort Cadence;
  ReglageRs485 Rs485Pose;
  int NbPurges = 0;
  QByteArray Ecrits; // octets partis sur la ligne
  // Ce que la ligne prend sans attendre ; -1 : tout.
  long long Acceptes = -1;
  ProprietesPort Props;
  bool EstFerme = false;

  int Descripteur() const override { return EstFerme ? -1 : descripteur; }
  bool LitConfig(ConfigLigne &c) override;
  bool FixeDelais(const DelaisPort &d) override;
  bool LitMasque(std::uint32_t &masque) override;
  bool FixeMasque(std::uint32_t masque) override;
  Issue DemarreLecture(std::uint8_t *dest, std::uint32_t nombre,
                       std::uint32_t &transferes) override;
  Issue DemarreEcriture(const std::uint8_t *source, std::uint32_t nombre,
                        std::uint32_t &transferes) override;
  Issue DemarreAttente(std::uint32_t *masque) override;
  Issue Resultat(std::uint32_t &transferes) override;
  bool Annule() override;
  bool Signale(int evenement) override;
  bool Purge() override;
  bool LitEtat(EtatFiles &e) override;
  bool Ligne(CommandeLigne c) override;
  bool LitLignes(LignesModem &l) override;
  bool Coupure(bool active) override;
  bool FixeCadence(const CadencePort &c) override;
  bool FixeRs485(const ReglageRs485 &r) override;
  bool Proprietes(ProprietesPort &p) override;
  bool Ferme() override;

protected:
  std::int64_t Maintenant() const override;
  bool EcritConfigPeripherique(const ConfigLigne &c) override;
  long long EnvoiePeripherique(const std::uint8_t *octets, std::size_t n) override;
  bool VidePeripherique() override;
  bool SignaleEvenement(int evenement) override;

private:
  friend class PlateformeEssai;
  bool Panne(AppelSerie appel);
  void Livre(); // ce qui est dû à l'heure de l'horloge
  struct Morceau {
    std::int64_t us;
    QByteArray octets;
  };
  PlateformeEssai *plateforme;
  int descripteur;
  QList<Morceau> programmes;
};

// Les réglages de ligne d'une voie, posés d'un coup.
inline void PoseCadence(TVoie &v, const CadencePort &c) {
  v.EntreCaracteres = std::int32_t(c.EntreCaracteres);
  v.FinLigne = std::int32_t(c.FinLigne);
  v.FinTrame = std::int32_t(c.FinTrame);
}
inline void PoseRs485(TVoie &v, const ReglageRs485 &r) {
  v.Rs485 = r.Actif;
  v.Rs485Avant = std::int32_t(r.AvantMs);
  v.Rs485Apres = std::int32_t(r.ApresMs);
  v.SansEcho = r.SansEcho;
}
