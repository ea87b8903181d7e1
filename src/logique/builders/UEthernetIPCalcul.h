#pragma once
// Messages EtherNet/IP composés champ par champ, tout en notation de trame.
// Chaque champ est d'abord réécrit octet par octet selon la règle des
// constructeurs (OctetsCalcul.h) ; les longueurs sont alors ses caractères
// divisés par 3 (octets) ou par 6 (mots).
#include <QString>
#include <optional>

// Textes des champs du dialogue ; les valeurs par défaut sont celles de
// sa création. Les champs fixes sont des étiquettes relues à chaque calcul.
struct ChampsEthernetIP {
  // Paramètres communs
  QString eSession = QStringLiteral("#00#00#00#00");
  QString eStatus = QStringLiteral("#00#00#00#00");
  QString eContexte = QStringLiteral("#11#22#33#44#55#66#77#88");
  QString eOptions = QStringLiteral("#00#00#00#00");
  // Ouverture de session
  QString eSessionP = QStringLiteral("#01#00");
  QString eSessionO = QStringLiteral("#00#00");
  // SendRRData et CPF
  QString eInterface = QStringLiteral("#00#00#00#00");
  QString eTimeOut = QStringLiteral("#00#00");
  QString eCPFcount = QStringLiteral("#02#00");
  QString eCPFait = QStringLiteral("#00#00");
  QString eCPFaid;
  QString eCPFdit = QStringLiteral("#B2#00");
  // Connection manager
  QString eCMCode = QStringLiteral("#52");
  QString eCMPathSize = QStringLiteral("#02");
  QString eCMPath1 = QStringLiteral("#20#06#24#01");
  QString eCMTicks = QStringLiteral("#07");
  QString eCMTimeOut = QStringLiteral("#9E");
  QString eRouteSize = QStringLiteral("#01#00");
  QString eRoutePort = QStringLiteral("#01");
  QString eRouteSlot = QStringLiteral("#01");
  // Lecture et écriture de tag
  QString eCIPCode = QStringLiteral("#4C");
  QString eCIPType = QStringLiteral("#91");
  QString eCIPTag = QStringLiteral("TEST");
  QString eIndice = QStringLiteral("#28#05");
  QString eCIPNombre = QStringLiteral("#01#00");
  QString eCIPCode2 = QStringLiteral("#4D");
  QString ewritetype = QStringLiteral("#C3#00");
  QString eWriteSize = QStringLiteral("#01#00");
  QString eWriteData = QStringLiteral("#66#77");
  // Execute PCCC
  QString eCMCode2 = QStringLiteral("#4B");
  QString eCMPath2 = QStringLiteral("#20#67#24#01");
  QString eRequestor = QStringLiteral("#07#01#00#F2#0C#02#00");
  QString eSLCCode = QStringLiteral("#0F");
  QString esLCstatus = QStringLiteral("#00");
  QString eSLCtns = QStringLiteral("#AA#AA");
  QString eSLCCommande = QStringLiteral("#A2#14#08#89#00#00");
};

// Ce qu'un bouton affiche : les champs absents ne changent pas.
// Avec une erreur, rien n'est composé et rien ne change.
struct MessageEthernetIP {
  QString erreur;
  std::optional<QString> eSession;
  std::optional<QString> eCIPSize, eCIPPad, eCIPLength, eCIPIOI;
  std::optional<QString> eMRMessage, eMRPad, eMRSize, eCPFdid, eCPFail, eCPFdil;
  QString eTrameEntete, eTrameData;
};

// Les 16 bits de poids faible, octet faible en tête ("#2A#00" pour 42).
QString DeuxOctetsLE(unsigned valeur);
// Octets d'un texte en notation : ses caractères divisés par 3.
int NombreOctetsTexte(const QString &texte);
// En-tête d'encapsulation de 24 octets pour une commande et ses données.
QString ComposeTrame(const ChampsEthernetIP &c, const QString &commande, const QString &data);

MessageEthernetIP RegisterSession(const ChampsEthernetIP &c);
MessageEthernetIP Nop(const ChampsEthernetIP &c);
MessageEthernetIP LectureTag(const ChampsEthernetIP &c);
MessageEthernetIP EcritureTag(const ChampsEthernetIP &c);
MessageEthernetIP LectureSLC(const ChampsEthernetIP &c);
