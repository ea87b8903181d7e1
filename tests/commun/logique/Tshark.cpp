/*
 * Turns a hexadecimal dump into a capture with text2pcap, then collects what tshark prints about
 * it, stopping at the first failed step with the reason in erreur.
 */
#include "Tshark.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

bool TsharkPresent() {
  return !QStandardPaths::findExecutable("tshark").isEmpty() &&
         !QStandardPaths::findExecutable("text2pcap").isEmpty();
}

LectureTshark LitParTshark(const QByteArray &vidage, const QStringList &optionsText2pcap,
                           const QStringList &optionsTshark) {
  LectureTshark r;
  // The folder and both files are deleted on return, so only the text in r outlives the call.
  QTemporaryDir dossier;
  QFile texte(dossier.filePath("trames.txt"));
  if (!dossier.isValid() || !texte.open(QIODevice::WriteOnly) || texte.write(vidage) < 0) {
    r.erreur = QStringLiteral("dossier temporaire inutilisable");
    return r;
  }
  // Closing flushes the dump to disk before text2pcap opens it by name.
  texte.close();
  const QString pcap = dossier.filePath("trames.pcap");
  if (QProcess::execute("text2pcap", optionsText2pcap + QStringList{texte.fileName(), pcap}) != 0) {
    r.erreur = QStringLiteral("text2pcap a échoué");
    return r;
  }
  QProcess p;
  p.start("tshark", QStringList{"-r", pcap} + optionsTshark);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    r.erreur =
        QStringLiteral("tshark a échoué : ") + QString::fromLocal8Bit(p.readAllStandardError());
    return r;
  }
  // Empty output still gives one empty line, not an empty list.
  r.lignes = QString::fromLatin1(p.readAllStandardOutput()).trimmed().split('\n');
  return r;
}
