/*
 * Writes a trace snapshot to a file on a detached thread, so the caller polls Finie, then reads Ok
 * and Erreur. The thread and the object share ownership of Partage, which lets the object be
 * destroyed while the copy is still running; its destructor only asks for a stop.
 */
#include "CopieTrace.h"

#include "FichierSur.h"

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

CopieTrace::CopieTrace(InstantaneTrace instantane, const QString &chemin, bool html)
    : partage(std::make_shared<Partage>()) {
  std::thread([p = partage, t = std::move(instantane), chemin, html] {
    const std::vector<LigneTrace> &lignes = t.lignes;
    // Seulement un fichier ordinaire ou un nom libre ; l'erreur avec le texte du système.
    TFichierSur f(chemin);
    QString erreur;
    bool ok = f.Ouvre(html ? QIODevice::WriteOnly : QIODevice::WriteOnly | QIODevice::Text, erreur);
    ok = ok && f.Ecrit(DebutFichierTrace(html), erreur);
    QString tranche;
    for (std::size_t i = 0; ok && i < lignes.size(); ++i) {
      AjouteLigneFichier(tranche, lignes[i], html);
      // Lines are gathered into slices of just over 1,048,576 characters to limit writes; the last
      // line flushes the remainder.
      if (tranche.size() > 1 << 20 || i + 1 == lignes.size()) {
        ok = f.Ecrit(tranche.toUtf8(), erreur);
        tranche.clear();
      }
      // A cancelled copy ends as a failure with an empty error text, and its file is abandoned.
      if (p->annule)
        ok = false;
    }
    ok = ok && f.Ecrit(FinFichierTrace(html), erreur);
    if (ok)
      ok = f.Valide(erreur);
    else
      f.Abandonne();
    {
      std::lock_guard<std::mutex> l(p->m);
      p->ok = ok;
      p->erreur = erreur;
    }
    // Set after the result is stored, so whoever sees Finie true reads the final values.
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
