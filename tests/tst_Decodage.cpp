// Lecture des réceptions : trailers vérifiés, trames Modbus et EtherNet/IP
// décodées. Les trames viennent des valeurs de référence des trailers et du
// constructeur EtherNet/IP, et des vrais pairs (serveurs Modbus RTU et TCP de
// pymodbus) ; le dissecteur de Wireshark relit les mêmes octets.
#include "ChoixTrailers.h"
#include "Decodage.h"
#include "Octets.h"
#include "Tshark.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <limits>

namespace {

// Un cas : le protocole, le sens (O émis par la fenêtre, I reçu), les
// octets, notre lecture et ce que tshark en extrait.
struct Cas {
  // One of rtu, tcp, enip or decouverte. TransportDe() turns it into the transport given to
  // Decode(), and lecteurWireshark() filters on it to dissect one protocol per run.
  const char *protocole;
  char sens;
  // Hexadecimal text turned into bytes by Hex(). vraisPairs() also uses it as a key: it finds a
  // request in the table by comparing these bytes.
  const char *octets;
  // The exact line expected from Decode(), read as UTF-8 because of the accents. An empty string
  // means that the frame must get no reading, as for the request with function 41.
  const char *lecture;
  // The fields in the order of champs in lecteurWireshark(), joined by '|'. A field that the
  // dissector does not produce stays empty but keeps its separator: "1|3|0|10|||||1" is nine RTU
  // fields, four of them empty. Values repeated within one field are joined by commas, as in
  // 2575,2578,2581.
  const char *tshark;
};

// Dans l'ordre d'une conversation : tshark apparie chaque réponse à sa demande.
const Cas Conversation[] = {
    // Valeurs de référence : la demande de 10 registres et la réponse de l'exemple.
    {"rtu", 'O', "01 03 00 00 00 0A C5 CD",
     "Modbus 01 lecture de 10 registres à partir de 0000 (0), CRC OK", "1|3|0|10|||||1"},
    {"rtu", 'I', "01 03 06 0A 0F 0A 12 0A 15 11 6C",
     "Modbus 01 lecture de 3 registres : 0A0F 0A12 0A15, CRC OK", "1|3||||2575,2578,2581|||1"},
    {"rtu", 'I', "01 03 06 0A 0F 0A 12 0A 15 00 00",
     "Modbus 01 lecture de 3 registres : 0A0F 0A12 0A15, CRC faux : attendu 11 6C",
     "1|3||||2575,2578,2581|||0"},
    // Serveur RTU de pymodbus.
    {"rtu", 'O', "01 03 00 00 00 03 05 CB",
     "Modbus 01 lecture de 3 registres à partir de 0000 (0), CRC OK", "1|3|0|3|||||1"},
    {"rtu", 'I', "01 03 06 10 00 10 01 10 02 FA E4",
     "Modbus 01 lecture de 3 registres : 1000 1001 1002, CRC OK", "1|3||||4096,4097,4098|||1"},
    {"rtu", 'O', "01 01 00 00 00 13 7D C7",
     "Modbus 01 lecture de 19 bobines à partir de 0000 (0), CRC OK", "1|1|0||19||||1"},
    {"rtu", 'I', "01 01 03 00 00 00 3C 4E", "Modbus 01 lecture de bobines : 00 00 00, CRC OK",
     "1|1|||||||1"},
    {"rtu", 'O', "01 02 00 00 00 05 B8 09",
     "Modbus 01 lecture de 5 entrées à partir de 0000 (0), CRC OK", "1|2|0||5||||1"},
    {"rtu", 'I', "01 02 01 00 A1 88", "Modbus 01 lecture d'entrées : 00, CRC OK", "1|2|||||||1"},
    {"rtu", 'O', "01 04 00 02 00 02 D0 0B",
     "Modbus 01 lecture de 2 registres d'entrée à partir de 0002 (2), CRC OK", "1|4|2|2|||||1"},
    {"rtu", 'I', "01 04 04 00 00 00 00 FB 84",
     "Modbus 01 lecture de 2 registres d'entrée : 0000 0000, CRC OK", "1|4||||0,0|||1"},
    {"rtu", 'O', "01 06 00 01 00 AA 58 75",
     "Modbus 01 écriture du registre 0001 (1) : 00AA, CRC OK", "1|6|||||||1"},
    {"rtu", 'I', "01 06 00 01 00 AA 58 75",
     "Modbus 01 écriture du registre 0001 (1) : 00AA, CRC OK", "1|6|||||||1"},
    {"rtu", 'O', "01 05 00 03 FF 00 7C 3A", "Modbus 01 écriture de la bobine 0003 (3) : ON, CRC OK",
     "1|5|||||||1"},
    {"rtu", 'I', "01 05 00 03 FF 00 7C 3A", "Modbus 01 écriture de la bobine 0003 (3) : ON, CRC OK",
     "1|5|||||||1"},
    {"rtu", 'O', "01 0F 00 00 00 0A 02 CD 01 70 68",
     "Modbus 01 écriture de 10 bobines à partir de 0000 (0) : CD 01, CRC OK",
     "1|15|0||10||cd01||1"},
    {"rtu", 'I', "01 0F 00 00 00 0A D5 CC",
     "Modbus 01 écriture de 10 bobines à partir de 0000 (0), CRC OK", "1|15|0||10||||1"},
    {"rtu", 'O', "01 10 00 02 00 02 04 01 02 A0 B1 6A 3E",
     "Modbus 01 écriture de 2 registres à partir de 0002 (2) : 0102 A0B1, CRC OK",
     "1|16|2|2||258,41137|||1"},
    {"rtu", 'I', "01 10 00 02 00 02 E0 08",
     "Modbus 01 écriture de 2 registres à partir de 0002 (2), CRC OK", "1|16|2|2|||||1"},
    {"rtu", 'O', "01 03 00 20 00 02 C5 C1",
     "Modbus 01 lecture de 2 registres à partir de 0020 (32), CRC OK", "1|3|32|2|||||1"},
    {"rtu", 'I', "01 83 02 C0 F1",
     "Modbus 01 exception de la fonction 03 : 02 adresse de données illégale, CRC OK",
     "1|3||||||2|1"},
    // Fonction inconnue du lecteur : la demande reste sans sens, l'exception se lit.
    {"rtu", 'O', "01 41 00 10 50", "", "1|65|||||||1"},
    {"rtu", 'I', "01 C1 01 B0 50",
     "Modbus 01 exception de la fonction 41 : 01 fonction illégale, CRC OK", "1|65||||||1|1"},
    // Serveur TCP de pymodbus.
    {"tcp", 'O', "00 01 00 00 00 06 01 03 00 00 00 02",
     "Modbus TCP transaction 0001 unité 01 lecture de 2 registres à partir de 0000 (0)",
     "1|1|3|0|2|||"},
    {"tcp", 'I', "00 01 00 00 00 07 01 03 04 12 34 56 78",
     "Modbus TCP transaction 0001 unité 01 lecture de 2 registres : 1234 5678",
     "1|1|3|||4660,22136||"},
    {"tcp", 'O', "00 03 00 00 00 06 01 06 00 01 00 07",
     "Modbus TCP transaction 0003 unité 01 écriture du registre 0001 (1) : 0007",
     "3|1|6|1||||0007"},
    {"tcp", 'I', "00 03 00 00 00 06 01 06 00 01 00 07",
     "Modbus TCP transaction 0003 unité 01 écriture du registre 0001 (1) : 0007",
     "3|1|6|1||||0007"},
    {"tcp", 'O', "00 04 00 00 00 06 01 03 00 64 00 01",
     "Modbus TCP transaction 0004 unité 01 lecture de 1 registre à partir de 0064 (100)",
     "4|1|3|100|1|||"},
    {"tcp", 'I', "00 04 00 00 00 03 01 83 02",
     "Modbus TCP transaction 0004 unité 01 exception de la fonction 03 : 02 adresse de données "
     "illégale",
     "4|1|3||||2|"},
    // Messages du constructeur avec ses valeurs par défaut, et les réponses d'un contrôleur.
    {"enip", 'O',
     "65 00 04 00 00 00 00 00 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 01 00 00 00",
     "EtherNet/IP RegisterSession, longueur 4, session 0x00000000 (#00#00#00#00), statut "
     "0x00000000 succès",
     "0x0065|4|0x00000000|0x00000000||||"},
    {"enip", 'I',
     "65 00 04 00 01 02 03 04 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 01 00 00 00",
     "EtherNet/IP RegisterSession, longueur 4, session 0x04030201 (#01#02#03#04), statut "
     "0x00000000 succès",
     "0x0065|4|0x04030201|0x00000000||||"},
    {"enip", 'O', "00 00 00 00 00 00 00 00 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00",
     "EtherNet/IP NOP, longueur 0, session 0x00000000 (#00#00#00#00), statut 0x00000000 succès",
     "0x0000|0|0x00000000|0x00000000||||"},
    {"enip", 'O',
     "6F 00 2A 00 00 00 00 00 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 "
     "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 1A 00 52 02 20 06 24 01 07 9E 0C 00 "
     "4C 04 91 04 54 45 53 54 28 05 01 00 01 00 01 01",
     "EtherNet/IP SendRRData, longueur 42, session 0x00000000 (#00#00#00#00), statut 0x00000000 "
     "succès, CIP Unconnected Send > Read Tag TEST[5], 1 élément",
     "0x006f|42|0x00000000|0x00000000|0x52,0x4c||TEST|0100"},
    {"enip", 'I',
     "6F 00 18 00 01 02 03 04 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 "
     "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 08 00 CC 00 00 00 C3 00 66 77",
     "EtherNet/IP SendRRData, longueur 24, session 0x04030201 (#01#02#03#04), statut 0x00000000 "
     "succès, CIP réponse Read Tag, statut 00 succès : INT 30566",
     "0x006f|24|0x04030201|0x00000000|0xcc|0x00||c3006677"},
    {"enip", 'O',
     "6F 00 2E 00 01 02 03 04 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 "
     "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 1E 00 52 02 20 06 24 01 07 9E 10 00 "
     "4D 04 91 04 54 45 53 54 28 05 C3 00 01 00 66 77 01 00 01 01",
     "EtherNet/IP SendRRData, longueur 46, session 0x04030201 (#01#02#03#04), statut 0x00000000 "
     "succès, CIP Unconnected Send > Write Tag TEST[5], 1 élément : INT 30566",
     "0x006f|46|0x04030201|0x00000000|0x52,0x4d||TEST|c30001006677"},
    {"enip", 'I',
     "6F 00 14 00 01 02 03 04 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 "
     "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 04 00 CD 00 00 00",
     "EtherNet/IP SendRRData, longueur 20, session 0x04030201 (#01#02#03#04), statut 0x00000000 "
     "succès, CIP réponse Write Tag, statut 00 succès",
     "0x006f|20|0x04030201|0x00000000|0xcd|0x00|TEST|"},
    {"enip", 'O',
     "6F 00 27 00 01 02 03 04 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 "
     "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 17 00 4B 02 20 67 24 01 07 01 00 F2 0C 02 00 "
     "0F 00 AA AA A2 14 08 89 00 00",
     "EtherNet/IP SendRRData, longueur 39, session 0x04030201 (#01#02#03#04), statut 0x00000000 "
     "succès, CIP Execute PCCC",
     "0x006f|39|0x04030201|0x00000000|0x4b|||"},
    {"enip", 'O',
     "6F 00 2A 00 01 02 03 04 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 "
     "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 1A 00 52 02 20 06 24 01 07 9E 0C 00 "
     "4C 04 91 04 54 45 53 54 28 05 01 00 01 00 01 01",
     "EtherNet/IP SendRRData, longueur 42, session 0x04030201 (#01#02#03#04), statut 0x00000000 "
     "succès, CIP Unconnected Send > Read Tag TEST[5], 1 élément",
     "0x006f|42|0x04030201|0x00000000|0x52,0x4c||TEST|0100"},
    // Tag inconnu : erreur de chemin avec un mot d'état étendu.
    {"enip", 'I',
     "6F 00 16 00 01 02 03 04 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 "
     "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 06 00 CC 00 04 01 00 00",
     "EtherNet/IP SendRRData, longueur 22, session 0x04030201 (#01#02#03#04), statut 0x00000000 "
     "succès, CIP réponse Read Tag, statut 04 erreur de segment de chemin (0x0000)",
     "0x006f|22|0x04030201|0x00000000|0xcc|0x04|TEST|"},
    // Échec du gestionnaire de connexion, sans la demande : service sans nom.
    {"enip", 'I',
     "6F 00 16 00 01 02 03 04 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 "
     "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 06 00 D2 00 01 01 04 01",
     "EtherNet/IP SendRRData, longueur 22, session 0x04030201 (#01#02#03#04), statut 0x00000000 "
     "succès, CIP réponse service 0x52, statut 01 échec de connexion (0x0104)",
     "0x006f|22|0x04030201|0x00000000|0xd2|0x01|TEST|"},
    {"enip", 'I',
     "6F 00 1A 00 01 02 03 04 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 "
     "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 0A 00 CC 00 00 00 CA 00 00 00 C0 3F",
     "EtherNet/IP SendRRData, longueur 26, session 0x04030201 (#01#02#03#04), statut 0x00000000 "
     "succès, CIP réponse Read Tag, statut 00 succès : REAL 1.5",
     "0x006f|26|0x04030201|0x00000000|0xcc|0x00|TEST|ca000000c03f"},
    {"enip", 'I',
     "6F 00 22 00 01 02 03 04 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 "
     "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 12 00 CC 00 00 00 C4 00 01 00 00 00 FF FF FF FF "
     "02 00 00 00",
     "EtherNet/IP SendRRData, longueur 34, session 0x04030201 (#01#02#03#04), statut 0x00000000 "
     "succès, CIP réponse Read Tag, statut 00 succès : DINT 1 -1 2",
     "0x006f|34|0x04030201|0x00000000|0xcc|0x00|TEST|c40001000000ffffffff02000000"},
    {"enip", 'I', "6F 00 00 00 01 02 03 04 64 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00",
     "EtherNet/IP SendRRData, longueur 0, session 0x04030201 (#01#02#03#04), statut 0x00000064 "
     "session invalide",
     "0x006f|0|0x04030201|0x00000064||||"},
};

// Découverte : demandes et réponses ListIdentity et ListServices, lues par
// tshark comme des datagrammes du port 44818. Les identités : un adaptateur
// OpENer, un automate, un fabricant hors de la table.
const Cas Decouverte[] = {
    {"decouverte", 'O', "63 00 00 00 00 00 00 00 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00",
     "EtherNet/IP ListIdentity, longueur 0, session 0x00000000 (#00#00#00#00), statut 0x00000000 "
     "succès",
     "0x0063|0|||||||||||||"},
    {"decouverte", 'I',
     "63 00 31 00 00 00 00 00 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 01 00 0C 00 2B 00 "
     "01 00 00 02 AF 12 C0 A8 00 02 00 00 00 00 00 00 00 00 01 00 0C 00 E9 FD 02 03 30 00 78 56 "
     "34 12 09 4F 70 45 4E 65 72 20 50 43 FF",
     "EtherNet/IP ListIdentity, longueur 49, session 0x00000000 (#00#00#00#00), statut 0x00000000 "
     "succès, identité fabricant 1 (Rockwell Automation/Allen-Bradley), type 12 (Communications "
     "Adapter), produit 65001, révision 2.3, statut 0x0030, série 0x12345678, nom \"OpENer PC\", "
     "état 0xFF, adresse 192.168.0.2:44818",
     "0x0063|49|1|0x0001|12|65001|515|0x0030|0x12345678|OpENer PC|0xff|192.168.0.2|44818||"},
    {"decouverte", 'I',
     "63 00 32 00 00 00 00 00 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 01 00 0C 00 2C 00 "
     "01 00 00 02 AF 12 7F 00 00 01 00 00 00 00 00 00 00 00 2F 00 0E 00 A4 06 01 0A 34 00 01 EE "
     "FF C0 0A 4E 4A 35 30 31 2D 31 33 30 30 03",
     "EtherNet/IP ListIdentity, longueur 50, session 0x00000000 (#00#00#00#00), statut 0x00000000 "
     "succès, identité fabricant 47 (Omron), type 14 (Programmable Logic Controller), produit "
     "1700, révision 1.10, statut 0x0034, série 0xC0FFEE01, nom \"NJ501-1300\", état 0x03, "
     "adresse 127.0.0.1:44818",
     "0x0063|50|1|0x002f|14|1700|266|0x0034|0xc0ffee01|NJ501-1300|0x03|127.0.0.1|44818||"},
    {"decouverte", 'I',
     "63 00 2C 00 00 00 00 00 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 01 00 0C 00 26 00 "
     "01 00 00 02 08 AE 0A 00 00 07 00 00 00 00 00 00 00 00 0F 27 99 00 07 00 0C 01 00 00 01 00 "
     "00 00 04 42 61 6E 63 00",
     "EtherNet/IP ListIdentity, longueur 44, session 0x00000000 (#00#00#00#00), statut 0x00000000 "
     "succès, identité fabricant 9999, type 153, produit 7, révision 12.1, statut 0x0000, série "
     "0x00000001, nom \"Banc\", état 0x00, adresse 10.0.0.7:2222",
     "0x0063|44|1|0x270f|153|7|3073|0x0000|0x00000001|Banc|0x00|10.0.0.7|2222||"},
    {"decouverte", 'O', "04 00 00 00 00 00 00 00 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00",
     "EtherNet/IP ListServices, longueur 0, session 0x00000000 (#00#00#00#00), statut 0x00000000 "
     "succès",
     "0x0004|0|||||||||||||"},
    {"decouverte", 'I',
     "04 00 1A 00 00 00 00 00 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 01 00 00 01 14 00 "
     "01 00 20 01 43 6F 6D 6D 75 6E 69 63 61 74 69 6F 6E 73 00 00",
     "EtherNet/IP ListServices, longueur 26, session 0x00000000 (#00#00#00#00), statut 0x00000000 "
     "succès, service \"Communications\" version 1, capacités 0x0120 (TCP, UDP)",
     "0x0004|26|1|||||||||||0x0120|Communications"},
};

// L'en-tête d'une réponse de découverte, tel qu'il reste seul quand les
// éléments ne se lisent pas : 24 octets, la longueur dite juste.
QByteArray EnTete(std::uint16_t commande, qsizetype longueur) {
  // Starting from an empty QByteArray makes each + an append; between two char values it would be
  // an integer addition. Both fields go low byte first, so EnTete(0x63, 2) gives 63 00 02 00
  // followed by 20 zero bytes. The length has two bytes here, so it must stay at or below 65535.
  return QByteArray() + char(commande & 0xFF) + char(commande >> 8) + char(longueur & 0xFF) +
         char(longueur >> 8) + QByteArray(20, '\0');
}

// Anything other than rtu counts as a TCP client. That includes the discovery rows, although
// lecteurWireshark() wraps those same messages in UDP for tshark.
Transport TransportDe(const char *protocole) {
  return qstrcmp(protocole, "rtu") == 0 ? Transport::Serie : Transport::ClientTcp;
}

} // namespace

