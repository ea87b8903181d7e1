/*
 * Holds the serial layer's last error code, selects the backend in use, words the advice shown
 * after a failed open, and cuts paced writes into chunks. The system backend serves whenever none
 * is installed. For pacing, MorceauCadence gives the length of the next chunk and DelaiApres the
 * wait after a sent byte; both use the same line-end test, so cuts and line delays fall on the
 * same bytes.
 */
#include "PortSerie.h"

#include <QStringList>
#include <QtGlobal>

namespace {
thread_local int derniere = 0;

PlateformeSerie *&installee() {
  static PlateformeSerie *p = nullptr;
  return p;
}
} // namespace

int DerniereErreur() { return derniere; }
void FixeDerniereErreur(int code) { derniere = code; }

PlateformeSerie &Plateforme() {
  PlateformeSerie *p = installee();
  return p ? *p : PlateformeSysteme();
}

// The pointer is only stored, never deleted here: the backend must outlive its installation.
// Passing the returned value back, null included, restores the earlier state.
PlateformeSerie *InstallePlateforme(PlateformeSerie *p) {
  PlateformeSerie *precedente = installee();
  installee() = p;
  return precedente;
}

QString ConseilOuverture(const DiagnosticOuverture &d) {
  if (d.Console)
    return QStringLiteral("Cette voie est la console du système : elle ne peut pas servir ici.");
  if (d.Occupe) {
    auto nom = [](const QString &programme) {
      return programme.isEmpty() ? QStringLiteral("?") : programme;
    };
    if (d.Processus > 0 && !d.Autres.isEmpty()) {
      // Aucun verrou ne dit lequel : tous sont nommés, l'utilisateur juge.
      // Un seul passage d'arg : un nom de processus peut contenir « %2 ».
      QStringList noms{
          QStringLiteral("%1 (%2)").arg(nom(d.Programme), QString::number(d.Processus))};
      for (const DiagnosticOuverture::Detenteur &a : d.Autres)
        noms.append(QStringLiteral("%1 (%2)").arg(nom(a.Programme), QString::number(a.Processus)));
      return QStringLiteral("Voie occupée par les programmes %1 : fermez celui qui s'en sert ou "
                            "choisissez une autre voie.")
          .arg(noms.join(QStringLiteral(", ")));
    }
    if (d.Processus > 0)
      return QStringLiteral("Voie occupée par le programme %1 (processus %2) : fermez-le ou "
                            "choisissez une autre voie.")
          .arg(nom(d.Programme), QString::number(d.Processus));
    return QStringLiteral(
        "Voie occupée par un autre programme, que le système ne laisse pas voir.");
  }
  // Le droit manquant est presque toujours l'appartenance au groupe de la
  // voie, et un ajout ne vaut qu'à la session suivante.
  if (!d.Groupe.isEmpty() && !d.SessionDansGroupe) {
    if (!d.DansGroupe)
      return QStringLiteral("Accès refusé : la voie appartient au groupe %1, dont l'utilisateur "
                            "%2 ne fait pas partie ; après l'y avoir ajouté (sudo usermod -aG "
                            "%1 %2), ouvrez une nouvelle session.")
          .arg(d.Groupe, d.Utilisateur);
    return QStringLiteral("Accès refusé : l'utilisateur %2 a été ajouté au groupe %1 après "
                          "l'ouverture de cette session ; ouvrez une nouvelle session.")
        .arg(d.Groupe, d.Utilisateur);
  }
  // Reached when no group is known or the session already has it: group advice would not help, so
  // the system's own error is shown.
  return ReponseSysteme(d.Erreur);
}

QString ReponseSysteme(int erreur) {
  return QStringLiteral("Réponse du système : %1 (erreur %2).")
      .arg(qt_error_string(erreur))
      .arg(erreur);
}

namespace {
// CR LF ends once, on the LF: in A CR LF, index 1 is false and index 2 true. A CR in last place
// counts, as no LF is visible behind it.
bool FinDeLigne(const std::uint8_t *o, std::size_t n, std::size_t i) {
  return o[i] == 10 || (o[i] == 13 && (i + 1 == n || o[i + 1] != 10));
}
} // namespace

std::size_t MorceauCadence(const CadencePort &c, const std::uint8_t *o, std::size_t n,
                           std::size_t debut) {
  if (c.EntreCaracteres > 0)
    return debut < n ? 1 : 0;
  // With A CR LF B, debut 0 gives 3 and debut 3 gives 1, the unfinished rest.
  if (c.FinLigne > 0)
    for (std::size_t i = debut; i < n; ++i)
      if (FinDeLigne(o, n, i))
        return i + 1 - debut;
  return n - debut;
}

std::uint32_t DelaiApres(const CadencePort &c, const std::uint8_t *o, std::size_t n,
                         std::size_t i) {
  // With 5 between characters and 100 per line, an LF gives 105 and an ordinary byte 5. FinTrame
  // is not included.
  std::uint32_t ms = c.EntreCaracteres;
  if (c.FinLigne > 0 && FinDeLigne(o, n, i))
    ms += c.FinLigne;
  return ms;
}
