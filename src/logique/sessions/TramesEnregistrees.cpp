/*
 * Keeps a window's list of named frames and moves it to and from JSON. ListeTrames checks index,
 * count, name and text before it touches its list, so a refused call leaves the list as it was.
 * Reading goes from LitFichierTrames to DecodeFichierTrames to ValideTramesJson, which applies the
 * same name and text checks as Ajoute. Writing goes the other way, through TramesVersJson and
 * EncodeFichierTrames.
 */
#include "TramesEnregistrees.h"

#include "FichierBorne.h"
#include "FichierSur.h"
#include "ReglagesFenetres.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Written by EncodeFichierTrames and handed to OuvreDocumentJson on reading: both directions must
// keep the same text.
const QString TypeFichier = QStringLiteral("trames marvesto");
const QString DescriptionFichier = QStringLiteral("un fichier de trames Marvesto");
} // namespace

// The length is measured after trimming: 64 letters between two spaces pass, 65 letters do not.
std::optional<QString> NomTrameValide(const QString &nom, QString *erreur) {
  const QString n = nom.trimmed();
  if (n.isEmpty() || n.size() > LongNomTrame || !TexteSansCommande(n)) {
    if (erreur)
      *erreur = QStringLiteral("attendu un nom d'une ligne, non vide, d'au plus %1 caractères")
                    .arg(LongNomTrame);
    return std::nullopt;
  }
  return n;
}

// The limit is inclusive, 49152 QString units. An empty text passes, and so do line breaks, unlike
// in a name.
bool TexteTrameValide(const QString &texte, QString *erreur) {
  if (texte.size() <= LongTexteTrame)
    return true;
  if (erreur)
    *erreur = QStringLiteral("attendu un texte d'au plus %1 caractères").arg(LongTexteTrame);
  return false;
}

bool ListeTrames::Ajoute(const QString &nom, const QString &texte, QString *erreur) {
  if (trames.size() >= MaxTrames) {
    if (erreur)
      *erreur = QStringLiteral("au plus %1 trames enregistrées").arg(MaxTrames);
    return false;
  }
  const std::optional<QString> n = NomTrameValide(nom, erreur);
  if (!n || !TexteTrameValide(texte, erreur))
    return false;
  // The trimmed name is stored but the text is kept as given. Two frames may bear the same name,
  // since the index identifies them.
  trames.append({*n, texte});
  return true;
}

bool ListeTrames::Renomme(int index, const QString &nom, QString *erreur) {
  if (index < 0 || index >= trames.size())
    return false;
  const std::optional<QString> n = NomTrameValide(nom, erreur);
  if (!n)
    return false;
  trames[index].nom = *n;
  return true;
}

bool ListeTrames::Supprime(int index) {
  if (index < 0 || index >= trames.size())
    return false;
  trames.removeAt(index);
  return true;
}

bool ListeTrames::Deplace(int de, int vers) {
  if (de < 0 || de >= trames.size() || vers < 0 || vers >= trames.size())
    return false;
  // vers is the final rank, counted once the frame has left its place: moving 0 to 2 in A, B, C
  // gives B, C, A.
  trames.move(de, vers);
  return true;
}

std::optional<QString> ListeTrames::TexteTouche(int numeroF) const {
  // The list may hold more frames than there are keys, hence both upper limits. F3 with two frames
  // gives nullopt, while a frame with an empty text still gives a value.
  if (numeroF < 1 || numeroF > 12 || numeroF > trames.size())
    return std::nullopt;
  return trames[numeroF - 1].texte;
}

bool ListeTrames::Remplace(const QList<TrameEnregistree> &nouvelles) {
  // Filled on the side through Ajoute, so that one refused frame or one too many leaves the
  // current list whole.
  ListeTrames essai;
  for (const TrameEnregistree &t : nouvelles)
    if (!essai.Ajoute(t.nom, t.texte))
      return false;
  trames = essai.trames;
  return true;
}