// Qt Test runs each slot whose name ends in _data before its namesake, then calls the namesake
// once per row added. The two tables above feed several of these tests: lecture() checks our text,
// lecteurWireshark() the fields from tshark, and vraisPairs() live answers. Changing one row of a
// table can therefore affect up to three tests.
class TstDecodage : public QObject {
  Q_OBJECT
private slots:
  void trailers_data();
  void trailers();
  void trailersAllerRetour();
  void lecture_data();
  void lecture();
  void sansSens_data();
  void sansSens();
  void natures();
  void identites();
  void lecteurWireshark_data();
  void lecteurWireshark();
  void vraisPairs_data();
  void vraisPairs();
  void delai_data();
  void delai();
};

// Each row gives received bytes, trailer names separated by spaces, the kind of checksum and the
// verdicts in the order they must come out. The enum values cross the table as int and are cast
// back by trailers().
void TstDecodage::trailers_data() {
  QTest::addColumn<QByteArray>("recue");
  QTest::addColumn<QString>("choix");
  QTest::addColumn<int>("somme");
  QTest::addColumn<QStringList>("verdicts");
  const int simple = int(SorteSomme::Simple);
  // The CRC of "abc" is 0x5749 and travels low byte first, hence 49 57. The next row holds the
  // same two bytes swapped, so a check that took the high byte first would fail both rows.
  QTest::newRow("crc bon") << Hex("61 62 63 49 57") << "crc16" << simple
                           << QStringList{" <CRC OK>"};
  QTest::newRow("crc faux") << Hex("61 62 63 57 49") << "crc16" << simple
                            << QStringList{" <CRC faux : attendu 49 57>"};
  // 0x61 + 0x62 + 0x63 = 0x126, of which the low byte 26 is kept.
  QTest::newRow("somme bonne") << Hex("61 62 63 26") << "somme" << simple
                               << QStringList{" <Somme OK>"};
  // The first byte holds the place of a start character and is not counted. The pair "bc" is worth
  // 0xBC, and 0x100 - 0xBC = 0x44, sent as the two characters 34 34.
  QTest::newRow("lrc bon") << Hex("61 62 63 34 34") << "lrc" << simple << QStringList{" <LRC OK>"};
  QTest::newRow("lrc faux") << Hex("61 62 63 34 35") << "lrc" << simple
                            << QStringList{" <LRC faux : attendu 34 34>"};
  // After the colon come the pairs 11 and FE: 0x11 + 0xFE = 0x10F, the low byte is 0F, and 0x100 -
  // 0x0F = 0xF1, written 46 31. CR LF follows the LRC here, so it must be set aside before the LRC
  // is looked for.
  QTest::newRow("lrc et cr lf") << Hex("3A 31 31 46 45 46 31 0D 0A") << "lrc crlf" << simple
                                << QStringList{" <LRC OK>"};
  // Chaque trailer couvre ce que l'émetteur avait avant lui, CRC reçu compris.
  QTest::newRow("cr lf, crc, somme") << Hex("01 03 0D 0A 75 4F DF") << "crlf crc16 somme" << simple
                                     << QStringList{" <CRC OK>", " <Somme OK>"};
  // The sum runs over the data, CR LF and the CRC: 01 + 03 + 0D + 0A + 75 + 4F = DF. The bad last
  // byte must turn the sum red and leave the CRC verdict green.
  QTest::newRow("somme fausse après bon crc")
      << Hex("01 03 0D 0A 75 4F 00") << "crlf crc16 somme" << simple
      << QStringList{" <CRC OK>", " <Somme fausse : attendu DF>"};
  // The received CRC is wrong (40 instead of 4F), yet the sum was made over those wrong bytes:
  // 0x1B + 0x75 + 0x40 = 0xD0. Summing with the expected CRC would give DF and a false alarm, so
  // the two verdicts must stay independent.
  QTest::newRow("crc faux, somme juste sur ce qui est reçu")
      << Hex("01 03 0D 0A 75 40 D0") << "crlf crc16 somme" << simple
      << QStringList{" <CRC faux : attendu 75 4F>", " <Somme OK>"};
  // Les deux sommes des fenêtres TCP : ESC hors compte, puis compris.
  QTest::newRow("somme complément à deux")
      << Hex("1B 41 BF") << "somme" << int(SorteSomme::ComplementDeux)
      << QStringList{" <Somme OK>"};
  // With ESC counted, 0x1B + 0x41 = 0x5C, whose bits inverted give A3. In the row above ESC is
  // left out, so 0x100 - 0x41 = 0xBF. Swapping the two rules would make both rows fail.
  QTest::newRow("somme complément à un")
      << Hex("1B 41 A3") << "somme" << int(SorteSomme::ComplementUn) << QStringList{" <Somme OK>"};
  // Le caractère de début ouvre la trame : les octets d'avant n'y sont pas.
  QTest::newRow("bruit avant le début")
      << Hex("FF 00 02 41 03 A0 51") << "debut fin crc16" << simple << QStringList{" <CRC OK>"};
  // Neither 02 nor 03 enters the LRC: the single pair "12" gives 0x100 - 0x12 = 0xEE, sent as the
  // characters 45 45.
  QTest::newRow("lrc laisse le début de côté")
      << Hex("02 31 32 03 45 45") << "debut fin lrc" << simple << QStringList{" <LRC OK>"};
  // 0x47 is the letter G, so the pair "G1" has no value and no LRC can be worked out. The verdict
  // therefore gives the cause instead of an expected value.
  QTest::newRow("lrc sur une paire non hexadécimale")
      << Hex("3A 47 31 30 30") << "lrc" << simple
      << QStringList{" <LRC faux : paire non hexadécimale>"};
  // One byte cannot hold the two bytes of a CRC. The answer has to be a verdict, since an empty
  // list means that nothing was asked for.
  QTest::newRow("trop court pour le crc")
      << Hex("61") << "crc16" << simple << QStringList{" <trop court>"};
  // A start, an end and a sum need three bytes. With two, the 03 must not be taken for the sum.
  QTest::newRow("trop court avec début et fin")
      << Hex("02 03") << "debut fin somme" << simple << QStringList{" <trop court>"};
  // Three trailers are requested, yet an empty reception gives a single verdict rather than one
  // per trailer.
  QTest::newRow("vide") << QByteArray() << "lrc crc16 somme" << simple
                        << QStringList{" <trop court>"};
  // Start, end and CR LF frame the data but carry no check value, so they produce no verdict, not
  // even a green one.
  QTest::newRow("rien à vérifier")
      << Hex("41 0D 0A") << "debut fin crlf" << simple << QStringList{};
}

