#pragma once

#include <QHttpServerRequest>
#include <QJsonObject>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace orvik {

// Reading request bodies and query values; every failure is a 400 HttpError.

// The body as a JSON object; an empty body is an empty object where mayBeEmpty.
QJsonObject bodyObject(const QHttpServerRequest& request, bool mayBeEmpty);
// Refuses any field not in known.
void onlyFields(const QJsonObject& object, std::initializer_list<const char*> known);
// A whole JSON number low..high.
std::int64_t wholeNumber(const QJsonValue& value, const char* name, std::int64_t low,
                         std::int64_t high);
std::optional<int> optionalInt(const QJsonObject& o, const char* name, int low, int high);
double decimal(const QJsonObject& o, const char* name, double fallback);
// A query value 0..high.
std::uint64_t queryNumber(const QString& value, const char* name, std::uint64_t high);

}  // namespace orvik
