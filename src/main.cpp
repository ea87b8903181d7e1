#include "Journal.h"
#include "Principa.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  // Qt a déjà retiré ses propres options : reste une session à ouvrir.
  DemarreApplication(app.arguments().mid(1));
  const int code = app.exec();
  // Les journaux fermés avec leurs fenêtres finissent d'écrire, sans attendre
  // plus de deux secondes.
  TJournal::AttendFin(2000);
  return code;
}