void TstDecodage::trailers() {
  QFETCH(QByteArray, recue);
  QFETCH(QString, choix);
  QFETCH(int, somme);
  QFETCH(QStringList, verdicts);
  // The Latin-1 copy of the names is a temporary that lives until the end of this whole statement,
  // which is long enough for the pointer passed to TrailersNommes(). Storing that pointer in a
  // variable for later use would leave it dangling.
  const QList<MorceauTrace> r = VerifieTrailers(recue, TrailersNommes(choix.toLatin1().constData()),
                                                static_cast<SorteSomme>(somme));
  QStringList textes;
  for (const MorceauTrace &v : r) {
    textes.append(v.texte);
    // The colour is tied to the wording: green goes with a text containing "OK", red with the
    // others, "trop court" included. An empty result skips this loop and is judged by the list
    // comparison alone.
    QCOMPARE(v.couleur, v.texte.contains("OK") ? Couleur::Vert : Couleur::Rouge);
  }
  // Comparing whole lists checks the number and the order of the verdicts as well as their text.
  QCOMPARE(textes, verdicts);
}

// Ce que la fenêtre envoie se vérifie tel quel, pour chaque choix de trailers
// et chaque somme ; un octet abîmé est vu par au moins un trailer.
void TstDecodage::trailersAllerRetour() {
  // le LRC veut des paires hexadécimales ; les sommes, un ESC et des extrêmes
  const QByteArray hexa = Hex("30 31 41 46 39 42");
  // 1B separates the sum that skips ESC from the one that counts it, while 00 and FF exercise the
  // ends of the byte range.
  const QByteArray binaire = Hex("30 1B 39 00 FF 41");
  for (int choix = 0; choix < 64; ++choix)
    for (SorteSomme s :
         {SorteSomme::Simple, SorteSomme::ComplementDeux, SorteSomme::ComplementUn}) {
      // Values 0 to 63 cover each combination of six bits. With three kinds of sum per
      // combination, that makes 192 round trips, less those that the framing refuses.
      const Trailers t = TrailersDeBits(unsigned(choix));
      // The same trailers and the same kind of sum go to the framing and to the check below. If
      // they differed, the round trip would compare two separate rules.
      const TrameEncadree e = EncadreTrame(t.AvecLRC8 ? hexa : binaire, t, s);
      if (!e.ok) // caractère de fin pris dans une paire : rien n'est envoyé
        continue;
      // The frame is handed back exactly as built, so a disagreement between sender and checker on
      // what a trailer covers shows up as a red verdict.
      const QList<MorceauTrace> r = VerifieTrailers(e.trame, t, s);
      // No verdict exactly when neither LRC, CRC nor sum is chosen. Without this line an empty
      // list would pass the green check that follows, because its loop would not run.
      QCOMPARE(r.isEmpty(), !(t.AvecLRC8 || t.AvecCRC16 || t.AvecFFSomme));
      for (const MorceauTrace &v : r)
        QVERIFY2(v.couleur == Couleur::Vert, qPrintable(v.texte));
      // The damage test needs the CRC. A combination without it stops here, after its undamaged
      // round trip has been checked.
      if (!t.AvecCRC16)
        continue;
      // le CRC voit toute erreur d'un octet de ce qu'il couvre
      for (qsizetype i = 0; i < e.trame.size() - 2 - (t.AvecFFSomme ? 1 : 0); ++i) {
        // Each pass damages a fresh copy, so there is one wrong byte at a time. The loop stops
        // before the two CRC bytes and the sum byte if present: a 10-byte frame with both is
        // damaged at positions 0 to 6.
        QByteArray abimee = e.trame;
        // Flipping one bit guarantees a byte different from the one sent, for instance 0x30
        // becomes 0x20. Writing a fixed value could leave a byte unchanged, and the test would
        // then expect an error that does not exist.
        abimee[i] = char(abimee[i] ^ 0x10);
        bool vu = false;
        for (const MorceauTrace &v : VerifieTrailers(abimee, t, s))
          vu = vu || v.couleur == Couleur::Rouge;
        // One red verdict is enough, because another trailer may not cover the damaged byte: a
        // start character, for example, lies outside the LRC.
        QVERIFY2(vu, qPrintable(QStringLiteral("choix %1, octet %2").arg(choix).arg(i)));
      }
    }
}

