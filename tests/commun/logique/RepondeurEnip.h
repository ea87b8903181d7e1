#pragma once
// Le répondeur EtherNet/IP des essais (tests/peers/repondeur_enip.py) lancé
// pour la durée d'un essai : il dit son port, puis chaque demande reçue.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>

class RepondeurEnip {
public:
  explicit RepondeurEnip(const QStringList &options);
  ~RepondeurEnip();
  // 0 si le répondeur ne s'est pas annoncé
  quint16 Port();
  // Les demandes reçues jusqu'ici, dans l'ordre, UDP et TCP mêlés.
  QList<QByteArray> Demandes();

private:
  QProcess p;
  QByteArray lu;
};
