// Réponses automatiques et séquences, sans fenêtre : motifs contre une
// lecture de référence, choix des règles, plafond, déroulement sur une
// horloge fictive, rapport, fichiers.
#include "Automatismes.h"
#include "Octets.h"
#include "ReponsesAutomatiques.h"
#include "Sequence.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Référence : la programmation dynamique classique, sûre et lente.
bool Reference(const QList<int> &motif, const QByteArray &o) {
  // motif : -1 pour « * », -2 pour « #?? », sinon un octet
  const qsizetype n = o.size(), m = motif.size();
  // Cell i says whether the tokens read so far cover exactly the first i bytes, so a row needs n +
  // 1 cells to include the empty prefix.
  std::vector<char> ligne(std::size_t(n + 1), 0), suivante(std::size_t(n + 1));
  // Before any token, nothing but the empty prefix is covered. With a*b against "ab" the rows go 1
  // 0 0, then 0 1 0 after a, 0 1 1 after the star, 0 0 1 after b: covered.
  ligne[0] = 1;
  for (qsizetype j = 0; j < m; ++j) {
    // After the swap this row still holds values from two tokens back, and the loop below writes a
    // cell just when a branch applies, so stale ones must be cleared first.
    std::fill(suivante.begin(), suivante.end(), 0);
    // Starts at 0 because a star may cover nothing; the other tokens consume a byte and are
    // guarded by i > 0. The cast to std::uint8_t matters for bytes above 7F, which a signed char
    // would make negative and so different from the token.
    for (qsizetype i = 0; i <= n; ++i) {
      if (motif[j] == -1)
        suivante[std::size_t(i)] = ligne[std::size_t(i)] || (i > 0 && suivante[std::size_t(i - 1)]);
      else if (i > 0 && (motif[j] == -2 || motif[j] == std::uint8_t(o[i - 1])))
        suivante[std::size_t(i)] = ligne[std::size_t(i - 1)];
    }
    std::swap(ligne, suivante);
  }
  // The last cell stands for the whole reception: a pattern that covers just a beginning of it
  // gives false.
  return ligne[std::size_t(n)];
}

// Keeps the sends in the order they were issued and drops traces and end actions, so a test can
// compare what would go out on the link.
QList<ActionSequence> Envois(const QList<ActionSequence> &a) {
  QList<ActionSequence> r;
  for (const ActionSequence &x : a)
    if (x.sorte == ActionSequence::Sorte::Envoi)
      r.append(x);
  return r;
}

// These five helpers fill the fields a kind of step does not use with neutral values, 0 ms and one
// pass, so that a test states just what matters to it.
EtapeSequence Envoi(const QString &t) { return {SorteEtape::Envoi, t, true, 0, 1}; }
EtapeSequence Attente(const QString &m, int ms) { return {SorteEtape::Attente, m, true, ms, 1}; }
EtapeSequence PauseDe(int ms) { return {SorteEtape::Pause, {}, true, ms, 1}; }
EtapeSequence Repete(int fois) { return {SorteEtape::Repete, {}, true, 0, fois}; }
EtapeSequence Fin() { return {SorteEtape::FinRepete, {}, true, 0, 1}; }

// Cinq échanges de lecture Modbus : envoi puis réponse attendue sous 200 ms.
Sequence CinqEchanges() {
  // Exchange i takes steps 2i - 1 and 2i, ten steps in all; the third asks with #01#03#00#03#00#01
  // at step 5 and waits at step 6. The tests below rely on this numbering.
  Sequence s;
  for (int i = 1; i <= 5; ++i) {
    s.etapes << Envoi(QStringLiteral("#01#03#00#0%1#00#01").arg(i));
    s.etapes << Attente(QStringLiteral("#01#03#02*"), 200);
  }
  return s;
}

// Sequence times and those given to Automatismes are in µs, while step durations and rule delays
// are in ms. The tests that drive ReponsesAutomatiques directly pass plain ms and do not use this
// factor.
constexpr std::int64_t Ms = 1000; // µs

// La sortie d'un cœur : ce qu'il écrit et trace ; refuse écrit tant qu'elle
// n'est pas vide.
struct Sortie : SortieAutomatismes {
  QStringList ecrits, lignes;
  QString refuse;
  int rapports = 0;
  // Records the attempt before deciding its outcome, so a refused text also appears in ecrits. The
  // suffixes make the flags visible in one string: " brut" without trailers, " vers N (réponse)"
  // for an automatic reply.
  bool EcritTexte(const QString &texte, bool avecTrailers, std::uint64_t source, bool reponse,
                  QString &raison) override {
    ecrits << QStringLiteral("%1%2%3")
                  .arg(texte, avecTrailers ? "" : " brut")
                  .arg(reponse ? QStringLiteral(" vers %1 (réponse)").arg(source) : QString());
    // An empty refuse means success, so the same string serves as both the switch and the reason
    // handed back to the caller.
    raison = refuse;
    return refuse.isEmpty();
  }
  void TraceLigne(const QString &texte, bool rouge) override {
    lignes << (rouge ? QStringLiteral("rouge ") : QString()) + texte;
  }
  void SequenceFinie(const RapportSequence &) override { ++rapports; }
};
} // namespace

// Qt Test runs the private slots in declaration order; a slot whose name ends in _data fills the
// table for the slot of the same name, which then runs once per row. Every test builds its own
// objects, so none depends on what another left behind.
class TstAutomatismes : public QObject {
  Q_OBJECT
private slots:
  void motifs_data();
  void motifs();
  void motifsRefuses_data();
  void motifsRefuses();
  void motifsContreReference_data();
  void motifsContreReference();
  void motifsSansExplosion();
  void reglePremiere();
  void delais();
  void plafond();
  void attentePleine();
  void reglesFichier();
  void reglesFichierRefuse_data();
  void reglesFichierRefuse();
  void sequencesRefusees_data();
  void sequencesRefusees();
  void cinqEchanges();
  void echecs_data();
  void echecs();
  void repetitions();
  void pausesEtArret();
  void envoiRefuse();
  void lots();
  void sequenceFichier();
  void coeur();
};