// The rows come from four sources: the two tables, hand-written frames, table frames with a byte
// or a name replaced, and frames built on EnTete(). They share the same four columns, the enum
// values being carried as int.
void TstDecodage::lecture_data() {
  QTest::addColumn<QByteArray>("octets");
  QTest::addColumn<int>("sens");
  QTest::addColumn<int>("transport");
  QTest::addColumn<QString>("lecture");
  // The direction letter is part of the row name because a write and its echo can have identical
  // bytes, as with function 06: without it, two rows would bear the same name.
  for (const Cas &c : Conversation)
    QTest::addRow("%s %c %s", c.protocole, c.sens, c.octets)
        << Hex(c.octets) << int(c.sens == 'O' ? Sens::Emission : Sens::Reception)
        << int(TransportDe(c.protocole)) << QString::fromUtf8(c.lecture);
  // L'écho d'une demande sur un bus deux fils se lit comme une demande.
  QTest::newRow("écho reçu") << Hex("01 03 00 00 00 03 05 CB") << int(Sens::Reception)
                             << int(Transport::Serie)
                             << "Modbus 01 lecture de 3 registres à partir de 0000 (0), CRC OK";
  // La diffusion n'a jamais de réponse.
  QTest::newRow("diffusion") << Hex("00 06 00 01 00 03 99 DA") << int(Sens::Reception)
                             << int(Transport::Serie)
                             << "Modbus 00 écriture du registre 0001 (1) : 0003, CRC OK";
  // Le serveur TCP reçoit les demandes de son client.
  QTest::newRow("serveur tcp") << Hex("00 01 00 00 00 06 01 03 00 00 00 02") << int(Sens::Reception)
                               << int(Transport::ServeurTcp)
                               << "Modbus TCP transaction 0001 unité 01 lecture de 2 registres à "
                                  "partir de 0000 (0)";
  // Un tableau long reste une ligne courte.
  QByteArray dix7(17 * 4, '\0');
  // The lengths must follow the data: 4 bytes of CIP reply, 2 of type and 68 of values make 74,
  // the 4A 00 of the item; the 16 bytes before it bring the total to 90, the 5A 00 of the header.
  // Sixteen values are shown, then the ellipsis and the real count.
  QTest::newRow("dix-sept valeurs")
      << Hex("6F 00 5A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
             "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 4A 00 CC 00 00 00 C8 00") +
             dix7
      << int(Sens::Reception) << int(Transport::ClientTcp)
      << "EtherNet/IP SendRRData, longueur 90, session 0x00000000 (#00#00#00#00), statut "
         "0x00000000 succès, CIP réponse Read Tag, statut 00 succès : UDINT 0 0 0 0 0 0 0 0 0 0 "
         "0 0 0 0 0 0 … (17 valeurs)";
  // Les valeurs sur 64 bits, jusqu'aux extrêmes.
  const struct {
    // Two type bytes, then two 8-byte values sent low byte first: 00 00 00 00 00 00 00 80 is
    // 0x8000000000000000, the lowest LINT.
    const char *type, *valeurs, *lecture;
  } extremes[] = {
      {"C5 00", "00 00 00 00 00 00 00 80 FF FF FF FF FF FF FF 7F",
       "LINT -9223372036854775808 9223372036854775807"},
      {"C9 00", "FF FF FF FF FF FF FF FF 00 00 00 00 00 00 00 00", "ULINT 18446744073709551615 0"},
      {"D4 00", "FF FF FF FF FF FF FF FF 01 00 00 00 00 00 00 00",
       "LWORD 0xFFFFFFFFFFFFFFFF 0x0000000000000001"},
  };
  // The three cases share one prefix because their sizes are equal: 4 + 2 + 16 = 22 (16 00) for
  // the item and 16 + 22 = 38 (26 00) for the header. A case with another number of values would
  // need its own lengths.
  for (const auto &e : extremes)
    QTest::addRow("%s", e.lecture)
        << Hex("6F 00 26 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
               "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 16 00 CC 00 00 00") +
               Hex(e.type) + Hex(e.valeurs)
        << int(Sens::Reception) << int(Transport::ClientTcp)
        << QStringLiteral("EtherNet/IP SendRRData, longueur 38, session 0x00000000 "
                          "(#00#00#00#00), statut 0x00000000 succès, CIP réponse Read Tag, "
                          "statut 00 succès : ") +
               QString::fromUtf8(e.lecture);
  // Un CPF abîmé laisse l'en-tête, qui reste juste, sans sens CIP.
  QTest::newRow("cpf abîmé")
      << Hex("6F 00 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
             "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 40 00 CD 00 00 00")
      << int(Sens::Reception) << int(Transport::ClientTcp)
      << "EtherNet/IP SendRRData, longueur 20, session 0x00000000 (#00#00#00#00), statut "
         "0x00000000 succès";
  // Une lecture de tag a son nombre d'éléments et rien après : sans sens CIP.
  QTest::newRow("lecture de tag trop longue")
      << Hex("6F 00 1E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
             "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 0E 00 "
             "4C 04 91 04 54 45 53 54 28 05 01 00 00 00")
      << int(Sens::Emission) << int(Transport::ClientTcp)
      << "EtherNet/IP SendRRData, longueur 30, session 0x00000000 (#00#00#00#00), statut "
         "0x00000000 succès";
  // The rows keep the table's order, and further down the cases are picked from that table by
  // index (1, 3 and 5 here, others in identites()). Inserting a row in the middle of Decouverte
  // would silently point them at the wrong frame.
  for (const Cas &c : Decouverte)
    QTest::addRow("découverte %c %s", c.sens, c.octets)
        << Hex(c.octets) << int(c.sens == 'O' ? Sens::Emission : Sens::Reception)
        << int(Transport::ClientTcp) << QString::fromUtf8(c.lecture);
  // Un nom donné par l'équipement reste du texte : ses "%1" ne prennent pas la
  // place des champs qui le suivent.
  const struct {
    // Index into Decouverte: 3 is the identity named "Banc", 5 the reply of ListServices.
    int cas;
    // Both texts must have the same number of bytes, four here, because the lengths inside the
    // frame are not recomputed after the replacement.
    const char *nom, *piege;
  } noms[] = {{3, "Banc", "%1%2"}, {5, "Comm", "%0%1"}};
  for (const auto &n : noms) {
    QByteArray o = Hex(Decouverte[n.cas].octets);
    // The same replacement is made in the bytes and in the expected line. A decoder that fed the
    // name through successive arg() calls would fill its %1 with the next field and no longer
    // match.
    o.replace(n.nom, n.piege);
    QTest::addRow("nom %s", n.piege)
        << o << int(Sens::Reception) << int(Transport::ClientTcp)
        << QString::fromUtf8(Decouverte[n.cas].lecture).replace(n.nom, n.piege);
  }
  // Une longueur qui ne tombe pas juste dans les éléments laisse l'en-tête seul.
  const QByteArray opener = Hex(Decouverte[1].octets);
  // The announced length stays at 49, since the damage below changes bytes without adding or
  // removing one. The header therefore remains readable on its own.
  const QString seul = QStringLiteral("EtherNet/IP ListIdentity, longueur 49, session 0x00000000 "
                                      "(#00#00#00#00), statut 0x00000000 succès");
  const struct {
    const char *nom;
    // Offset from the start of the frame, whose header takes 24 bytes. The number of elements is
    // at 24, the element's length at 28, the name's length at 62 and its first letter at 63.
    int position;
    char octet;
  } abimes[] = {
      {"élément d'un octet trop court", 28, 0x2A},
      {"élément d'un octet trop long", 28, 0x2C},
      {"nom d'un octet trop long", 62, 0x0A},
      {"nom d'un octet trop court", 62, 0x08},
      {"nom non imprimable", 63, 0x0A},
      {"deux éléments annoncés", 24, 0x02},
  };
  // One byte changes per row. The element announces 2B, or 43 bytes, exactly what is left after
  // offset 30: 2A leaves one byte over and 2C asks for one too many. Neither may yield a partial
  // identity.
  for (const auto &a : abimes) {
    QByteArray o = opener;
    o[a.position] = a.octet;
    QTest::newRow(a.nom) << o << int(Sens::Reception) << int(Transport::ClientTcp) << seul;
  }
  QByteArray services = Hex(Decouverte[5].octets);
  // The element holds 2 bytes of version, 2 of capabilities and 16 of name, that is 20 or 0x14.
  // Announcing 19 leaves one byte over, so the service disappears from the reading and the header
  // remains.
  services[28] = 0x13;
  QTest::newRow("service d'un octet trop court")
      << services << int(Sens::Reception) << int(Transport::ClientTcp)
      << "EtherNet/IP ListServices, longueur 26, session 0x00000000 (#00#00#00#00), statut "
         "0x00000000 succès";
  // The two data bytes are a count of zero. This is a valid reply, hence "aucun élément", whereas
  // an unreadable reply shows nothing after the status.
  QTest::newRow("aucun élément")
      << EnTete(0x63, 2) + Hex("00 00") << int(Sens::Reception) << int(Transport::ClientTcp)
      << "EtherNet/IP ListIdentity, longueur 2, session 0x00000000 (#00#00#00#00), statut "
         "0x00000000 succès, aucun élément";
  // Quatre éléments se lisent, cinq non.
  for (int n : {4, 5}) {
    // The count takes two bytes, then each element is a four-byte header of zeros, meaning type 0
    // and length 0. Four elements make 18 bytes and five make 22; both frames are well formed, so
    // the difference in reading comes from the number alone.
    const QByteArray donnees = QByteArray(1, char(n)) + QByteArray(1 + 4 * n, '\0');
    QString t = QStringLiteral("EtherNet/IP ListIdentity, longueur %1, session 0x00000000 "
                               "(#00#00#00#00), statut 0x00000000 succès")
                    .arg(donnees.size());
    // For five elements the expected line stops at the status: the list is dropped as a whole, not
    // cut after the fourth.
    if (n == 4)
      t += QStringLiteral(", ") + QStringList(4, "élément 0x0000 de 0 octets").join(" ; ");
    QTest::addRow("%d éléments", n) << EnTete(0x63, donnees.size()) + donnees
                                    << int(Sens::Reception) << int(Transport::ClientTcp) << t;
  }
  // Un nom de tag qui n'est pas du texte n'est pas montré.
  QTest::newRow("tag non imprimable")
      << Hex("6F 00 1E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
             "00 00 00 00 00 00 02 00 00 00 00 00 B2 00 0E 00 "
             "4C 04 91 04 54 0A 53 54 28 05 01 00 00 00")
      << int(Sens::Emission) << int(Transport::ClientTcp)
      << "EtherNet/IP SendRRData, longueur 30, session 0x00000000 (#00#00#00#00), statut "
         "0x00000000 succès";
}

