#include "FichierSur.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
QString Refus(const QString &chemin, const QString &nature) {
  return QStringLiteral("« %1 » est %2, pas un fichier ordinaire")
      .arg(QDir::toNativeSeparators(chemin), nature);
}

#ifndef Q_OS_WIN
QString Nature(mode_t m) {
  if (S_ISLNK(m))
    return QStringLiteral("un lien symbolique");
  if (S_ISFIFO(m))
    return QStringLiteral("un tube (FIFO)");
  if (S_ISCHR(m) || S_ISBLK(m))
    return QStringLiteral("un périphérique");
  if (S_ISDIR(m))
    return QStringLiteral("un dossier");
  if (S_ISSOCK(m))
    return QStringLiteral("une prise (socket)");
  return QStringLiteral("autre chose");
}
#endif
} // namespace

bool CibleEcrivable(const QString &chemin, QString &erreur) {
#ifdef Q_OS_WIN
  const QFileInfo info(chemin);
  // Un raccourci .lnk est un fichier ordinaire pour le système : seuls les
  // vrais liens et les jonctions mènent ailleurs.
  if (info.isSymbolicLink() || info.isJunction()) {
    erreur = Refus(chemin, QStringLiteral("un lien symbolique"));
    return false;
  }
  if (!info.exists() || info.isFile())
    return true;
  erreur = Refus(chemin,
                 info.isDir() ? QStringLiteral("un dossier") : QStringLiteral("un périphérique"));
  return false;
#else
  struct stat st {};
  if (::lstat(QFile::encodeName(chemin).constData(), &st) != 0)
    return true; // rien encore : l'ouverture dira pourquoi si le dossier manque
  if (S_ISREG(st.st_mode))
    return true;
  erreur = Refus(chemin, Nature(st.st_mode));
  return false;
#endif
}

bool EcritTout(QFileDevice &f, const QByteArray &octets, QString &erreur) {
  qint64 fait = 0;
  while (fait < octets.size()) {
    const qint64 n = f.write(octets.constData() + fait, octets.size() - fait);
    if (n <= 0) {
      erreur = f.errorString();
      return false;
    }
    fait += n;
  }
  return true;
}

bool OuvreEnAjout(QFile &f, const QString &chemin, QString &erreur) {
  if (!CibleEcrivable(chemin, erreur))
    return false;
#ifdef Q_OS_WIN
  // Ouvert sur le point d'analyse lui-même s'il y en a un : un lien posé
  // entre la vérification et l'ouverture se voit à ses attributs.
  const std::wstring nom = QDir::toNativeSeparators(chemin).toStdWString();
  HANDLE h =
      CreateFileW(nom.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    erreur = qt_error_string(int(GetLastError()));
    return false;
  }
  BY_HANDLE_FILE_INFORMATION bi{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &bi) ||
      (bi.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    CloseHandle(h);
    erreur = Refus(chemin, QStringLiteral("autre chose"));
    return false;
  }
  const int fd = _open_osfhandle(intptr_t(h), _O_APPEND | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    erreur = qt_error_string(int(GetLastError()));
    return false;
  }
#else
  // O_NOFOLLOW : un lien posé après la vérification fait échouer l'ouverture ;
  // O_NONBLOCK : un tube sans lecteur ne fait pas attendre le fil.
  const int fd =
      ::open(QFile::encodeName(chemin).constData(),
             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int e = errno;
    erreur = e == ELOOP ? Refus(chemin, QStringLiteral("un lien symbolique")) : qt_error_string(e);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    erreur = Refus(chemin, Nature(st.st_mode));
    ::close(fd);
    return false;
  }
  // Un fichier ordinaire : les écritures redeviennent bloquantes, comme toujours.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
  if (!f.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
              QFileDevice::AutoCloseHandle)) {
    erreur = f.errorString();
#ifdef Q_OS_WIN
    _close(fd);
#else
    ::close(fd);
#endif
    return false;
  }
  return true;
}

bool TFichierSur::Ouvre(QIODevice::OpenMode mode, QString &erreur) {
  if (!CibleEcrivable(fichier.fileName(), erreur))
    return false;
  // Sans tampon de QFile : l'erreur d'une écriture vient avec elle, avec son texte.
  if (!fichier.open(mode | QIODevice::Unbuffered)) {
    erreur = fichier.errorString();
    return false;
  }
  return true;
}

bool TFichierSur::Ecrit(const QByteArray &octets, QString &erreur) {
  if (EcritTout(fichier, octets, erreur))
    return true;
  fichier.cancelWriting();
  return false;
}

bool TFichierSur::Valide(QString &erreur) {
  if (fichier.commit())
    return true;
  erreur = fichier.errorString();
  return false;
}

bool EcritFichierSur(const QString &chemin, const QByteArray &octets, QString &erreur) {
  TFichierSur f(chemin);
  QString raison;
  if (f.Ouvre(QIODevice::WriteOnly, raison) && f.Ecrit(octets, raison) && f.Valide(raison))
    return true;
  erreur = QStringLiteral("le fichier « %1 » ne s'écrit pas : %2")
               .arg(QDir::toNativeSeparators(chemin), raison);
  return false;
}