void TstAutomatismes::motifs_data() {
  QTest::addColumn<QString>("motif");
  QTest::addColumn<QByteArray>("recu");
  QTest::addColumn<bool>("couvre");
  // The hexadecimal escape stops at S because S is not a hexadecimal digit. A word starting with A
  // to F would be swallowed into the escape and change the first byte.
  const QByteArray status = QByteArray("\x02STATUS\x03");
  QTest::newRow("exact") << "#02STATUS#03" << status << true;
  // One extra zero byte is enough to fail: without a star the pattern must cover the reception
  // from its first byte to its last.
  QTest::newRow("la réception entière") << "#02STATUS#03" << status + '\0' << false;
  QTest::newRow("un octet de moins") << "#02STATUS#03" << status.chopped(1) << false;
  QTest::newRow("octet quelconque") << "#02#??#03" << Hex("02 41 03") << true;
  QTest::newRow("octet quelconque absent") << "#02#??#03" << Hex("02 03") << false;
  QTest::newRow("octet quelconque, pas deux") << "#02#??#03" << Hex("02 41 41 03") << false;
  QTest::newRow("dedans") << "*STATUS*" << status << true;
  QTest::newRow("en tête") << "#02STAT*" << status << true;
  QTest::newRow("en queue") << "*#03" << status << true;
  QTest::newRow("pas en queue") << "*#02" << status << false;
  QTest::newRow("tout, même rien") << "*" << QByteArray() << true;
  QTest::newRow("étoiles collées") << "a**b" << QByteArray("ab") << true;
  QTest::newRow("dans l'ordre") << "a*b*c" << QByteArray("aXbYc") << true;
  QTest::newRow("pas dans l'ordre") << "a*b*c" << QByteArray("acb") << false;
  // Placing a middle segment at its first possible position is enough. Here b goes to index 1 and
  // c is then taken at the very end, index 4, with the star covering "cb" between them.
  QTest::newRow("segment à sa première place") << "a*b*c" << QByteArray("abcbc") << true;
  // The b in the middle cannot serve both the head "ab" and the tail "ba", so at least four bytes
  // are needed; the next row has exactly four.
  QTest::newRow("tête et queue se chevauchent") << "ab*ba" << QByteArray("aba") << false;
  QTest::newRow("tête et queue côte à côte") << "ab*ba" << QByteArray("abba") << true;
  QTest::newRow("dièse doublé") << "##01" << QByteArray("#01") << true;
  // 2A is the code of the star character. Written as #2A it is an ordinary byte and loses its
  // meaning of "any run", which the next row checks from the other side.
  QTest::newRow("étoile littérale") << "#2A" << QByteArray("*") << true;
  QTest::newRow("étoile littérale, pas une suite") << "#2A" << QByteArray("x") << false;
  // A # with nothing after it is taken literally, whereas # followed by characters that form no
  // valid token is refused, as motifsRefuses_data shows.
  QTest::newRow("dièse final seul") << "A#" << QByteArray("A#") << true;
  QTest::newRow("hexadécimal en minuscules") << "#0a#ff" << Hex("0A FF") << true;
  // Characters of the pattern become single Windows-1252 bytes: the euro sign gives 80, not the
  // three bytes it has in UTF-8.
  QTest::newRow("Windows-1252") << "é€" << Hex("E9 80") << true;
  QTest::newRow("joker au milieu") << "*#??B*" << QByteArray("xxAByy") << true;
  // The B is the first byte, so the wildcard before it has nothing to take; a star may be empty, a
  // wildcard may not.
  QTest::newRow("joker au milieu, trop tôt") << "*#??B*" << QByteArray("Byy") << false;
  QTest::newRow("Modbus, réponse") << "#01#03#02*" << Hex("01 03 02 00 07 F9 86") << true;
  // The second byte is 83 where the pattern asks for 03, so an exception reply does not pass for a
  // normal one. The sequence tests reuse these same bytes as the wrong answer.
  QTest::newRow("Modbus, exception") << "#01#03#02*" << Hex("01 83 02 C0 F1") << false;
  QTest::newRow("CR LF gardés") << "OK\r\n" << QByteArray("OK\r\n") << true;
}

void TstAutomatismes::motifs() {
  QFETCH(QString, motif);
  QFETCH(QByteArray, recu);
  QFETCH(bool, couvre);
  const std::optional<Motif> m = Motif::Compile(motif);
  // QVERIFY leaves the test on failure, so the next line does not dereference an empty optional.
  QVERIFY(m);
  QCOMPARE(m->Correspond(recu), couvre);
}

// An empty expected message means that the pattern must compile. The last two rows sit on both
// sides of the length limit: LongMotif characters pass, one more is refused.
void TstAutomatismes::motifsRefuses_data() {
  QTest::addColumn<QString>("motif");
  QTest::addColumn<QString>("erreur");
  QTest::newRow("vide") << ""
                        << "motif vide";
  QTest::newRow("ni octet ni joker") << "#01#ZZ"
                                     << "« #ZZ » n'est ni un octet (#hh) ni un octet quelconque (#?"
                                        "?)";
  QTest::newRow("joker à moitié") << "#?1"
                                  << "« #?1 » n'est ni un octet (#hh) ni un octet "
                                     "quelconque (#?"
                                     "?)";
  // le texte fautif revient lisible, sans caractère de commande
  QTest::newRow("caractère de commande") << QStringLiteral("#\x01Z")
                                         << "« ##01Z » n'est ni un octet (#hh) ni un octet "
                                            "quelconque (#?"
                                            "?)";
  QTest::newRow("un caractère de trop")
      << QString(LongMotif + 1, 'a') << "motif de plus de 1024 caractères";
  QTest::newRow("le plus long") << QString(LongMotif, 'a') << "";
}

void TstAutomatismes::motifsRefuses() {
  QFETCH(QString, motif);
  QFETCH(QString, erreur);
  QString e;
  // The returned optional and the message must agree: a value with an empty message, or no value
  // with a reason.
  QCOMPARE(Motif::Compile(motif, &e).has_value(), erreur.isEmpty());
  QCOMPARE(e, erreur);
}

// Motifs et réceptions tirés au hasard sur un petit alphabet, où les
// chevauchements abondent : même verdict que la référence. Les longs
// segments passent par la recherche à masques, les courts par l'autre.
void TstAutomatismes::motifsContreReference_data() {
  // The second column sets how rare stars are: the draw runs over twice its value. With 5 it gives
  // 0 to 9, so one token in ten is a star, one in ten a wildcard and eight in ten a letter; with
  // 20 it is one in forty for a star, hence longer segments.
  QTest::addColumn<int>("jetonsMax");
  QTest::addColumn<int>("uneEtoileSur");
  QTest::newRow("segments courts") << 8 << 5;
  QTest::newRow("segments longs") << 150 << 20;
}

