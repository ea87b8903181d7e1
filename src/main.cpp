#include "Principa.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  DemarreApplication();
  return app.exec();
}
