#include "CarteReglages.h"

#include "COMDRV2.h"

namespace {
// Les champs communs, une ligne par clé : même nom que le contrôle.
struct ChampBool {
  const char *cle;
  bool ReglagesTerminal::*champ;
};
struct ChampTrailerBool {
  const char *cle;
  bool Trailers::*champ;
};
struct ChampTrailerInt {
  const char *cle;
  int Trailers::*champ;
};
constexpr ChampBool Booleens[] = {{"SurCar", &ReglagesTerminal::SurCar},
                                  {"AvecChaine", &ReglagesTerminal::AvecChaine},
                                  {"AvecHexa", &ReglagesTerminal::AvecHexa},
                                  {"Horodatage", &ReglagesTerminal::Horodatage},
                                  {"TempsReponse", &ReglagesTerminal::TempsReponse},
                                  {"VerifierReponses", &ReglagesTerminal::VerifierReponses},
                                  {"Decoder", &ReglagesTerminal::Decoder},
                                  {"Journal", &ReglagesTerminal::Journal}};
constexpr ChampTrailerBool TrailersBool[] = {
    {"AvecDebut", &Trailers::AvecDebut},     {"AvecFin", &Trailers::AvecFin},
    {"AvecCRLF", &Trailers::AvecCRLF},       {"AvecCRC16", &Trailers::AvecCRC16},
    {"AvecFFSomme", &Trailers::AvecFFSomme}, {"AvecLRC8", &Trailers::AvecLRC8}};
constexpr ChampTrailerInt TrailersInt[] = {{"ValDebut", &Trailers::ValDebut},
                                           {"ValFin", &Trailers::ValFin}};

template <class T> void Pose(const QVariantMap &c, const char *cle, T &champ) {
  const auto it = c.constFind(QLatin1String(cle));
  if (it == c.constEnd())
    return;
  if constexpr (std::is_same_v<T, bool>)
    champ = it->toBool();
  else
    champ = T(it->toInt());
}
} // namespace

QVariantMap CarteCommuns(SorteFenetre sorte, const ReglagesTerminal &r) {
  QVariantMap c;
  for (const ChampBool &b : Booleens)
    c.insert(QLatin1String(b.cle), r.*b.champ);
  for (const ChampTrailerBool &b : TrailersBool)
    c.insert(QLatin1String(b.cle), r.Ecriture.*b.champ);
  for (const ChampTrailerInt &b : TrailersInt)
    c.insert(QLatin1String(b.cle), r.Ecriture.*b.champ);
  c.insert(QStringLiteral("LongAttend"), int(r.LongAttend));
  c.insert(QStringLiteral("FichierJournal"), r.FichierJournal);
  if (sorte == SorteFenetre::Serie)
    c.insert(QStringLiteral("SiNonVide"), r.SiNonVide);
  return c;
}

void PoseCommuns(const QVariantMap &c, ReglagesTerminal &r) {
  for (const ChampBool &b : Booleens)
    Pose(c, b.cle, r.*b.champ);
  for (const ChampTrailerBool &b : TrailersBool)
    Pose(c, b.cle, r.Ecriture.*b.champ);
  for (const ChampTrailerInt &b : TrailersInt)
    Pose(c, b.cle, r.Ecriture.*b.champ);
  Pose(c, "LongAttend", r.LongAttend);
  Pose(c, "SiNonVide", r.SiNonVide);
  if (const auto it = c.constFind(QStringLiteral("FichierJournal")); it != c.constEnd())
    r.FichierJournal = it->toString();
}

QVariantMap CarteVoie(const TVoie &v, const ReglagesTerminal &r) {
  QVariantMap c = CarteCommuns(SorteFenetre::Serie, r);
  if (!v.NomPort.isEmpty())
    c.insert(QStringLiteral("Port"), v.NomPort);
  c.insert(QStringLiteral("Vitesse"), int(v.Vitesse));
  c.insert(QStringLiteral("Longueur"), int(v.Longueur));
  c.insert(QStringLiteral("Parite"), int(v.Parite));
  c.insert(QStringLiteral("Stop"), int(v.Stop));
  c.insert(QStringLiteral("TimeOut"), int(v.TimeOut));
  c.insert(QStringLiteral("TimeOutCar"), int(v.TimeOutCar));
  c.insert(QStringLiteral("CarFin"), int(v.CarFin));
  c.insert(QStringLiteral("Flux"), int(v.Flux));
  c.insert(QStringLiteral("EntreCaracteres"), int(v.Cadence.EntreCaracteres));
  c.insert(QStringLiteral("FinLigne"), int(v.Cadence.FinLigne));
  c.insert(QStringLiteral("FinTrame"), int(v.Cadence.FinTrame));
  c.insert(QStringLiteral("Rs485"), v.Rs485.Actif);
  c.insert(QStringLiteral("Rs485Avant"), int(v.Rs485.AvantMs));
  c.insert(QStringLiteral("Rs485Apres"), int(v.Rs485.ApresMs));
  c.insert(QStringLiteral("SansEcho"), v.Rs485.SansEcho);
  return c;
}

void PoseCarteVoie(const QVariantMap &c, TVoie &v, ReglagesTerminal &r) {
  Pose(c, "Vitesse", v.Vitesse);
  Pose(c, "Longueur", v.Longueur);
  Pose(c, "Parite", v.Parite);
  Pose(c, "Stop", v.Stop);
  Pose(c, "TimeOut", v.TimeOut);
  Pose(c, "TimeOutCar", v.TimeOutCar);
  Pose(c, "CarFin", v.CarFin);
  Pose(c, "Flux", v.Flux);
  Pose(c, "EntreCaracteres", v.Cadence.EntreCaracteres);
  Pose(c, "FinLigne", v.Cadence.FinLigne);
  Pose(c, "FinTrame", v.Cadence.FinTrame);
  Pose(c, "Rs485", v.Rs485.Actif);
  Pose(c, "Rs485Avant", v.Rs485.AvantMs);
  Pose(c, "Rs485Apres", v.Rs485.ApresMs);
  Pose(c, "SansEcho", v.Rs485.SansEcho);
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
  if (ip)
    for (int i = 0; i < 4; ++i)
      Pose(c, QStringLiteral("IP%1").arg(i + 1).toLatin1().constData(), ip[i]);
  PoseCommuns(c, r);
}