void TstAutomatismes::motifsContreReference() {
  QFETCH(int, jetonsMax);
  QFETCH(int, uneEtoileSur);
  // The fixed seed makes the trials identical from run to run, so a failing pair can be replayed.
  QRandomGenerator g(2026);
  int couverts = 0;
  for (int essai = 0; essai < 20000; ++essai) {
    QString texte;
    QList<int> ref;
    // The upper bound is excluded, hence the + 1. Starting at 1 avoids the empty pattern, which
    // Compile refuses.
    const int longueur = g.bounded(1, jetonsMax + 1);
    for (int k = 0; k < longueur; ++k) {
      const int tirage = g.bounded(uneEtoileSur * 2);
      if (tirage == 0) {
        texte += '*';
        ref << -1;
      } else if (tirage == 1) {
        texte += QStringLiteral("#?") + QStringLiteral("?");
        ref << -2;
      } else {
        // Seven letters in eight are a, so segments resemble each other and partial matches are
        // frequent, which is where a search can skip too far.
        const char c = g.bounded(8) ? 'a' : 'b';
        texte += QLatin1Char(c);
        ref << c;
      }
    }
    // une réception faite du motif, puis abîmée une fois sur deux
    QByteArray o;
    // Builds a reception the pattern covers by construction: zero to three letters for a star, a
    // or b for a wildcard, the letter itself otherwise.
    for (int p : ref)
      if (p == -1)
        for (int k = g.bounded(4); k > 0; --k)
          o += g.bounded(8) ? 'a' : 'b';
      else
        o += p == -2 ? "ab"[g.bounded(2)] : char(p);
    // An empty reception has no byte to alter and would leave no valid range for the index drawn
    // below.
    if (g.bounded(2) && !o.isEmpty()) {
      const int i = g.bounded(int(o.size()));
      // Flips, removes or inserts one byte. The result may still be covered, for instance when the
      // change falls under a star, so the expected verdict must come from Reference and not from
      // whether damage was done.
      switch (g.bounded(3)) {
      case 0:
        o[i] = o[i] == 'a' ? 'b' : 'a';
        break;
      case 1:
        o.remove(i, 1);
        break;
      default:
        o.insert(i, 'b');
      }
    }
    const std::optional<Motif> m = Motif::Compile(texte);
    QVERIFY(m);
    const bool attendu = Reference(ref, o);
    couverts += attendu;
    QVERIFY2(m->Correspond(o) == attendu,
             qPrintable(QStringLiteral("%1 contre %2").arg(texte, QString::fromLatin1(o))));
  }
  // le tirage donne des deux verdicts en nombre
  QVERIFY2(couverts > 1000 && couverts < 19000, qPrintable(QString::number(couverts)));
}

// Le pire connu des lecteurs à retour arrière : beaucoup d'étoiles et une
// réception qui échoue tout au bout. Un retour arrière ne finirait pas.
void TstAutomatismes::motifsSansExplosion() {
  QString texte;
  for (int i = 0; i < 300; ++i)
    texte += QStringLiteral("*a");
  // 300 times two characters plus these two make 602, below the 1024 allowed, so Compile accepts
  // the pattern.
  texte += QStringLiteral("*b");
  const std::optional<Motif> m = Motif::Compile(texte);
  QVERIFY(m);
  // Without a final b the match must fail, however the stars share out the 65536 letters. The next
  // line adds that one byte and must succeed, which shows the refusal does not come from size.
  QVERIFY(!m->Correspond(QByteArray(65536, 'a')));
  QVERIFY(m->Correspond(QByteArray(65536, 'a') + 'b'));
}

void TstAutomatismes::reglePremiere() {
  ReponsesAutomatiques r;
  // The fields are pattern, reply, active, with trailers, delay in ms. A reception starting with
  // 01 03 fits all three patterns, so the order of the list and the active flag decide.
  QVERIFY(r.Remplace({{"#01#03*", "premiere", true, true, 0},
                      {"#01*", "seconde", true, false, 0},
                      {"*", "eteinte", false, true, 0}}));
  // hors marche : rien
  QCOMPARE(r.Recoit(Hex("01 03 00"), 0).regle, -1);
  r.MetEnMarche(true);
  // Rules 0 and 1 both fit and the lower index wins. The 7 is the source of the reception, which
  // must come back with the reply so that it goes to the right peer.
  DecisionReponse d = r.Recoit(Hex("01 03 00"), 0, 7);
  QCOMPARE(d.regle, 0);
  QVERIFY(d.aussitot);
  QCOMPARE(d.aussitot->texte, QStringLiteral("premiere"));
  QCOMPARE(d.aussitot->source, 7);
  QVERIFY(d.aussitot->avecTrailers);
  // The second byte is 06, so rule 0 is out and rule 1 answers, with its own choice about
  // trailers.
  d = r.Recoit(Hex("01 06"), 1);
  QCOMPARE(d.regle, 1);
  QCOMPARE(d.aussitot->avecTrailers, false);
  // la règle éteinte ne répond pas, puis répond une fois rallumée
  QCOMPARE(r.Recoit(Hex("02"), 2).regle, -1);
  QVERIFY(r.Allume(2, true));
  QCOMPARE(r.Recoit(Hex("02"), 3).regle, 2);
  // Indexes run from 0 to 2 here; 3 names no rule and is refused.
  QVERIFY(!r.Allume(3, true));
  // One hit for each rule. The receptions that came while stopped, or while rule 2 was off, were
  // not counted.
  QCOMPARE(r.Coups(), (QList<int>{1, 1, 1}));
  r.RemetCoups();
  QCOMPARE(r.Coups(), (QList<int>{0, 0, 0}));
  // un remplacement refusé garde les règles d'avant
  QString e;
  // The first rule of the new list is valid, yet it must not be installed alone: a replacement
  // takes effect whole or not at all. The message counts rules from 1, unlike the index in
  // DecisionReponse.
  QVERIFY(!r.Remplace({{"#01", "x", true, true, 0}, {"#ZZ", "y", true, true, 0}}, &e));
  QCOMPARE(e, QStringLiteral("règle 2, motif : « #ZZ » n'est ni un octet (#hh) ni un octet "
                             "quelconque (#?"
                             "?)"));
  QCOMPARE(r.Regles().size(), 3);
}

