#pragma once
// Port dont la couche garde elle-même la file d'entrée, chaque morceau daté à
// son arrivée : les délais de lecture et l'octet d'événement se jugent sur ces
// dates, pas sur le moment où la fenêtre regarde. Base commune du backend du
// système et du backend d'essai ; la sous-classe fournit le périphérique et
// l'horloge. Tout l'état partagé est sous `verrou`.
#include "PortSerie.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

class PortFileEntree : public PortSerie {
public:
  static constexpr std::size_t CapaciteFile = std::size_t(1) << 20;
  static constexpr std::size_t CapaciteSortie = 16384;

  PortFileEntree();

  bool EcritConfig(const ConfigLigne &c) final;
  bool FixeDelais(const DelaisPort &d) override;
  bool LitMasque(std::uint32_t &masque) override;
  bool FixeMasque(std::uint32_t masque) override;
  bool FixeCadence(const CadencePort &c) override;
  bool FixeRs485(const ReglageRs485 &r) override;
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
  bool Perdu() override;
  DatesPort Dates() override;

protected:
  // --- Fournis par la sous-classe ---
  virtual std::int64_t Maintenant() const = 0; // microsecondes, monotone
  virtual bool EcritConfigPeripherique(const ConfigLigne &c) = 0;
  // Passe des octets au périphérique sans attendre : rend le nombre pris
  // (0 quand il est plein), -1 avec DerniereErreur() sinon. Sous verrou.
  virtual long long EnvoiePeripherique(const std::uint8_t *octets, std::size_t n) = 0;
  virtual bool VidePeripherique() = 0; // sous verrou
  virtual bool SignaleEvenement(int evenement) = 0;
  // Du travail pour le fil de fond : une écriture attend, ou la file pleine
  // a de nouveau de la place. Sous verrou.
  virtual void Reveille() {}

  // --- Pour la sous-classe, sous verrou ---
  std::mutex verrou;
  std::size_t PlaceLibre() const { return CapaciteFile - taille; }
  void Recoit(const std::uint8_t *octets, std::size_t n, std::int64_t quand);
  // Le périphérique a disparu : une seule erreur sera rapportée.
  void Disparait(int erreur);
  bool Disparu() const { return erreurPeripherique != 0; }
  bool EcritureEnAttente() const;
  // Une écriture cadencée attend son heure : l'heure du prochain octet, -1
  // quand rien n'attend ainsi (le fil de fond ne guette alors pas la place).
  std::int64_t EcheanceEcriture() const;
  void PoursuitEcriture(std::int64_t maintenant);
  // Le RS-485 tel que posé (le sous-classe dit si le noyau s'en charge).
  const ReglageRs485 &Rs485() const { return rs485; }
  // À la fermeture : plus rien en cours.
  void AnnuleTout();
  std::uint8_t CarEvtActuel() const { return carEvt; }
  // Change à chaque purge.
  std::uint64_t GenerationPurge() const { return generationPurge; }

private:
  enum class Sorte { Aucune, Lecture, Ecriture, Attente };
  struct Arrivee {
    std::size_t n;
    std::int64_t premier;
    std::int64_t dernier;
  };
  struct Operation {
    Sorte sorte = Sorte::Aucune;
    Issue issue = Issue::Finie;
    int erreur = 0;
    std::int64_t debut = 0;
    DelaisPort delais;
    std::uint32_t transferes = 0;
    std::uint8_t *dest = nullptr;
    std::uint32_t demandes = 0;
    std::vector<std::uint8_t> sortie;
    std::size_t envoyes = 0;
    std::int64_t limite = -1;
    std::uint32_t *masque = nullptr;
    std::uint32_t masqueFin = 0;
    CadencePort cadence;
    std::int64_t parti = -1;    // le dernier octet est parti à cette heure
    std::int64_t finPause = -1; // l'écriture finit à cette heure
  };

  void Nouvelle(Sorte s, std::int64_t maintenant);
  bool RefuseSiDisparu(std::uint32_t &transferes);
  void JugeLecture(std::int64_t maintenant);
  void JugeEcriture(std::int64_t maintenant);
  void JugeAttente();
  void EchoueSiDisparu();
  void FinitAttente();
  void Juge(std::int64_t maintenant);
  bool ContientCarEvt();
  void Copie(std::size_t n, std::uint8_t *dest) const;
  void Espace(std::int64_t maintenant);
  void NoteEcho(const std::uint8_t *octets, std::size_t n, std::int64_t quand);
  void Retire(std::size_t n);

  std::vector<std::uint8_t> file;
  std::size_t tete = 0;
  std::size_t taille = 0;
  std::deque<Arrivee> arrivees;
  std::size_t vusSansCarEvt = 0; // octets de tête où l'octet d'événement n'est pas
  std::uint8_t carEvt = 0;
  std::uint32_t masquePort = 0;
  DelaisPort delais;
  Operation op;
  std::int64_t dateFinEcriture = -1;
  std::int64_t dateDernierLu = -1;
  int erreurPeripherique = 0;
  bool erreurSignalee = false;
  std::uint64_t generationPurge = 0;
  CadencePort cadence;
  std::int64_t prochainEnvoi = -1; // pas d'octet cadencé avant cette heure
  ReglageRs485 rs485;
  std::deque<std::uint8_t> echo; // octets émis dont l'écho n'est pas revenu
  std::int64_t dernierEmis = -1;
};
