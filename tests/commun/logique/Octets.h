#pragma once
#include <QByteArray>
#include <QString>

// "01 02 FF" -> octets ; pour écrire les tables de cas lisiblement.
inline QByteArray Hex(const char *texte) {
  return QByteArray::fromHex(QByteArray(texte).replace(' ', ""));
}