void TstAutomatismes::delais() {
  ReponsesAutomatiques r;
  QVERIFY(r.Remplace({{"A", "tard", true, true, 50}, {"B", "tot", true, true, 10}}));
  r.MetEnMarche(true);
  QVERIFY(!r.Recoit("A", 1000).aussitot);
  // A, received at 1000, is due at 1050; B, received later at 1010, is due at 1020. Replies
  // therefore leave by due time and not by arrival.
  QVERIFY(!r.Recoit("B", 1010).aussitot);
  QCOMPARE(r.EnAttente(), 2);
  QCOMPARE(r.ProchaineEcheance(), 1020);
  // A reply is due at its exact time, not before: nothing at 1019, B at 1020.
  QVERIFY(r.Echues(1019).isEmpty());
  QList<ReponsePrete> e = r.Echues(1020);
  QCOMPARE(e.size(), 1);
  QCOMPARE(e[0].texte, QStringLiteral("tot"));
  QCOMPARE(r.ProchaineEcheance(), 1050);
  // A late call still delivers what fell due long ago, so a slow timer delays a reply without
  // losing it.
  e = r.Echues(5000);
  QCOMPARE(e.size(), 1);
  QCOMPARE(e[0].texte, QStringLiteral("tard"));
  QCOMPARE(r.ProchaineEcheance(), -1);
  // la liaison fermée, ou les règles arrêtées : rien ne part plus
  r.Recoit("A", 6000);
  // Stopping discards the waiting reply that would have been due at 6050; it must not leave later.
  r.MetEnMarche(false);
  QVERIFY(r.Echues(10000).isEmpty());
}

// Plafond de 3 par seconde : la troisième passe, la quatrième met en pause ;
// à 1000 ms la première sort de la fenêtre glissante.
void TstAutomatismes::plafond() {
  ReponsesAutomatiques r;
  QVERIFY(r.Remplace({{"*", "R", true, true, 0}}));
  // Refused values sit just outside both ends, 0 and the maximum plus one; the maximum itself is
  // accepted.
  QVERIFY(!r.ChangePlafond(0));
  QVERIFY(!r.ChangePlafond(PlafondReponsesMax + 1));
  QVERIFY(r.ChangePlafond(PlafondReponsesMax));
  QVERIFY(r.ChangePlafond(3));
  r.MetEnMarche(true);
  for (std::int64_t t : {0, 10, 20})
    QCOMPARE(r.Recoit("x", t).regle, 0);
  // à 1000 ms la première est sortie de la seconde glissante
  QCOMPARE(r.Recoit("x", 1000).regle, 0);
  // At 1009 the replies of 10, 20 and 1000 are still within the last second, which makes three;
  // this one would be the fourth. One millisecond later the reply of 10 would have left the
  // window.
  const DecisionReponse d = r.Recoit("x", 1009);
  QCOMPARE(d.regle, -1);
  QVERIFY(d.miseEnPause);
  QVERIFY(r.EnPause());
  // en pause : plus rien, et le message n'est dit qu'une fois
  const DecisionReponse apres = r.Recoit("x", 5000);
  QCOMPARE(apres.regle, -1);
  QVERIFY(!apres.miseEnPause);
  // Three replies at the start and one at 1000. The reception that caused the pause and the one
  // during it are not hits.
  QCOMPARE(r.Coups(), QList<int>{4});
  r.Reprend();
  QCOMPARE(r.Recoit("x", 5001).regle, 0);
  QCOMPARE(TextePause(3),
           QStringLiteral("Réponses automatiques en pause : plus de 3 réponses par seconde"));
}

void TstAutomatismes::attentePleine() {
  ReponsesAutomatiques r;
  QVERIFY(r.Remplace({{"*", "R", true, true, 1000}}));
  // With the rate ceiling at its highest, the queue can fill before the rate stops the replies.
  QVERIFY(r.ChangePlafond(PlafondReponsesMax));
  r.MetEnMarche(true);
  for (int i = 0; i < MaxReponsesEnAttente; ++i)
    QCOMPARE(r.Recoit("x", i).regle, 0);
  // Echues is not called, so no place has been freed; the extra reply triggers the pause and is
  // not queued, as the unchanged count below confirms.
  QVERIFY(r.Recoit("x", 300).miseEnPause);
  QCOMPARE(r.EnAttente(), MaxReponsesEnAttente);
}

void TstAutomatismes::reglesFichier() {
  // Between them the two rules carry both values of each flag, both ends of the delay range, and
  // line-end characters that JSON has to escape, so a field lost in writing or reading would show.
  const QList<RegleReponse> regles{{"#01#03*", "#01#03#02#00#07", true, true, 0},
                                   {"*PING*", "PONG\r\n", false, false, DelaiReponseMaxMs}};
  QTemporaryDir d;
  QString e;
  const QString chemin = d.filePath("regles.json");
  QVERIFY(EcritFichierRegles(chemin, regles, e));
  QList<RegleReponse> relues;
  QVERIFY2(LitFichierRegles(chemin, relues, e), qPrintable(e));
  QCOMPARE(relues, regles);
  // les champs absents prennent leur valeur par défaut
  QVERIFY(DecodeFichierRegles(R"({"type": "réponses automatiques marvesto", "version": 1,
      "regles": [{"motif": "A", "reponse": "B"}]})",
                              relues, e));
  // Left out of the file, the fields read as active, with trailers and no delay.
  QCOMPARE(relues, (QList<RegleReponse>{{"A", "B", true, true, 0}}));
}

