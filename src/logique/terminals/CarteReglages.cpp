/*
 * Converts window settings to a key/value map and back, driven by the settings table. A null TVoie
 * selects the rows of the common settings, a non-null one the rows held by the serial line. The
 * serial and TCP writers start from the common map and add their own keys, and UDP extends the TCP
 * map; the Pose functions read the same keys back into the caller's variables.
 */
#include "CarteReglages.h"

#include "COMDRV2.h"

namespace {
template <class T> void Pose(const QVariantMap &c, const char *cle, T &champ) {
  const auto it = c.constFind(QLatin1String(cle));
  if (it != c.constEnd())
    champ = T(it->toInt());
}

// Les lignes de la table que tient la voie, ou les réglages communs.
void Carte(QVariantMap &c, SorteFenetre sorte, const ReglagesTerminal &r, const TVoie *v) {
  for (const DefReglage &d : TableReglages(sorte))
    if (v ? MembreVoie(d) : MembreCommun(d))
      c.insert(QLatin1String(d.cle), LitMembre(d, r, v));
}

void PoseCarte(const QVariantMap &c, ReglagesTerminal &r, TVoie *v) {
  // Rows of every window kind are tried, so no SorteFenetre is needed: a key the map lacks is
  // skipped.
  for (const DefReglage &d : TousLesReglages()) {
    if (!(v ? MembreVoie(d) : MembreCommun(d)))
      continue;
    if (const auto it = c.constFind(QLatin1String(d.cle)); it != c.constEnd())
      PoseMembre(d, *it, r, v);
  }
}
} // namespace

QVariantMap CarteCommuns(SorteFenetre sorte, const ReglagesTerminal &r) {
  QVariantMap c;
  Carte(c, sorte, r, nullptr);
  return c;
}

void PoseCommuns(const QVariantMap &c, ReglagesTerminal &r) { PoseCarte(c, r, nullptr); }

QVariantMap CarteVoie(const TVoie &v, const ReglagesTerminal &r) {
  QVariantMap c = CarteCommuns(SorteFenetre::Serie, r);
  if (!v.NomPort.isEmpty())
    c.insert(QStringLiteral("Port"), v.NomPort);
  Carte(c, SorteFenetre::Serie, r, &v);
  return c;
}

void PoseCarteVoie(const QVariantMap &c, TVoie &v, ReglagesTerminal &r) {
  // Given a TVoie, PoseCarte skips rows that are not the line's, so the common settings take a
  // second pass.
  PoseCarte(c, r, &v);
  PoseCommuns(c, r);
}

QVariantMap CarteTcp(SorteFenetre sorte, int port, const int *ip, const ReglagesTerminal &r) {
  QVariantMap c = CarteCommuns(sorte, r);
  c.insert(QStringLiteral("Port"), port);
  if (ip)
    for (int i = 0; i < 4; ++i)
      c.insert(QStringLiteral("IP%1").arg(i + 1), ip[i]);
  return c;
}

void PoseCarteTcp(const QVariantMap &c, int &port, int *ip, ReglagesTerminal &r) {
  Pose(c, "Port", port);
  // A non-null ip must point to four ints, stored as IP1 to IP4. The temporary key bytes live
  // until Pose returns.
  if (ip)
    for (int i = 0; i < 4; ++i)
      Pose(c, QStringLiteral("IP%1").arg(i + 1).toLatin1().constData(), ip[i]);
  PoseCommuns(c, r);
}

QVariantMap CarteUdp(int port, const int *ip, const ExtremiteUdp &local,
                     const ReglagesTerminal &r) {
  QVariantMap c = CarteTcp(SorteFenetre::Udp, port, ip, r);
  c.insert(QStringLiteral("PortLocal"), local.PortLocal);
  c.insert(QStringLiteral("AdresseLocale"), local.AdresseLocale);
  c.insert(QStringLiteral("RepondreExpediteur"), local.Repondre);
  return c;
}

void PoseCarteUdp(const QVariantMap &c, int &port, int *ip, ExtremiteUdp &local,
                  ReglagesTerminal &r) {
  PoseCarteTcp(c, port, ip, r);
  Pose(c, "PortLocal", local.PortLocal);
  // Carte contrôlée : chaque valeur présente a le type de sa ligne.
  local.AdresseLocale = c.value(QStringLiteral("AdresseLocale"), local.AdresseLocale).toString();
  // The current value serves as the default, so an absent key changes nothing.
  local.Repondre = c.value(QStringLiteral("RepondreExpediteur"), local.Repondre).toBool();
}
