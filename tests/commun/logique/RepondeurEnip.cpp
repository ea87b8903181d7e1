/*
 * Runs a Python responder as a child process whose standard output Port and Demandes both append
 * to lu, so neither loses what the other has read.
 */
#include "RepondeurEnip.h"

#include "Attente.h"

RepondeurEnip::RepondeurEnip(const QStringList &options) {
  p.setProgram(QStringLiteral("python3"));
  p.setArguments(QStringList{QStringLiteral(MARVESTO_SOURCE_DIR "/tests/peers/repondeur_enip.py"),
                             QStringLiteral("--duree"), QStringLiteral("60")} +
                 options);
  p.start();
}

RepondeurEnip::~RepondeurEnip() {
  // l'entrée fermée, il s'arrête de lui-même
  p.closeWriteChannel();
  if (!p.waitForFinished(3000))
    p.kill();
  p.waitForFinished(1000);
}

quint16 RepondeurEnip::Port() {
  // python démarre lentement sur une machine chargée
  if (!Attend(
          [this] {
            lu += p.readAllStandardOutput();
            return lu.contains('\n');
          },
          15000))
    return 0;
  // Only the first line counts: "PORT 5000" gives 5000, any other wording gives 0.
  const QList<QByteArray> mots = lu.left(lu.indexOf('\n')).split(' ');
  return mots.size() == 2 && mots[0] == "PORT" ? quint16(mots[1].toUInt()) : 0;
}

QList<QByteArray> RepondeurEnip::Demandes() {
  lu += p.readAllStandardOutput();
  QList<QByteArray> d;
  for (const QByteArray &l : lu.split('\n'))
    if (l.startsWith("DEMANDE "))
      d.append(QByteArray::fromHex(l.split(' ').value(2)));
  return d;
}