void TstAutomatismes::reglesFichierRefuse_data() {
  QTest::addColumn<QByteArray>("json");
  QTest::addColumn<QString>("erreur");
  // Deliberately left open after the version: each row that uses it adds the remaining keys and
  // the closing brace.
  const QByteArray tete = R"({"type": "réponses automatiques marvesto", "version": 1, )";
  QTest::newRow("pas du JSON") << QByteArray("{")
                               << "le fichier n'est pas un JSON valide (erreur "
                                  "à l'octet 1)";
  QTest::newRow("autre type") << QByteArray(R"({"type": "trames marvesto", "version": 1})")
                              << "ce fichier n'est pas un fichier de réponses automatiques "
                                 "Marvesto";
  QTest::newRow("plus récent") << QByteArray(R"({"type": "réponses automatiques marvesto",
      "version": 2, "regles": []})")
                               << "ce fichier vient d'une version plus récente de Marvesto "
                                  "(format 2, celle-ci lit jusqu'au format 1)";
  QTest::newRow("sans règles") << tete + "\"x\": 1}"
                               << "valeur manquante pour « regles »";
  // Paths in file errors count from 0, regles[0] being the first rule, whereas Remplace speaks of
  // rule 1.
  QTest::newRow("motif faux") << tete + R"("regles": [{"motif": "#ZZ", "reponse": ""}]})"
                              << "valeur refusée pour « regles[0].motif » : « #ZZ » n'est ni un "
                                 "octet (#hh) ni un octet quelconque (#?"
                                 "?)";
  QTest::newRow("réponse absente") << tete + R"("regles": [{"motif": "A"}]})"
                                   << "valeur refusée pour « regles[0].reponse » : attendu un "
                                      "texte";
  QTest::newRow("délai de trop")
      << tete + R"("regles": [{"motif": "A", "reponse": "", "delai": 60001}]})"
      << "valeur refusée pour « regles[0].delai » : attendu un entier de 0 à 60000";
  // A fractional delay is refused rather than rounded, with the same message as a value out of
  // range.
  QTest::newRow("délai fractionnaire")
      << tete + R"("regles": [{"motif": "A", "reponse": "", "delai": 1.5}]})"
      << "valeur refusée pour « regles[0].delai » : attendu un entier de 0 à 60000";
  QTest::newRow("active en texte")
      << tete + R"("regles": [{"motif": "A", "reponse": "", "active": "oui"}]})"
      << "valeur refusée pour « regles[0].active » : attendu vrai ou faux";
  // The loop runs up to and including MaxRegles, which makes 101 rules. Each one is valid by
  // itself, so the number alone causes the refusal.
  QByteArray trop = tete + "\"regles\": [";
  for (int i = 0; i <= MaxRegles; ++i)
    trop += QByteArray(i ? "," : "") + R"({"motif": "A", "reponse": ""})";
  QTest::newRow("une règle de trop") << trop + "]}"
                                     << "valeur refusée pour « regles » : 101 règles, au plus 100";
}

void TstAutomatismes::reglesFichierRefuse() {
  QFETCH(QByteArray, json);
  QFETCH(QString, erreur);
  // The list starts non-empty to prove that a refusal empties it. The sequence decoder behaves
  // otherwise and leaves its target untouched.
  QList<RegleReponse> lues{{"garde", "", true, true, 0}};
  QString e;
  QVERIFY(!DecodeFichierRegles(json, lues, e));
  QCOMPARE(e, erreur);
  QVERIFY(lues.isEmpty());
}

void TstAutomatismes::sequencesRefusees_data() {
  QTest::addColumn<QList<EtapeSequence>>("etapes");
  QTest::addColumn<QString>("erreur");
  QTest::newRow("fin sans début") << QList<EtapeSequence>{Envoi("A"), Fin()}
                                  << "étape 2 : fin de répétition sans « Répéter »";
  // The single end closes the inner repetition, so it is the outer one, at step 1, that is
  // reported as open.
  QTest::newRow("jamais fermée") << QList<EtapeSequence>{Repete(2), Repete(2), Fin()}
                                 << "étape 1 : répétition jamais fermée";
  QList<EtapeSequence> huit, neuf;
  for (int i = 0; i < ProfondeurMax; ++i)
    huit << Repete(2);
  for (int i = 0; i < ProfondeurMax; ++i)
    huit << Fin();
  neuf = huit;
  // Adding one repetition around the accepted nest pushes the innermost start to step 9, the place
  // where the depth exceeds the limit and which the message names.
  neuf.prepend(Repete(2));
  neuf.append(Fin());
  QTest::newRow("huit imbriquées") << huit << "";
  QTest::newRow("neuf imbriquées") << neuf << "étape 9 : au plus 8 répétitions l'une dans l'autre";
  QTest::newRow("le plus de passages") << QList<EtapeSequence>{Repete(MaxFois), Fin()} << "";
  QTest::newRow("un passage de trop") << QList<EtapeSequence>{Repete(MaxFois + 1), Fin()}
                                      << "étape 1 : attendu de 1 à 100000 passages";
  QTest::newRow("attente nulle") << QList<EtapeSequence>{Attente("*", 0)}
                                 << "étape 1 : délai : attendu de 1 à 600000 ms";
  QTest::newRow("attente la plus courte") << QList<EtapeSequence>{Attente("*", 1)} << "";
  QTest::newRow("attente la plus longue") << QList<EtapeSequence>{Attente("*", AttenteMaxMs)} << "";
  QTest::newRow("attente de trop") << QList<EtapeSequence>{Attente("*", AttenteMaxMs + 1)}
                                   << "étape 1 : délai : attendu de 1 à 600000 ms";
  QTest::newRow("pause de trop") << QList<EtapeSequence>{PauseDe(PauseMaxMs + 1)}
                                 << "étape 1 : durée : attendu de 1 à 3600000 ms";
  // Patterns are compiled when the sequence is loaded, so a bad wait is reported before anything
  // has been sent.
  QTest::newRow("motif vide") << QList<EtapeSequence>{Envoi("A"), Attente("", 10)}
                              << "étape 2 : motif vide";
  QTest::newRow("trop d'étapes") << QList<EtapeSequence>(MaxEtapes + 1, Envoi("A"))
                                 << "au plus 200 étapes";
  QTest::newRow("le plus d'étapes") << QList<EtapeSequence>(MaxEtapes, Envoi("A")) << "";
}

void TstAutomatismes::sequencesRefusees() {
  QFETCH(QList<EtapeSequence>, etapes);
  QFETCH(QString, erreur);
  QString e;
  DeroulementSequence d;
  // The second member of the sequence is the choice to continue after a failure; it plays no part
  // in validation here.
  QCOMPARE(d.Charge({etapes, false}, &e), erreur.isEmpty());
  QCOMPARE(e, erreur);
}

