// Cible libFuzzer : relecture des réglages retenus, un fichier INI qui peut
// être n'importe quoi (abîmé, binaire, écrit à la main). Ce qui est lu est
// valable ; ce qui est retenu puis écrit se relit à l'identique, et la
// synchronisation dit vrai.
#include "MemoireReglages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void Muet(QtMsgType, const QMessageLogContext &, const QString &) {}

struct Lu {
  QList<QVariantMap> reglages;
  QList<QStringList> historiques;
  QStringList ports, sessions;
  bool operator==(const Lu &) const = default;
};

Lu Lit(const MemoireReglages &m) {
  Lu l;
  for (SorteFenetre s : ToutesLesSortes()) {
    const QVariantMap r = m.Reglages(s);
    for (auto it = r.cbegin(); it != r.cend(); ++it) {
      const DefReglage *d = TrouveReglage(s, it.key());
      if (!d || ValideReglage(*d, *it, false) != std::optional<QVariant>(*it))
        std::abort();
    }
    l.reglages.append(r);
    l.historiques.append(m.Historique(s));
  }
  l.ports = m.PortsRecents();
  l.sessions = m.SessionsRecentes();
  if (l.ports.size() > MaxPortsRecents || l.sessions.size() > MaxSessionsRecentes)
    std::abort();
  return l;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *donnees, std::size_t taille) {
  // En mémoire quand le système le permet : l'écriture du fichier à chaque
  // essai coûte sinon plus que tout le reste.
  static QTemporaryDir dossier(QDir(QStringLiteral("/dev/shm")).exists()
                                   ? QStringLiteral("/dev/shm/fuzz_reglages-XXXXXX")
                                   : QDir::tempPath() + QStringLiteral("/fuzz_reglages-XXXXXX"));
  static const bool muet = (qInstallMessageHandler(Muet), true);
  (void)muet;
  // Un dossier vide à chaque fois : les fichiers mis de côté s'en vont aussi.
  QDir d(dossier.path());
  for (const QString &nom : d.entryList(QDir::Files | QDir::Hidden))
    d.remove(nom);
  const QString ini = dossier.filePath(QStringLiteral("Marvesto.ini"));
  {
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(reinterpret_cast<const char *>(donnees), qint64(taille)) != qint64(taille))
      return 0;
  }
  Lu avant;
  {
    MemoireReglages m(ini);
    avant = Lit(m);
    // Retenir ce qui a été lu, puis l'écrire : le disque le tient.
    qsizetype i = 0;
    for (SorteFenetre s : ToutesLesSortes())
      m.RetientReglages(s, avant.reglages[i++]);
    if (!m.Synchronise())
      std::abort();
  }
  MemoireReglages relue(ini);
  if (!(Lit(relue) == avant))
    std::abort();
  return 0;
}
