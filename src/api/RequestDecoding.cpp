/*
 * Helpers that turn JSON bodies and query values into checked values. Each failure calls
 * badRequest with a message naming the field and, for numbers, its allowed range.
 */
#include "RequestDecoding.h"

#include <QJsonDocument>
#include <algorithm>
#include <cmath>

#include "HttpSupport.h"

namespace orvik {

QJsonObject bodyObject(const QHttpServerRequest& request, bool mayBeEmpty) {
    const QByteArray body = request.body();
    // A body of only whitespace counts as empty. Without mayBeEmpty it goes on to the parser and
    // is refused as malformed JSON.
    if (body.trimmed().isEmpty() && mayBeEmpty) return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        badRequest("malformed JSON at offset " + std::to_string(error.offset) + ": " +
                   text(error.errorString()));
    }
    if (!document.isObject()) badRequest("expected a JSON object");
    return document.object();
}

void onlyFields(const QJsonObject& object, std::initializer_list<const char*> known) {
    for (const QString& key : object.keys()) {
        // Keys are compared with exact case, so "Level" is not "level".
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
            badRequest("unknown field \"" + quoted(key) + "\"");
        }
    }
}

std::int64_t wholeNumber(const QJsonValue& value, const char* name, std::int64_t low,
                         std::int64_t high) {
    // A non-number reads as NaN and also fails isDouble. The floor test refuses 1.5 but takes 3.0.
    const double d = value.toDouble(std::nan(""));
    if (!value.isDouble() || d != std::floor(d) || d < static_cast<double>(low) ||
        d > static_cast<double>(high)) {
        badRequest(std::string(name) + " must be a whole number " + std::to_string(low) + ".." +
                   std::to_string(high));
    }
    return static_cast<std::int64_t>(d);
}

std::optional<int> optionalInt(const QJsonObject& o, const char* name, int low, int high) {
    // An absent field gives nullopt, but an explicit null is not a double and is refused.
    if (!o.contains(name)) return std::nullopt;
    return static_cast<int>(wholeNumber(o.value(name), name, low, high));
}

double decimal(const QJsonObject& o, const char* name, double fallback) {
    if (!o.contains(name)) return fallback;
    const QJsonValue value = o.value(name);
    if (!value.isDouble()) badRequest(std::string(name) + " must be a number");
    return value.toDouble();
}

std::uint64_t queryNumber(const QString& value, const char* name, std::uint64_t high) {
    bool ok = false;
    const qulonglong n = value.toULongLong(&ok);
    // A value that is not a plain unsigned number, or an empty one, leaves ok false and gets the
    // same 400.
    if (!ok || n > high)
        badRequest(std::string(name) + " must be a whole number 0.." + std::to_string(high));
    return n;
}

}  // namespace orvik
