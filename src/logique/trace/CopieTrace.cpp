#include "CopieTrace.h"

#include <QSaveFile>
#include <atomic>
#include <mutex>
#include <thread>

struct CopieTrace::Partage {
  std::atomic<bool> annule{false};
  std::atomic<bool> finie{false};
  std::mutex m;
  bool ok = false;
  QString erreur;
};

CopieTrace::CopieTrace(QList<LigneTrace> lignes, const QString &chemin, bool html)
    : partage(std::make_shared<Partage>()) {
  std::thread([p = partage, lignes = std::move(lignes), chemin, html] {
    QSaveFile f(chemin);
    bool ok = f.open(html ? QIODevice::WriteOnly : QIODevice::WriteOnly | QIODevice::Text);
    ok = ok && f.write(DebutFichierTrace(html)) >= 0;
    QString tranche;
    for (qsizetype i = 0; ok && i < lignes.size(); ++i) {
      AjouteLigneFichier(tranche, lignes[i], html);
      if (tranche.size() > 1 << 20 || i + 1 == lignes.size()) {
        const QByteArray o = tranche.toUtf8();
        ok = f.write(o) == o.size();
        tranche.clear();
      }
      if (p->annule)
        ok = false;
    }
    ok = ok && f.write(FinFichierTrace(html)) >= 0;
    if (ok)
      ok = f.commit();
    else
      f.cancelWriting();
    {
      std::lock_guard<std::mutex> l(p->m);
      p->ok = ok;
      p->erreur = f.errorString();
    }
    p->finie = true;
  }).detach();
}

CopieTrace::~CopieTrace() { partage->annule = true; }

bool CopieTrace::Finie() const { return partage->finie; }

bool CopieTrace::Ok() const {
  std::lock_guard<std::mutex> l(partage->m);
  return partage->ok;
}

QString CopieTrace::Erreur() const {
  std::lock_guard<std::mutex> l(partage->m);
  return partage->erreur;
}