bool ListeTrames::Importe(const QByteArray &octets, QString &erreur) {
  QList<TrameEnregistree> lues;
  if (!DecodeFichierTrames(octets, lues, erreur))
    return false;
  // Counted before appending, to keep all or nothing: 60 frames plus 40 pass, 60 plus 41 are
  // refused.
  if (trames.size() + lues.size() > MaxTrames) {
    erreur = QStringLiteral("%1 trames de plus dépasseraient les %2 permises")
                 .arg(lues.size())
                 .arg(MaxTrames);
    return false;
  }
  trames.append(lues);
  return true;
}

QByteArray ListeTrames::Exporte() const { return EncodeFichierTrames(trames); }

bool ValideTramesJson(const QJsonValue &valeur, const QString &contexte,
                      QList<TrameEnregistree> &sortie, QString &erreur) {
  // sortie fills as the entries pass, so after a refusal it still holds those before the faulty
  // one.
  sortie.clear();
  QJsonArray tableau;
  if (!ListeJsonBornee(valeur, contexte, QStringLiteral("trames"), MaxTrames, tableau, erreur))
    return false;
  for (qsizetype i = 0; i < tableau.size(); ++i) {
    const QString ici = QStringLiteral("%1[%2]").arg(contexte).arg(i);
    if (!tableau[i].isObject()) {
      erreur = QStringLiteral("valeur refusée pour « %1 » : attendu un objet").arg(ici);
      return false;
    }
    const QJsonObject o = tableau[i].toObject();
    const QJsonValue nom = o.value(QLatin1String("nom"));
    const QJsonValue texte = o.value(QLatin1String("texte"));
    QString pourquoi;
    std::optional<QString> n;
    if (!nom.isString() || !(n = NomTrameValide(nom.toString(), &pourquoi))) {
      // A value that is not a string never reaches the check and leaves pourquoi empty; checking
      // an empty name fetches the usual message.
      if (pourquoi.isEmpty())
        NomTrameValide(QString(), &pourquoi);
      erreur = QStringLiteral("valeur refusée pour « %1.nom » : %2").arg(ici, pourquoi);
      return false;
    }
    if (!texte.isString() || !TexteTrameValide(texte.toString(), &pourquoi)) {
      if (pourquoi.isEmpty())
        pourquoi = QStringLiteral("attendu un texte");
      erreur = QStringLiteral("valeur refusée pour « %1.texte » : %2").arg(ici, pourquoi);
      return false;
    }
    sortie.append({*n, texte.toString()});
  }
  return true;
}

QJsonArray TramesVersJson(const QList<TrameEnregistree> &trames) {
  QJsonArray a;
  for (const TrameEnregistree &t : trames)
    a.append(QJsonObject{{QStringLiteral("nom"), t.nom}, {QStringLiteral("texte"), t.texte}});
  return a;
}

bool DecodeFichierTrames(const QByteArray &octets, QList<TrameEnregistree> &sortie,
                         QString &erreur) {
  sortie.clear();
  QJsonObject racine;
  if (!OuvreDocumentJson(octets, TypeFichier, DescriptionFichier, VersionFichierTrames, racine,
                         erreur))
    return false;
  // Decoded apart, so that a refusal midway leaves sortie empty rather than half filled.
  QList<TrameEnregistree> lues;
  if (!ValideTramesJson(racine.value(QLatin1String("trames")), QStringLiteral("trames"), lues,
                        erreur))
    return false;
  sortie = lues;
  return true;
}

QByteArray EncodeFichierTrames(const QList<TrameEnregistree> &trames) {
  const QJsonObject racine{{QStringLiteral("type"), TypeFichier},
                           {QStringLiteral("version"), VersionFichierTrames},
                           {QStringLiteral("trames"), TramesVersJson(trames)}};
  return QJsonDocument(racine).toJson(QJsonDocument::Indented);
}

bool LitFichierTrames(const QString &chemin, QList<TrameEnregistree> &sortie, QString &erreur) {
  QByteArray octets;
  // A failed read stops here: sortie then keeps its old content, whereas a failed decoding has
  // cleared it.
  return LitFichierBorne(chemin, TailleMaxFichier, octets, erreur) &&
         DecodeFichierTrames(octets, sortie, erreur);
}

bool EcritFichierTrames(const QString &chemin, const QList<TrameEnregistree> &trames,
                        QString &erreur) {
  return EcritFichierSur(chemin, EncodeFichierTrames(trames), erreur);
}
