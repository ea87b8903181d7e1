#pragma once
// Un dialogue non modal qui suit un état de la logique au pas de sa
// minuterie, seulement tant qu'il est montré : fermé, il ne coûte rien au tic.
#include <QDialog>
#include <QTimer>

class TDialogueSuivi : public QDialog {
  Q_OBJECT
public:
  // Relit l'état suivi ; aussi appelé à chaque ouverture.
  virtual void Actualise() = 0;

protected:
  TDialogueSuivi(QWidget *parent, int periodeMs) : QDialog(parent) {
    minuterie = new QTimer(this);
    minuterie->setInterval(periodeMs);
    connect(minuterie, &QTimer::timeout, this, &TDialogueSuivi::Actualise);
  }
  void showEvent(QShowEvent *e) override {
    Actualise();
    minuterie->start();
    QDialog::showEvent(e);
  }
  void hideEvent(QHideEvent *e) override {
    minuterie->stop();
    QDialog::hideEvent(e);
  }

private:
  QTimer *minuterie = nullptr;
};