void TstAutomatismes::cinqEchanges() {
  DeroulementSequence d;
  QVERIFY(d.Charge(CinqEchanges()));
  QList<ActionSequence> a = d.Demarre(0);
  // Deliberately unsorted: in order they are 800, 1500, 2500, 4000 and 12000, so the median is 2.5
  // ms, and neither the minimum nor the maximum is at an end of the list.
  const int temps[] = {1500, 800, 12000, 2500, 4000}; // µs
  const char *textes[] = {"1.5 ms", "0.8 ms", "12 ms", "2.5 ms", "4.0 ms"};
  std::int64_t t = 0;
  for (int i = 0; i < 5; ++i) {
    // The action list comes from Demarre on the first turn and then from the reception that closed
    // the previous exchange: an answer triggers the next send within the same call.
    const QList<ActionSequence> e = Envois(a);
    QCOMPARE(e.size(), 1);
    QCOMPARE(e[0].texte, QStringLiteral("#01#03#00#0%1#00#01").arg(i + 1));
    // Etape counts from 0 while messages count from 1. After the first send the run already stands
    // on the wait, index 1, which the text calls step 2.
    QCOMPARE(d.Etape(), 2 * i + 1);
    // une réception qui ne couvre pas le motif ne clôt rien
    QVERIFY(d.Recoit(Hex("01 83 02 C0 F1"), t + 100).isEmpty());
    // The wait began when the request was sent, at the previous t, so the measured response time
    // is exactly temps[i].
    t += temps[i];
    a = d.Recoit(Hex("01 03 02 00 07 F9 86"), t);
    QCOMPARE(a.first().texte,
             QStringLiteral("Séquence, étape %1 : réponse en %2").arg(2 * i + 2).arg(textes[i]));
  }
  QCOMPARE(a.last().sorte, ActionSequence::Sorte::Fin);
  QVERIFY(!a.last().echec);
  QCOMPARE(d.Etat(), EtatSequence::Finie);
  const RapportSequence &r = d.Rapport();
  // Sends count as successful steps just as waits do: five of each.
  QCOMPARE(r.reussies, 10);
  QCOMPARE(r.echouees, 0);
  QCOMPARE(a.last().texte, QStringLiteral("Séquence terminée : 10 étapes réussies, 0 échouée ; "
                                          "réponses min 0.8 ms, médiane 2.5 ms, max 12 ms"));
  QCOMPARE(r.Texte(), QStringLiteral("Séquence terminée\nÉtapes réussies : 10\nÉtapes échouées : "
                                     "0\nTemps de réponse (5 réponses) : min 0.8 ms, médiane "
                                     "2.5 ms, max 12 ms\nAucun échec\n"));
  // le BOM ouvre le fichier, pour les tableurs de Windows
  QVERIFY(r.Csv().startsWith("\xEF\xBB\xBF"));
  // Every line, the last included, ends with CR LF, so eleven lines split into twelve pieces, the
  // last one empty. Decoding with fromUtf8 drops the BOM, which is why the header compares without
  // it.
  const QStringList csv = QString::fromUtf8(r.Csv()).split("\r\n");
  QCOMPARE(csv.size(), 12); // en-tête, dix étapes, fin de ligne
  QCOMPARE(csv[0], QStringLiteral("rang;étape;passage;sorte;résultat;temps de réponse (ms);"
                                  "attendu;reçu;raison"));
  QCOMPARE(csv[1], QStringLiteral("1;1;1;envoi;réussie;;;;"));
  // The file gives 1500 µs as 1.500, with three decimals, whereas the messages round to 1.5 ms.
  QCOMPARE(csv[2], QStringLiteral("2;2;1;attente;réussie;1.500;#01#03#02*;01 03 02 00 07 F9 86;"));
}

// Le serveur se tait à la troisième demande : l'échec est à l'étape 6, avec
// ce qui est venu à la place ; selon le choix, la séquence s'arrête ou va au bout.
void TstAutomatismes::echecs_data() {
  QTest::addColumn<bool>("continuer");
  QTest::addColumn<bool>("autreChose");
  QTest::addColumn<QString>("resume");
  QTest::newRow("arrêt, rien reçu")
      << false << false
      << "Séquence arrêtée à son premier échec : 5 étapes réussies, 1 échouée ; réponses min 1.0 "
         "ms, médiane 1.0 ms, max 1.0 ms ; premier échec à l'étape 6 (passage 1) : rien reçu pour "
         "« #01#03#02* »";
  QTest::newRow("arrêt, une exception reçue")
      << false << true
      << "Séquence arrêtée à son premier échec : 5 étapes réussies, 1 échouée ; réponses min 1.0 "
         "ms, médiane 1.0 ms, max 1.0 ms ; premier échec à l'étape 6 (passage 1) : reçu 01 83 02 "
         "C0 F1 au lieu de « #01#03#02* »";
  // Steps 1 to 5 succeed, 6 fails, then the sends 7 and 9 succeed and the waits 8 and 10 fail:
  // seven against three. The summary still names the first failure.
  QTest::newRow("jusqu'au bout")
      << true << false
      << "Séquence terminée : 7 étapes réussies, 3 échouées ; réponses min 1.0 ms, médiane 1.0 "
         "ms, max 1.0 ms ; premier échec à l'étape 6 (passage 1) : rien reçu pour « #01#03#02* »";
}

void TstAutomatismes::echecs() {
  QFETCH(bool, continuer);
  QFETCH(bool, autreChose);
  QFETCH(QString, resume);
  Sequence s = CinqEchanges();
  s.continueSurEchec = continuer;
  DeroulementSequence d;
  QVERIFY(d.Charge(s));
  d.Demarre(0);
  std::int64_t t = 0;
  QList<ActionSequence> a;
  // Two exchanges answered in 1 ms each, hence the equal minimum, median and maximum; t ends at 2
  // ms, when the wait of step 6 begins.
  for (int i = 0; i < 2; ++i) {
    t += Ms;
    d.Recoit(Hex("01 03 02 00 07 F9 86"), t);
  }
  // étape 6 : attente démarrée à t
  if (autreChose)
    QVERIFY(d.Recoit(Hex("01 83 02 C0 F1"), t + 5 * Ms).isEmpty());
  // The limit is inclusive: nothing 1 µs before 200 ms, failure at 200 ms exactly. The unfitting
  // reception above neither ended nor extended the wait.
  QVERIFY(d.Tic(t + 200 * Ms - 1).isEmpty());
  a = d.Tic(t + 200 * Ms);
  QVERIFY(!a.isEmpty());
  QVERIFY(a.first().echec);
  QCOMPARE(a.first().texte.startsWith(QStringLiteral("Séquence, étape 6 : échec, ")), true);
  // la suite : chaque attente restante échoue à son tour
  for (int i = 0; continuer && i < 2; ++i) {
    // The failure at t + 200 ms also sent the next request, so the following wait starts there and
    // expires 200 ms later.
    t += 200 * Ms;
    a = d.Tic(t + 200 * Ms);
  }
  QCOMPARE(d.Etat(), EtatSequence::Finie);
  QCOMPARE(a.last().sorte, ActionSequence::Sorte::Fin);
  // The end action is marked as a failure as soon as one step failed, even when the sequence was
  // carried to its last step.
  QVERIFY(a.last().echec);
  QCOMPARE(a.last().texte, resume);
  QCOMPARE(d.Rapport().premierEchec->etape, 6);
}

