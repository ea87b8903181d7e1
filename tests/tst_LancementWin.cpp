// L'application elle-même, lancée comme un double-clic la lance : sa fenêtre
// principale paraît avec la légende tirée de sa ressource de version. Avec
// MARVESTO_RACCOURCI (un .lnk), c'est la cible de ce raccourci qui est lancée :
// l'application installée par le MSI, depuis le menu Démarrer.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

namespace {

struct Recherche {
  DWORD processus = 0;
  QString legende;
};

BOOL CALLBACK ParFenetre(HWND h, LPARAM l) {
  auto *r = reinterpret_cast<Recherche *>(l);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid != r->processus || !IsWindowVisible(h) || GetWindow(h, GW_OWNER))
    return TRUE;
  wchar_t texte[256] = {};
  const int n = GetWindowTextW(h, texte, 255);
  if (n <= 0)
    return TRUE;
  r->legende = QString::fromWCharArray(texte, n);
  return FALSE;
}

// La cible d'un raccourci, lue comme l'explorateur la lit ; vide si le
// raccourci ne se lit pas.
QString CibleRaccourci(const QString &lnk) {
  QString cible;
  const bool com = SUCCEEDED(CoInitialize(nullptr));
  IShellLinkW *lien = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void **>(&lien)))) {
    IPersistFile *fichier = nullptr;
    if (SUCCEEDED(lien->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&fichier)))) {
      const std::wstring chemin = QDir::toNativeSeparators(lnk).toStdWString();
      wchar_t texte[MAX_PATH] = {};
      if (SUCCEEDED(fichier->Load(chemin.c_str(), STGM_READ)) &&
          SUCCEEDED(lien->GetPath(texte, MAX_PATH, nullptr, 0)))
        cible = QString::fromWCharArray(texte);
      fichier->Release();
    }
    lien->Release();
  }
  if (com)
    CoUninitialize();
  return cible;
}

} // namespace

class TstLancementWin : public QObject {
  Q_OBJECT
private slots:
  void legende();
};

void TstLancementWin::legende() {
  QString exe = QDir(QCoreApplication::applicationDirPath()).filePath("marvesto.exe");
  const QString raccourci = qEnvironmentVariable("MARVESTO_RACCOURCI");
  if (!raccourci.isEmpty()) {
    exe = CibleRaccourci(raccourci);
    QVERIFY2(exe.endsWith(QStringLiteral("\\Marvesto\\marvesto.exe"), Qt::CaseInsensitive),
             qPrintable(raccourci + QStringLiteral(" -> ") + exe));
  }
  QVERIFY2(QFile::exists(exe), qPrintable(exe));
  QProcess appli;
  appli.start(exe, {});
  QVERIFY(appli.waitForStarted(20000));
  Recherche r;
  r.processus = DWORD(appli.processId());
  QElapsedTimer montre;
  montre.start();
  while (r.legende.isEmpty() && montre.elapsed() < 60000 && appli.state() == QProcess::Running) {
    EnumWindows(ParFenetre, reinterpret_cast<LPARAM>(&r));
    if (r.legende.isEmpty())
      QTest::qWait(100);
  }
  const bool enVie = appli.state() == QProcess::Running;
  appli.kill();
  appli.waitForFinished(10000);
  QVERIFY2(enVie, qPrintable(QString::fromLocal8Bit(appli.readAllStandardError())));
  QCOMPARE(r.legende, QStringLiteral("Marvesto - Version : 1.0.0.0"));
}

QTEST_GUILESS_MAIN(TstLancementWin)
#include "tst_LancementWin.moc"