// Decode() gets the frame alone, with no memory of earlier ones, so a reply must be readable
// without its request. That is why a reply to a read of bits shows bytes and not a number of
// coils.
void TstDecodage::lecture() {
  QFETCH(QByteArray, octets);
  QFETCH(int, sens);
  QFETCH(int, transport);
  QFETCH(QString, lecture);
  QCOMPARE(Decode(octets, static_cast<Sens>(sens), static_cast<Transport>(transport)), lecture);
}

// Ce qui ne se lit pas en entier ne reçoit aucun sens.
void TstDecodage::sansSens_data() {
  QTest::addColumn<QByteArray>("octets");
  QTest::addColumn<int>("transport");
  // True for a frame that must stay without meaning when received, but is not tested as sent.
  QTest::addColumn<bool>("recueSeulement");
  const int serie = int(Transport::Serie), tcp = int(Transport::ClientTcp);
  // A right CRC is not enough to make a Modbus frame: here the function would be 0x62, which the
  // reader does not know.
  QTest::newRow("texte avec crc") << Hex("61 62 63 49 57") << serie << false;
  // The byte count announces 6 data bytes and the frame ends after two.
  QTest::newRow("réponse coupée") << Hex("01 03 06 0A 0F") << serie << false;
  QTest::newRow("nombre d'octets menteur") << Hex("01 03 FF 0A 0F 6F 10") << serie << false;
  // 0xF8 is 248, just above 247, the last unit address that Modbus allows for a device.
  QTest::newRow("adresse réservée") << Hex("F8 03 00 00 00 01 90 63") << serie << false;
  QTest::newRow("exception inconnue") << Hex("01 83 07 00 F2") << serie << false;
  QTest::newRow("lecture de zéro registre") << Hex("01 03 00 00 00 00 45 CA") << serie << false;
  // Two registers need four bytes, but the count says 03 and three bytes follow. The quantity and
  // the byte count must agree.
  QTest::newRow("écriture mal comptée")
      << Hex("01 10 00 02 00 02 03 01 02 03 04 66 B9") << serie << false;
  // lue comme demande avec un CRC faux, elle prendrait un sens inventé
  QTest::newRow("réponse abîmée, forme de demande")
      << Hex("01 03 06 10 00 10 01 10") << serie << true;
  QTest::newRow("vide") << QByteArray() << serie << false;
  // The MBAP length announces 255 bytes while 6 follow it.
  QTest::newRow("mbap trop long") << Hex("00 01 00 00 00 FF 01 03 00 00 00 02") << tcp << false;
  QTest::newRow("mbap autre protocole")
      << Hex("00 01 00 01 00 06 01 03 00 00 00 02") << tcp << false;
  // The first twelve bytes alone would be a valid request. The reader takes one frame per call and
  // refuses the whole when bytes are left over, rather than showing the first and hiding the
  // second.
  QTest::newRow("deux trames collées")
      << Hex("00 01 00 00 00 06 01 03 00 00 00 02 00 02 00 00 00 06 01 03 00 00 00 02") << tcp
      << false;
  // The header is complete but promises 255 bytes of data, and two are present.
  QTest::newRow("enip longueur au-delà des octets")
      << Hex("6F 00 FF 00 00 00 00 00 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 00 00") << tcp
      << false;
  QTest::newRow("enip commande inconnue")
      << Hex("42 00 00 00 00 00 00 00 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00") << tcp
      << false;
  QTest::newRow("enip en-tête coupé") << Hex("65 00 04 00 00 00") << tcp << false;
  QTest::newRow("texte sur tcp") << QByteArray("GET / HTTP/1.0\r\n\r\n") << tcp << false;
}

