/*
 * Builds encapsulation headers and data for session opening, no-operation, tag read, tag write and
 * PCCC requests. Each message first normalises its fields with EnOctets, because lengths are
 * deduced from character counts. Tag requests then build their path, wrap the request for the
 * connection manager and finish in QueueSendRRData, which the PCCC request joins directly. The
 * inner parts must be complete before the outer ones, since each outer length counts them. An
 * oversized part leaves a result holding only the error.
 */
#include "UEthernetIPCalcul.h"

#include "OctetsCalcul.h"
#include "Trame.h"

namespace {
QString Impair(int octets) { return octets % 2 ? QStringLiteral("#00") : QString(); }

// Chaque champ réécrit octet par octet, "#" et deux chiffres : les longueurs,
// des caractères divisés par 3, comptent alors exactement les octets envoyés.
ChampsEthernetIP EnOctets(const ChampsEthernetIP &c) {
  using C = ChampsEthernetIP;
  // The copy matters for eCIPTag, which is absent from the list below and so keeps its raw text;
  // CheminTag converts it itself. A listed field typed as "AB" becomes "#41#42", six characters
  // for two bytes.
  ChampsEthernetIP r = c;
  for (QString C::*champ :
       {&C::eSession,   &C::eStatus,    &C::eContexte,  &C::eOptions,    &C::eSessionP,
        &C::eSessionO,  &C::eInterface, &C::eTimeOut,   &C::eCPFcount,   &C::eCPFait,
        &C::eCPFaid,    &C::eCPFdit,    &C::eCMCode,    &C::eCMPathSize, &C::eCMPath1,
        &C::eCMTicks,   &C::eCMTimeOut, &C::eRouteSize, &C::eRoutePort,  &C::eRouteSlot,
        &C::eCIPCode,   &C::eCIPType,   &C::eIndice,    &C::eCIPNombre,  &C::eCIPCode2,
        &C::ewritetype, &C::eWriteSize, &C::eWriteData, &C::eCMCode2,    &C::eCMPath2,
        &C::eRequestor, &C::eSLCCode,   &C::esLCstatus, &C::eSLCtns,     &C::eSLCCommande})
    r.*champ = OctetsDiese(OctetsConstructeur(c.*champ));
  return r;
}

// Une longueur de deux octets : au-delà, rien n'est composé.
bool Tient(int octets, const QString &champ, MessageEthernetIP &m) {
  if (octets <= 0xFFFF)
    return true;
  // Wipes what was already composed, so that an error never comes with a partial message. Callers
  // must return at once on false, because the optional fields they filled are empty again.
  m = MessageEthernetIP();
  m.erreur = QStringLiteral("Le champ \"%1\" est trop long : %2 octets pour 65535 au plus.")
                 .arg(champ)
                 .arg(octets);
  return false;
}

// Queue commune de SendRRData : CPF à deux éléments, puis la commande 0x6F.
void QueueSendRRData(const ChampsEthernetIP &c, MessageEthernetIP &m) {
  // m.eCPFdid must already hold a value here, as it is dereferenced without a test.
  const int aid = NombreOctetsTexte(c.eCPFaid);
  const int did = NombreOctetsTexte(*m.eCPFdid);
  if (!Tient(aid, QStringLiteral("Adresse item data"), m) ||
      !Tient(did, QStringLiteral("Data item data"), m))
    return;
  m.eCPFail = DeuxOctetsLE(unsigned(aid));
  m.eCPFdil = DeuxOctetsLE(unsigned(did));
  const QString cpf =
      c.eCPFcount + c.eCPFait + *m.eCPFail + c.eCPFaid + c.eCPFdit + *m.eCPFdil + *m.eCPFdid;
  const QString data = c.eInterface + c.eTimeOut + cpf;
  // The parts can fit while their sum does not. With the default fields, 16 bytes surround the
  // data item, so an item of 65530 bytes passes its own check but gives 65546 here and is refused.
  if (!Tient(NombreOctetsTexte(data), QStringLiteral("Data"), m))
    return;
  m.eTrameData = data;
  m.eTrameEntete = ComposeTrame(c, QStringLiteral("#6F"), m.eTrameData);
}

// Requête embarquée de l'Unconnected Send, bourrée à un nombre pair d'octets.
void DemandeConnectionManager(const ChampsEthernetIP &c, MessageEthernetIP &m,
                              const QString &requete) {
  const int n = NombreOctetsTexte(requete);
  if (!Tient(n, QStringLiteral("MR message"), m))
    return;
  m.eMRMessage = requete;
  m.eMRPad = Impair(n);
  m.eMRSize = DeuxOctetsLE(unsigned(n));
  // eMRSize gives the request length without its padding byte. The default tag read makes a
  // 12-byte request, so "#0C#00" and no padding; the item is then 26 bytes and the whole data 42.
  m.eCPFdid = c.eCMCode + c.eCMPathSize + c.eCMPath1 + c.eCMTicks + c.eCMTimeOut + *m.eMRSize +
              requete + *m.eMRPad + c.eRouteSize + c.eRoutePort + c.eRouteSlot;
  QueueSendRRData(c, m);
}

// Chemin IOI du tag ; rend faux (et l'erreur) s'il ne tient pas dans ses tailles.
bool CheminTag(const ChampsEthernetIP &c, MessageEthernetIP &m) {
  // Les tailles sont sur un octet.
  if (c.eCIPTag.size() > 255) {
    m.erreur = QStringLiteral("Le champ \"Tag\" est trop long : %1 caractères pour 255 au plus.")
                   .arg(c.eCIPTag.size());
    return false;
  }
  // The tag is taken literally: a "#41" typed in it gives three bytes, not one.
  const QByteArray tag = VersAnsi(c.eCIPTag);
  const QString octets = OctetsDiese(tag);
  const QString taille = OctetDiese(unsigned(tag.size()));
  const QString pad = Impair(int(tag.size()));
  const QString chemin = c.eCIPType + taille + octets + pad + c.eIndice;
  // Six characters make two bytes, hence one word. The default tag TEST gives type, size, four
  // characters and a two-byte index: 8 bytes, 4 words. A tag of 255 characters gives only 130
  // words with the default type and index, so the limit below concerns longer texts in those two
  // fields.
  const qsizetype mots = chemin.size() / 6;
  if (mots > 255) {
    m.erreur =
        QStringLiteral("Le chemin \"CIP IOI Adresse\" est trop long : %1 mots pour 255 au plus.")
            .arg(mots);
    return false;
  }
  // The fields are filled only once both limits have passed, so a refusal leaves nothing but the
  // error in m.
  m.eCIPSize = taille;
  m.eCIPPad = pad;
  m.eCIPLength = OctetDiese(unsigned(mots));
  m.eCIPIOI = *m.eCIPLength + chemin;
  return true;
}
} // namespace