void TstAutomatismes::repetitions() {
  // 3 x (A, 2 x B) puis C
  DeroulementSequence d;
  QVERIFY(
      d.Charge({{Repete(3), Envoi("A"), Repete(2), Envoi("B"), Fin(), Fin(), Envoi("C")}, false}));
  QStringList envoyes;
  QList<ActionSequence> a = d.Demarre(0);
  // The bound of 100 turns makes a sequence that does not finish fail the comparison below instead
  // of blocking the test.
  for (int garde = 0; garde < 100 && d.Etat() == EtatSequence::EnCours; ++garde) {
    for (const ActionSequence &e : Envois(a))
      envoyes << e.texte;
    a = d.Tic(garde);
  }
  // The last batch comes with the state already finished, so the loop exits before collecting it;
  // without this the final sends would be missing.
  for (const ActionSequence &e : Envois(a))
    envoyes << e.texte;
  QCOMPARE(envoyes.join(""), QStringLiteral("ABBABBABBC"));
  // Three A, six B and one C. Starts and ends of repetitions are not counted as steps carried out.
  QCOMPARE(d.Rapport().reussies, 10);
  // chaque passage d'une étape a son numéro
  QCOMPARE(d.Rapport().lignes.last().passage, 1);
  // The lines follow ABBABBABBC, so index 8 is the last B. The pass number goes on across turns of
  // the outer block: it is 6, not 2.
  QCOMPARE(d.Rapport().lignes[8].passage, 6); // le sixième B
}

void TstAutomatismes::pausesEtArret() {
  DeroulementSequence d;
  QVERIFY(d.Charge({{PauseDe(100), Envoi("A"), Attente("R", 50)}, false}));
  d.Demarre(0);
  QVERIFY(Envois(d.Tic(100 * Ms - 1)).isEmpty());
  QCOMPARE(d.ProchaineEcheance(), 100 * Ms);
  // The pause ends at 100 ms; A leaves and the wait begins in the same call, with its limit at 150
  // ms.
  QCOMPARE(Envois(d.Tic(100 * Ms)).size(), 1);
  // pause de l'utilisateur 20 ms dans l'attente : le délai et le temps de
  // réponse glissent d'autant qu'elle a duré
  d.Pause(120 * Ms);
  QCOMPARE(d.Etat(), EtatSequence::EnPause);
  // A fitting answer that comes during the user's pause is ignored and does not close the wait.
  QVERIFY(d.Recoit("R", 121 * Ms).isEmpty());
  QVERIFY(d.Tic(10000 * Ms).isEmpty());
  d.Reprend(10000 * Ms);
  // 20 of the 50 ms had passed at the pause, so 30 remain after resuming at 10000.
  QCOMPARE(d.ProchaineEcheance(), 10030 * Ms);
  // 20 ms before the pause plus 10 after it make the 30 ms reported; the 9880 ms in between do not
  // count.
  QList<ActionSequence> a = d.Recoit("R", 10010 * Ms);
  QCOMPARE(a.first().texte, QStringLiteral("Séquence, étape 3 : réponse en 30 ms"));
  QCOMPARE(d.Etat(), EtatSequence::Finie);
  // arrêt en pleine attente : interrompue, pas un échec
  d.Demarre(0);
  // Starting again needs no new load. This tick ends the pause and sends A, the two steps counted
  // as successful when the user stops during the wait.
  d.Tic(100 * Ms);
  a = d.Arrete(110 * Ms);
  QCOMPARE(a.size(), 1);
  QCOMPARE(a[0].texte, QStringLiteral("Séquence arrêtée par l'utilisateur : 2 étapes réussies, "
                                      "0 échouée"));
  QCOMPARE(d.Etape(), -1);
  // Stopping a sequence that is no longer running yields no action, so the end is not announced
  // twice.
  QVERIFY(d.Arrete(120 * Ms).isEmpty());
}

void TstAutomatismes::envoiRefuse() {
  DeroulementSequence d;
  QVERIFY(d.Charge({{Envoi("A"), Attente("R", 50), Envoi("B")}, false}));
  d.Demarre(0);
  // The refusal arrives after Demarre has handed out the send, yet it is charged to step 1 and not
  // to the wait that follows. The report keeps a single line, marked as failed.
  const QList<ActionSequence> a = d.EnvoiRefuse(QStringLiteral("Deconnxion"), 1);
  QCOMPARE(d.Etat(), EtatSequence::Finie);
  QCOMPARE(a.first().texte, QStringLiteral("Séquence, étape 1 : échec, envoi refusé : Deconnxion"));
  QCOMPARE(d.Rapport().reussies, 0);
  QCOMPARE(d.Rapport().echouees, 1);
  QCOMPARE(d.Rapport().lignes.size(), 1);
  QVERIFY(!d.Rapport().lignes[0].reussie);
}

// Un bloc répété sans attente rend la main entre deux lots.
void TstAutomatismes::lots() {
  DeroulementSequence d;
  // The first block has one real step per pass, the second none; an empty repetition is valid and
  // still has to be counted through to its end.
  QVERIFY(d.Charge({{Repete(MaxFois), PauseDe(1), Fin(), Repete(1000), Fin()}, false}));
  d.Demarre(0);
  // la pause d'1 ms laisse la main à chaque passage
  for (std::int64_t t = 1; d.Etat() == EtatSequence::EnCours && t < 3 * MaxFois; ++t)
    d.Tic(t * Ms);
  QCOMPARE(d.Etat(), EtatSequence::Finie);
  // One success per pause; the thousand empty passes add nothing to the total.
  QCOMPARE(d.Rapport().reussies, MaxFois);
  QCOMPARE(d.Rapport().lignes.size(), RapportSequence::MaxLignesRapport);
  // The report keeps a limited number of lines and counts the rest, so the totals stay exact while
  // memory stays bounded.
  QCOMPARE(d.Rapport().lignesOmises, MaxFois - RapportSequence::MaxLignesRapport);
  DeroulementSequence v;
  QVERIFY(v.Charge({{Repete(1000), Fin()}, false}));
  v.Demarre(0);
  QCOMPARE(v.Etat(), EtatSequence::EnCours);
  // A due time equal to the start time asks to be called again at once: there is work left and
  // nothing to wait for.
  QCOMPARE(v.ProchaineEcheance(), 0);
  int tics = 0;
  while (v.Etat() == EtatSequence::EnCours)
    v.Tic(++tics);
  // A call handles at most EtapesParTic steps, so a thousand empty passes need at least this many
  // ticks. Handling them in one go would hold up the caller.
  QVERIFY(tics >= 1000 / DeroulementSequence::EtapesParTic);
}

