#include "Principa.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  // Qt a déjà retiré ses propres options : reste une session à ouvrir.
  DemarreApplication(app.arguments().mid(1));
  return app.exec();
}