// An unreadable frame must give an empty string in both directions, so that a change of direction
// cannot lend it a meaning. Rows marked recueSeulement skip the sending side.
void TstDecodage::sansSens() {
  QFETCH(QByteArray, octets);
  QFETCH(int, transport);
  QFETCH(bool, recueSeulement);
  for (Sens s : {Sens::Emission, Sens::Reception})
    if (s == Sens::Reception || !recueSeulement)
      QCOMPARE(Decode(octets, s, static_cast<Transport>(transport)), QString());
}

void TstDecodage::natures() {
  QCOMPARE(NatureAttendue(Sens::Emission, Transport::Serie), Nature::Demande);
  QCOMPARE(NatureAttendue(Sens::Reception, Transport::ClientTcp), Nature::Reponse);
  QCOMPARE(NatureAttendue(Sens::Emission, Transport::ServeurTcp), Nature::Reponse);
  QCOMPARE(NatureAttendue(Sens::Reception, Transport::ServeurTcp), Nature::Demande);
  // Huit octets qui sont une demande ou une réponse de bobines : la nature tranche.
  const QByteArray ambigue = Hex("01 01 03 00 00 0A BC 49");
  // As a reply, 03 is a byte count and the three bytes 00 00 0A are the data. The length fits and
  // the CRC is right, so nothing in the frame itself excludes this reading.
  QCOMPARE(DecodeModbusRtu(ambigue, Nature::Reponse),
           QStringLiteral("Modbus 01 lecture de bobines : 00 00 0A, CRC OK"));
  // As a request, the same bytes split into an address, 0x0300 = 768, and a quantity, 0x000A = 10.
  QCOMPARE(DecodeModbusRtu(ambigue, Nature::Demande),
           QStringLiteral("Modbus 01 lecture de 10 bobines à partir de 0300 (768), CRC OK"));
}

