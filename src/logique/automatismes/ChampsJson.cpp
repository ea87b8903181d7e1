/*
 * Reads an optional JSON field as a bounded integer or a boolean by building a one-off setting
 * definition for ValideReglage; a refused value gives nullopt, an absent one the default.
 */
#include "ChampsJson.h"

#include "ReglagesFenetres.h"

std::optional<int> EntierJson(const QJsonValue &v, int min, int max, int defaut,
                              QString &pourquoi) {
  // An explicit null is not undefined, so it still goes through validation.
  if (v.isUndefined())
    return defaut;
  const DefReglage def{"", TypeReglage::Entier, min, max, {}, defaut, {}};
  const std::optional<QVariant> r = ValideReglage(def, v.toVariant(), false, &pourquoi);
  if (!r)
    return std::nullopt;
  return r->toInt();
}

std::optional<bool> BooleenJson(const QJsonValue &v, bool defaut, QString &pourquoi) {
  if (v.isUndefined())
    return defaut;
  const DefReglage def{"", TypeReglage::Booleen, 0, 1, {}, defaut, {}};
  const std::optional<QVariant> r = ValideReglage(def, v.toVariant(), false, &pourquoi);
  if (!r)
    return std::nullopt;
  return r->toBool();
}