QString DeuxOctetsLE(unsigned valeur) {
  return OctetDiese(valeur & 0xFF) + OctetDiese((valeur >> 8) & 0xFF);
}

// Holds only for text entirely in "#" notation; a raw "AB" would count as zero bytes.
int NombreOctetsTexte(const QString &texte) { return int(texte.size() / 3); }

QString ComposeTrame(const ChampsEthernetIP &c, const QString &commande, const QString &data) {
  // Only the length of data is used: the header is returned alone and the data travel separately
  // in eTrameData.
  return commande + QStringLiteral("#00") + DeuxOctetsLE(unsigned(NombreOctetsTexte(data))) +
         c.eSession + c.eStatus + c.eContexte + c.eOptions;
}

MessageEthernetIP RegisterSession(const ChampsEthernetIP &champs) {
  MessageEthernetIP m;
  // Le contrôleur attend un handle nul ; il rend le sien dans sa réponse.
  ChampsEthernetIP s = EnOctets(champs);
  // Must come after EnOctets, otherwise the handle typed in the field would be sent. The zero
  // handle is also returned in m.eSession so that the display follows.
  s.eSession = QStringLiteral("#00#00#00#00");
  const QString data = s.eSessionP + s.eSessionO;
  if (!Tient(NombreOctetsTexte(data), QStringLiteral("Data"), m))
    return m;
  m.eSession = s.eSession;
  m.eTrameData = data;
  m.eTrameEntete = ComposeTrame(s, QStringLiteral("#65"), m.eTrameData);
  return m;
}

MessageEthernetIP Nop(const ChampsEthernetIP &champs) {
  MessageEthernetIP m;
  m.eTrameEntete = ComposeTrame(EnOctets(champs), QStringLiteral("#00"), QString());
  return m;
}

MessageEthernetIP LectureTag(const ChampsEthernetIP &champs) {
  const ChampsEthernetIP c = EnOctets(champs);
  MessageEthernetIP m;
  if (!CheminTag(c, m))
    return m;
  // CheminTag has succeeded at this point, so eCIPIOI holds a value and can be dereferenced.
  DemandeConnectionManager(c, m, c.eCIPCode + *m.eCIPIOI + c.eCIPNombre);
  return m;
}

MessageEthernetIP EcritureTag(const ChampsEthernetIP &champs) {
  const ChampsEthernetIP c = EnOctets(champs);
  MessageEthernetIP m;
  if (!CheminTag(c, m))
    return m;
  DemandeConnectionManager(c, m,
                           c.eCIPCode2 + *m.eCIPIOI + c.ewritetype + c.eWriteSize + c.eWriteData);
  return m;
}

MessageEthernetIP LectureSLC(const ChampsEthernetIP &champs) {
  const ChampsEthernetIP c = EnOctets(champs);
  MessageEthernetIP m;
  // Ni taille ni bourrage dans Execute PCCC : ils ne sont qu'affichés.
  const QString pccc = c.eSLCCode + c.esLCstatus + c.eSLCtns + c.eSLCCommande;
  const int n = NombreOctetsTexte(pccc);
  if (!Tient(n, QStringLiteral("MR message"), m))
    return m;
  m.eMRMessage = pccc;
  m.eMRPad = Impair(n);
  m.eMRSize = DeuxOctetsLE(unsigned(n));
  // The PCCC request enters the item directly, with no size or padding, after the requestor bytes.
  // The default command is 10 bytes long, which makes an item of 23.
  m.eCPFdid = c.eCMCode2 + c.eCMPathSize + c.eCMPath2 + c.eRequestor + pccc;
  QueueSendRRData(c, m);
  return m;
}
