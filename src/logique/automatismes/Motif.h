#pragma once
// Motif d'une réception attendue, dans la notation des trames : « #hh »,
// « ## », les caractères tels quels, plus « #?? » pour un octet quelconque et
// « * » pour une suite quelconque d'octets (vide comprise). Un « * » littéral
// s'écrit #2A ; CR et LF sont des octets comme les autres. Le motif couvre
// la réception entière : « *STATUS* » la cherche dedans.
#include "Trame.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// Un motif plus long n'a pas de sens pour une trame, et borne le temps d'une
// comparaison : au plus (taille reçue) x (taille du motif) octets comparés.
constexpr int LongMotif = 1024;

// Un texte de motif ou de trame sur une ligne de trace ou de message : un
// caractère de commande y reprend sa notation #hh, au-delà de 64 caractères
// le texte est coupé.
QString TexteLisible(const QString &texte);

class Motif {
public:
  // Faux avec la raison si le texte n'est pas un motif : vide, trop long, ou un
  // « #xy » qui n'est ni un octet ni « #?? ».
  static std::optional<Motif> Compile(const QString &texte, QString *erreur = nullptr);
  bool Correspond(const QByteArray &recu) const;

private:
  // Une position d'un segment : un octet, ou Joker pour n'importe lequel.
  static constexpr std::uint16_t Joker = 0x100;
  // Un segment du milieu, cherché dans la réception. Au-delà de quelques
  // positions, par décalage de bits (shift-and) : un passage sur les octets,
  // quelques mots par octet, quel que soit le motif.
  struct Segment {
    QList<std::uint16_t> positions;
    // masques : mot w du masque de l'octet c à (rang[c] * mots + w) ; le
    // rang 0 est celui des octets absents du segment (les jokers seuls).
    int mots = 0;
    std::array<std::uint16_t, 256> rang{};
    std::vector<std::uint64_t> masques;
    void Prepare();
    qsizetype Cherche(const QByteArray &o, qsizetype debut, qsizetype fin) const;
  };
  static bool Egal(const QList<std::uint16_t> &s, const QByteArray &o, qsizetype debut);
  // Les segments entre les « * » ; un seul sans « * ».
  QList<Segment> segments;
  qsizetype minimum = 0; // octets que les segments demandent au moins
};