// La fenêtre de recherche lit les champs eux-mêmes, pas la ligne de la trace.
void TstDecodage::identites() {
  const std::optional<QList<IdentiteEthernetIP>> automate =
      LitListIdentity(Hex(Decouverte[2].octets));
  // The optional is tested before it is dereferenced, and a failed QVERIFY leaves the function, so
  // the reference taken below refers to an existing identity.
  QVERIFY(automate && automate->size() == 1);
  const IdentiteEthernetIP &id = automate->first();
  QCOMPARE(id.versionProtocole, 1);
  QCOMPARE(id.fabricant, 47);
  QCOMPARE(id.typeAppareil, 14);
  QCOMPARE(id.codeProduit, 1700);
  // The two revision bytes 01 0A are kept apart, major first. tshark gives them as one number, 1 ×
  // 256 + 10 = 266, in the table.
  QCOMPARE(id.revisionMajeure, 1);
  QCOMPARE(id.revisionMineure, 10);
  QCOMPARE(id.statut, 0x0034);
  QCOMPARE(id.numeroSerie, 0xC0FFEE01u);
  QCOMPARE(id.nomProduit, QStringLiteral("NJ501-1300"));
  QCOMPARE(id.etat, 3);
  // The address and the port are sent high byte first, unlike the other numbers of the identity:
  // 7F 00 00 01 gives 0x7F000001 and AF 12 gives 44818, while the vendor 2F 00 gives 47.
  QCOMPARE(id.adresse, 0x7F000001u);
  QCOMPARE(id.port, 44818);
  QCOMPARE(NomFabricantCip(id.fabricant), QStringLiteral("Omron"));
  // une demande, une autre commande, un nom abîmé : pas d'identité
  QByteArray abime = Hex(Decouverte[1].octets);
  // Offset 63 is the first letter of the name; a line feed there makes the name unprintable.
  abime[63] = 0x0A;
  // The last of the four loses its final byte, so the header announces 49 bytes and 48 remain. The
  // request has no element count after its header, which sets it apart from a reply listing zero
  // elements.
  for (const QByteArray &o : {Hex(Decouverte[0].octets), Hex(Decouverte[5].octets), abime,
                              Hex(Decouverte[1].octets).chopped(1)})
    QVERIFY(!LitListIdentity(o));
  // A readable reply without elements gives a present but empty list. Callers must keep it
  // distinct from an absent result, which means that the bytes are not such a reply.
  const auto vide = LitListIdentity(EnTete(0x63, 2) + Hex("00 00"));
  QVERIFY(vide && vide->isEmpty());
}

void TstDecodage::lecteurWireshark_data() {
  QTest::addColumn<QString>("protocole");
  QTest::newRow("Modbus RTU") << "rtu";
  QTest::newRow("Modbus TCP") << "tcp";
  QTest::newRow("EtherNet/IP") << "enip";
  QTest::newRow("EtherNet/IP découverte") << "decouverte";
}

// Le dissecteur de Wireshark lit les mêmes octets comme nous : mêmes champs.
void TstDecodage::lecteurWireshark() {
  QFETCH(QString, protocole);
  // Without tshark the test is marked as skipped, not failed; our own reading of the same frames
  // is still checked by lecture().
  if (!TsharkPresent())
    QSKIP("tshark absent (scripts/deps.sh l'installe)");
  QByteArray vidage;
  QStringList attendues;
  // Both tables are joined and then filtered by protocol, so the rows keep their relative order.
  // That order matters because tshark links a reply to the request before it.
  QList<Cas> cas(std::begin(Conversation), std::end(Conversation));
  cas.append(QList<Cas>(std::begin(Decouverte), std::end(Decouverte)));
  for (const Cas &c : cas)
    if (protocole == QLatin1String(c.protocole)) {
      // Each frame is one line, such as "O 0000 01 03 00 ...", followed by a blank line. The
      // offset 0000 marks the start of a new packet; without it the bytes would continue the
      // previous one.
      vidage += QByteArray(1, c.sens) + " 0000 " + Hex(c.octets).toHex(' ') + "\n\n";
      // Filled in the same pass as the dump, so the nth expected line belongs to the nth packet.
      attendues.append(QString::fromLatin1(c.tshark));
    }
  QStringList lecture = {"-T", "fields", "-E", "separator=|"};
  QStringList champs;
  QString ports;
  if (protocole == "rtu") {
    ports = "-u";
    // Modbus RTU has no network port of its own, so port 5020 is explicitly assigned to its
    // dissector. The CRC check is switched on to obtain the last field: 1 when it is right, 0 for
    // the row whose CRC is 00 00.
    lecture += {"-d", "udp.port==5020,mbrtu", "-o", "mbrtu.crc_verification:TRUE"};
    // This order defines the columns of the tshark text in the table. Registers and bits are
    // counted in separate fields, so reading 19 coils fills the fifth column and leaves the fourth
    // empty.
    champs = {"mbrtu.unit_id",   "modbus.func_code",      "modbus.reference_num",
              "modbus.word_cnt", "modbus.bit_cnt",        "modbus.regval_uint16",
              "modbus.data",     "modbus.exception_code", "mbrtu.crc16.status"};
  } else if (protocole == "tcp") {
    ports = "-T";
    champs = {"mbtcp.trans_id",        "mbtcp.unit_id",   "modbus.func_code",
              "modbus.reference_num",  "modbus.word_cnt", "modbus.regval_uint16",
              "modbus.exception_code", "modbus.data"};
  } else if (protocole == "enip") {
    ports = "-T";
    // cip.symbol can be filled on a reply that contains no tag name: tshark takes TEST from the
    // paired request. Moving or removing a request in Conversation therefore changes the expected
    // line of its reply.
    champs = {"enip.command", "enip.length", "enip.session", "enip.status",
              "cip.service",  "cip.genstat", "cip.symbol",   "cip.data"};
  } else {
    // la découverte passe par UDP
    ports = "-u";
    champs = {"enip.command",     "enip.length",        "enip.cpf.itemcount",  "enip.lir.vendor",
              "enip.lir.devtype", "enip.lir.prodcode",  "enip.lir.revision",   "enip.lir.status",
              "enip.lir.serial",  "enip.lir.name",      "enip.lir.state",      "enip.sinaddr",
              "enip.sinport",     "enip.lsr.capaflags", "enip.lsr.servicename"};
  }
  // tshark prints the fields in the order of its -e options, hence one option per name in the
  // order of the list.
  for (const QString &c : champs)
    lecture += {"-e", c};
  // avec -D, les ports vont du premier au second pour I, en sens inverse pour O
  const QString port = protocole == "enip" || protocole == "decouverte" ? "44818"
                       : protocole == "tcp"                             ? "502"
                                                                        : "5020";
  const LectureTshark r = LitParTshark(
      vidage, {"-q", "-D", ports, port + ",50000", "-4", "127.0.0.1,127.0.0.1"}, lecture);
  // The error comes first, so a tshark that could not do its work reports its own message instead
  // of a difference between lists.
  QVERIFY2(r.erreur.isEmpty(), qPrintable(r.erreur));
  QCOMPARE(r.lignes, attendues);
}

