/*
 * Declares a dialog in which one shared set of widgets feeds five buttons, one for each kind of
 * EtherNet/IP message. LitChamps hands the entries over as a plain ChampsEthernetIP value, a built
 * message comes back to the widgets through Affiche as a MessageEthernetIP, and Resultat gives the
 * final frame as a ResultatTrame. The frame is kept in two fields, header and data, whose order
 * matters when they are joined.
 */
#pragma once
// Dialogue de composition des messages EtherNet/IP pour ControlLogix.
#include "Composants.h"
#include "ResultatTrame.h"
#include "UEthernetIPCalcul.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

class TFenEthernetIP : public QDialog {
  Q_OBJECT
public:
  explicit TFenEthernetIP(QWidget *parent = nullptr);
  ~TFenEthernetIP() override;

  // The widget pointers start null, so none may be followed before it has been given a widget.
  QScrollArea *Defilement = nullptr;
  // Paramètres communs
  QLineEdit *eSession = nullptr;
  // A QLabel here cannot be typed into, whereas a QLineEdit can; swapping the type changes what
  // the operator may alter.
  QLabel *eStatus = nullptr;
  QLineEdit *eContexte = nullptr;
  QLineEdit *eOptions = nullptr;
  // Trame d'ouverture de session
  QLineEdit *eSessionP = nullptr;
  QLineEdit *eSessionO = nullptr;
  QPushButton *BitBtn3 = nullptr;
  // Trame NOP
  QPushButton *BitBtn5 = nullptr;
  // Trame sendRRdata
  QPushButton *BitBtn6 = nullptr;
  QPushButton *BitBtn1 = nullptr;
  QPushButton *BitBtn2 = nullptr;
  QLineEdit *eInterface = nullptr;
  QLineEdit *eTimeOut = nullptr;
  QLabel *eCPFcount = nullptr;
  QLineEdit *eCPFait = nullptr;
  QLabel *eCPFail = nullptr;
  QLineEdit *eCPFaid = nullptr;
  QLabel *eCPFdit = nullptr;
  QLabel *eCPFdil = nullptr;
  QLabel *eCPFdid = nullptr;
  QLabel *eCMCode = nullptr;
  QLabel *eCMPathSize = nullptr;
  QLabel *eCMPath1 = nullptr;
  QLabel *eCMTicks = nullptr;
  QLabel *eCMTimeOut = nullptr;
  QLabel *eMRSize = nullptr;
  QLabel *eMRMessage = nullptr;
  QLabel *eMRPad = nullptr;
  QLabel *eRouteSize = nullptr;
  QLabel *eRoutePort = nullptr;
  QLineEdit *eRouteSlot = nullptr;
  QLabel *eCIPCode = nullptr;
  QLabel *eCIPLength = nullptr;
  QLineEdit *eCIPType = nullptr;
  QLabel *eCIPSize = nullptr;
  QLineEdit *eCIPTag = nullptr;
  QLabel *eCIPPad = nullptr;
  QLineEdit *eIndice = nullptr;
  QLabel *eCIPIOI = nullptr;
  QLineEdit *eCIPNombre = nullptr;
  QLabel *eCIPCode2 = nullptr;
  QLineEdit *ewritetype = nullptr;
  QLineEdit *eWriteSize = nullptr;
  QLineEdit *eWriteData = nullptr;
  QLabel *eCMCode2 = nullptr;
  QLabel *eCMPath2 = nullptr;
  QLabel *eRequestor = nullptr;
  QLabel *eSLCCode = nullptr;
  QLabel *esLCstatus = nullptr;
  QLineEdit *eSLCtns = nullptr;
  QLineEdit *eSLCCommande = nullptr;
  // Trame finale
  QLineEdit *eTrameEntete = nullptr;
  QLineEdit *eTrameData = nullptr;
  QPushButton *BitBtn4 = nullptr;

  void BitBtn3Click(); // Register Session
  void BitBtn5Click(); // NOP
  void BitBtn6Click(); // SendRRData, Read Tag
  void BitBtn1Click(); // SendRRData, Write Tag
  void BitBtn2Click(); // SendRRData, Execute PCCC

  // Const and returned by value: the caller gets a snapshot that later typing does not change.
  ChampsEthernetIP LitChamps() const;
  // eTrameEntete puis eTrameData.
  ResultatTrame Resultat() const;

private:
  // Takes the message by const reference, so displaying it cannot modify it.
  void Affiche(const MessageEthernetIP &m);
};

extern TFenEthernetIP *FenEthernetIP;
