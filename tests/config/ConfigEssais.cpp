// Chaque exécutable d'essai a son propre dossier de configuration, vide au
// départ et effacé à la fin : un essai ne lit jamais ce qu'un autre a retenu,
// et les réglages de l'utilisateur ne sont jamais touchés.
#include <QSettings>
#include <QTemporaryDir>

namespace {
struct ConfigEssais {
  QTemporaryDir dossier;
  ConfigEssais() {
    if (!dossier.isValid())
      qFatal("dossier de configuration des essais impossible");
      // Sous Unix QSettings suit XDG_CONFIG_HOME, qu'un essai peut encore
      // changer avant son premier QSettings ; Windows ne le lit pas.
#ifdef Q_OS_WIN
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dossier.path());
#endif
    qputenv("XDG_CONFIG_HOME", dossier.path().toLocal8Bit());
  }
};
const ConfigEssais configEssais;
} // namespace