void TstDecodage::vraisPairs_data() {
  QTest::addColumn<QString>("protocole");
  QTest::addColumn<QStringList>("demandes");
  QTest::newRow("serveur RTU")
      << "rtu"
      << QStringList{"01 03 00 00 00 03 05 CB",          "01 01 00 00 00 13 7D C7",
                     "01 02 00 00 00 05 B8 09",          "01 04 00 02 00 02 D0 0B",
                     "01 06 00 01 00 AA 58 75",          "01 05 00 03 FF 00 7C 3A",
                     "01 0F 00 00 00 0A 02 CD 01 70 68", "01 10 00 02 00 02 04 01 02 A0 B1 6A 3E",
                     "01 03 00 20 00 02 C5 C1",          "01 41 00 10 50"};
  QTest::newRow("serveur TCP") << "tcp"
                               << QStringList{"00 01 00 00 00 06 01 03 00 00 00 02",
                                              "00 03 00 00 00 06 01 06 00 01 00 07",
                                              "00 04 00 00 00 06 01 03 00 64 00 01"};
}

// Les serveurs de pymodbus répondent aujourd'hui ce que les tables disent :
// chaque réponse est la ligne qui suit sa demande, et se lit comme elle.
void TstDecodage::vraisPairs() {
  QFETCH(QString, protocole);
  QFETCH(QStringList, demandes);
  const QString python = QStringLiteral("/usr/bin/python3");
  if (!QFileInfo::exists(python) || QStandardPaths::findExecutable("socat").isEmpty())
    QSKIP("socat ou /usr/bin/python3 manque (scripts/deps.sh les installe)");
  QTemporaryDir dossier;
  QVERIFY(dossier.isValid());
  // Declared after the folder and before the guard. Destruction runs in reverse: the guard stops
  // the processes, then these objects go, then the folder that holds the terminal links.
  QProcess socat, serveur;
  // A failed QVERIFY or QCOMPARE returns from the middle of the test, so stopping the processes
  // cannot wait for the last line. The guard runs on each of these exits, and stops the server
  // before the socat that carries its line.
  auto arrete = qScopeGuard([&] {
    for (QProcess *p : {&serveur, &socat})
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        // Killing only sends the request. Waiting here makes sure that the process has ended
        // before its QProcess is destroyed.
        p->waitForFinished();
      }
  });
  QString cible;
  if (protocole == "rtu") {
    const QString a = dossier.filePath("a"), b = dossier.filePath("b");
    // Two linked pseudo-terminals stand in for a serial cable: what is written to one comes out of
    // the other. Raw mode keeps bytes such as 0D and 0A unchanged, and without echo a request does
    // not come back to its sender.
    socat.start("socat", {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
    QVERIFY(socat.waitForStarted());
    // A started socat has not necessarily created its two links yet. They are polled every 20 ms
    // for up to 10 s, so that the server does not open a path that does not exist.
    QDeadlineTimer fin(10000);
    while (!(QFileInfo::exists(a) && QFileInfo::exists(b)) && !fin.hasExpired())
      QThread::msleep(20);
    // The server's errors go to the test's own error output, while its standard output stays
    // readable through QProcess.
    serveur.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    serveur.start(python, {MARVESTO_SOURCE_DIR "/tests/peers/serveur_modbus_rtu.py", b});
    cible = a;
  } else {
    serveur.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    serveur.start(python, {MARVESTO_SOURCE_DIR "/tests/peers/modbus_tcp_serveur.py"});
    // la ligne du port peut venir en deux morceaux
    while (!serveur.canReadLine() && serveur.waitForReadyRead(30000)) {
    }
    // If the server stops or stays silent for 30 s, the wait ends without a complete line and the
    // check of the prefix below fails.
    const QByteArray ligne = serveur.readLine().trimmed();
    QVERIFY2(ligne.startsWith("PORT "), ligne.constData());
    // Skips the five characters of "PORT ", leaving the number that the client receives as its
    // target.
    cible = QString::fromLatin1(ligne.mid(5));
  }
  QVERIFY(serveur.waitForStarted());
  QProcess client;
  client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The script receives the protocol, the target, then one argument per request. The spaces are
  // removed from each request so that it stays a single argument.
  QStringList arguments = {MARVESTO_SOURCE_DIR "/tests/peers/echange_modbus.py", protocole, cible};
  for (const QString &d : demandes)
    arguments.append(QString(d).remove(' '));
  client.start(python, arguments);
  // Two minutes for the whole exchange, since the client handles the full list of requests in one
  // run.
  QVERIFY(client.waitForFinished(120000));
  QCOMPARE(client.exitCode(), 0);
  const QStringList reponses = QString::fromLatin1(client.readAllStandardOutput()).split('\n');
  // The split leaves an empty string after a final line break, so there may be more pieces than
  // requests. Fewer would make the indexing below go out of range.
  QVERIFY(reponses.size() >= demandes.size());
  for (qsizetype i = 0; i < demandes.size(); ++i) {
    const QByteArray reponse = Hex(reponses[i].toLatin1().constData());
    const Cas *suivant = nullptr;
    // The bound k + 1 keeps the row after a match inside the table. The search does not stop at
    // the first match, so if a request appeared twice, the last occurrence would decide.
    for (std::size_t k = 0; k + 1 < std::size(Conversation); ++k)
      if (protocole == QLatin1String(Conversation[k].protocole) && Conversation[k].sens == 'O' &&
          Hex(Conversation[k].octets) == Hex(demandes[i].toLatin1().constData()))
        suivant = &Conversation[k + 1];
    // Catches a request absent from the table as well as one not followed by a reply, before the
    // pointer is used.
    QVERIFY(suivant && suivant->sens == 'I');
    // The bytes are compared before their reading, so a server that answers differently is not
    // mistaken for a decoding fault.
    QCOMPARE(reponse, Hex(suivant->octets));
    QCOMPARE(Decode(reponse, Sens::Reception, TransportDe(suivant->protocole)),
             QString::fromUtf8(suivant->lecture));
  }
}

// Under ten milliseconds the text has one decimal, from ten on it has none. The rows sit on both
// sides of each rounding limit, one nanosecond apart where it matters.
void TstDecodage::delai_data() {
  QTest::addColumn<qint64>("ns");
  QTest::addColumn<QString>("texte");
  QTest::newRow("zéro") << qint64(0) << "+0.0 ms";
  // A negative delay is shown as zero, without a minus sign.
  QTest::newRow("négatif") << qint64(-5) << "+0.0 ms";
  QTest::newRow("1,4 ms") << qint64(1'400'000) << "+1.4 ms";
  QTest::newRow("arrondi bas") << qint64(1'449'999) << "+1.4 ms";
  // Exactly half a tenth rounds up: 1 450 000 ns gives 1.5 ms, and one nanosecond less gives 1.4.
  QTest::newRow("arrondi haut") << qint64(1'450'000) << "+1.5 ms";
  QTest::newRow("juste sous 10") << qint64(9'949'999) << "+9.9 ms";
  // arrondi à 10,0 : on passe aux millisecondes entières
  QTest::newRow("arrondi à 10") << qint64(9'950'000) << "+10 ms";
  QTest::newRow("12 ms") << qint64(12'499'999) << "+12 ms";
  // 9223372036854775807 ns is 9223372036854.78 ms, rounded to 9223372036855. Adding half a
  // millisecond to the nanoseconds before dividing would overflow here.
  QTest::newRow("plus grand délai") << std::numeric_limits<qint64>::max() << "+9223372036855 ms";
}

void TstDecodage::delai() {
  QFETCH(qint64, ns);
  QFETCH(QString, texte);
  QCOMPARE(TexteDelai(ns), texte);
}

// Supplies the main() that creates the application and runs the slots. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstDecodage)
#include "tst_Decodage.moc"
