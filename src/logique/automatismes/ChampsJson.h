#pragma once
// Champs d'une règle ou d'une étape lus d'un fichier : absents, ils prennent
// leur valeur par défaut ; présents, ils passent par les bornes des réglages.
#include <QJsonValue>
#include <QString>
#include <optional>

std::optional<int> EntierJson(const QJsonValue &v, int min, int max, int defaut, QString &pourquoi);
std::optional<bool> BooleenJson(const QJsonValue &v, bool defaut, QString &pourquoi);
