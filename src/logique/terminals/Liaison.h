#pragma once
// Une liaison vue du cœur : ce qu'il lui demande pour y faire partir une
// trame. Le port série, le client TCP, chaque client du serveur et la socket
// UDP en sont une ; CoeurTerminal::Envoie les mène toutes par ces quelques opérations,
// de sorte qu'une fonction de l'émission (une réponse automatique, une
// suite de trames, une liaison de plus) s'écrit une fois, dans le cœur.
#include <QByteArray>
#include <QString>
#include <cstdint>

class Liaison {
public:
  // Vide quand la liaison prend une trame maintenant ; sinon ce qui l'en
  // empêche, dit dans la trace à la suite de l'émission.
  virtual QString Empechement() const = 0;
  // Tout ce qui lui a été confié est parti : l'envoi répété attend cela.
  virtual bool Libre() const = 0;
  // Remet les octets à la liaison, sans attendre. Faux quand elle a disparu
  // pendant l'appel (une boîte d'erreur, la fenêtre fermée) : l'appelant ne
  // touche alors plus à rien.
  virtual bool Ecrit(const QByteArray &octets) = 0;
  // Quand les derniers octets écrits ont été remis au système, sur
  // l'horloge de l'échange (microsecondes, monotone) ; -1 tant qu'ils ne le
  // sont pas. Un départ plus tard se dit par CoeurTerminal::SuitDepart.
  virtual std::int64_t Depart() const = 0;
  // Qui est au bout : 0 pour la seule liaison d'une fenêtre, le numéro du
  // client pour le serveur. Une réponse n'est mesurée que sur la liaison de
  // l'émission.
  virtual std::uint64_t Numero() const { return 0; }
  // Octets qu'une trame tient au plus sur cette liaison (un datagramme) ;
  // 0 : pas de limite. Au-delà, elle est refusée avant d'être écrite.
  virtual qsizetype TailleMax() const { return 0; }

protected:
  ~Liaison() = default;
};