void TstAutomatismes::sequenceFichier() {
  // Uses the five kinds of step and the non-default choice to continue; the next line also removes
  // the trailers from one send, so that these values must survive the round trip.
  Sequence s{{Repete(3), Envoi("#01#03"), Attente("*", 200), PauseDe(50), Fin()}, true};
  s.etapes[1].avecTrailers = false;
  QTemporaryDir dossier;
  QString e;
  QVERIFY(EcritFichierSequence(dossier.filePath("s.json"), s, e));
  Sequence relue;
  QVERIFY2(LitFichierSequence(dossier.filePath("s.json"), relue, e), qPrintable(e));
  QCOMPARE(relue, s);
  const QByteArray tete = R"({"type": "séquence marvesto", "version": 1, )";
  const struct {
    QByteArray json;
    const char *erreur;
  } refus[] = {
      {tete + R"("etapes": [{"sorte": "saut"}]})",
       "valeur refusée pour « etapes[0].sorte » : attendu envoi, attente, pause, repete ou fin"},
      {tete + R"("etapes": [{"sorte": "attente", "texte": "*", "duree": 0}]})",
       "valeur refusée pour « etapes[0].duree » : attendu un entier de 1 à 600000"},
      {tete + R"("etapes": [{"sorte": "fin"}]})",
       "valeur refusée pour « etapes » : étape 1 : fin de répétition sans « Répéter »"},
      {tete + R"("etapes": 3})", "valeur refusée pour « etapes » : attendu une liste d'étapes"},
      {R"({"type": "réponses automatiques marvesto", "version": 1, "etapes": []})",
       "ce fichier n'est pas une séquence Marvesto"},
  };
  for (const auto &r : refus) {
    // Filled with a valid sequence beforehand, so the last comparison proves that a refused file
    // changes nothing in it.
    Sequence lue = s;
    QVERIFY(!DecodeFichierSequence(r.json, lue, e));
    QCOMPARE(e, QString::fromUtf8(r.erreur));
    QCOMPARE(lue, s);
  }
}

// Réponses et séquence ensemble, comme le cœur les mène.
void TstAutomatismes::coeur() {
  Sortie s;
  // The core writes and traces through the output, which is declared first and therefore destroyed
  // last.
  Automatismes a(s);
  QVERIFY(a.Reponses.Remplace({{"#01#03*", "R1", true, true, 0}, {"#02", "R2", true, false, 5}}));
  QVERIFY(a.Reponses.ChangePlafond(2));
  a.Reponses.MetEnMarche(true);
  // le numéro d'un client du serveur tient sur 64 bits
  a.Recu(Hex("01 03 00"), std::uint64_t(1) << 40, 0);
  // Received at 1 ms with a 5 ms delay, the reply is due at 6 ms: the tick at 5 ms must write
  // nothing.
  a.Recu(Hex("02"), 5, 1 * Ms);
  QCOMPARE(s.ecrits, QStringList{"R1 vers 1099511627776 (réponse)"});
  a.Tic(5 * Ms);
  QCOMPARE(s.ecrits.size(), 1);
  a.Tic(6 * Ms);
  // The source and the absence of trailers were kept with the waiting reply and are still right
  // when it leaves.
  QCOMPARE(s.ecrits.last(), QStringLiteral("R2 brut vers 5 (réponse)"));
  // le plafond de 2 par seconde atteint : dit en rouge, une fois
  a.Recu(Hex("01 03"), 1, 10 * Ms);
  // The two earlier replies already fill the window, so the reception at 10 ms caused the pause;
  // this one finds the pause in place and adds neither a line nor a reply.
  a.Recu(Hex("01 03"), 1, 11 * Ms);
  QCOMPARE(s.lignes,
           QStringList{"rouge Réponses automatiques en pause : plus de 2 réponses par seconde"});
  QCOMPARE(s.ecrits.size(), 2);
  // une séquence dont la deuxième trame est refusée par la liaison
  a.Reponses.MetEnMarche(false);
  s.lignes.clear();
  s.ecrits.clear();
  QVERIFY(a.Deroulement.Charge({{Envoi("A"), Attente("OK", 100), Envoi("B"), Envoi("C")}, false}));
  a.DemarreSequence(0);
  QCOMPARE(s.ecrits, QStringList{"A"});
  // Set once A is out, so the refusal strikes the next write, which is B.
  s.refuse = QStringLiteral("pas de connexion");
  // This one reception closes the wait after 2 ms, sends B, takes the refusal back to the sequence
  // and ends it, all before returning.
  a.Recu("OK", 0, 2 * Ms);
  // B is listed because Sortie records a text before refusing it; C is absent since the sequence
  // stops at its first failure.
  QCOMPARE(s.ecrits, (QStringList{"A", "B"}));
  QCOMPARE(a.Deroulement.Etat(), EtatSequence::Finie);
  QCOMPARE(s.rapports, 1);
  QCOMPARE(s.lignes.last(),
           QStringLiteral("rouge Séquence arrêtée à son premier échec : 2 étapes réussies, 1 "
                          "échouée ; réponses min 2.0 ms, médiane 2.0 ms, max 2.0 ms ; premier "
                          "échec à l'étape 3 (passage 1) : envoi refusé : pas de connexion"));
}

// No application object or event loop is created: the tests pass the time in by hand and need no
// timers. The moc file is included below because the Q_OBJECT class is defined in a source file,
// not a header.
QTEST_APPLESS_MAIN(TstAutomatismes)
#include "tst_Automatismes.moc"
