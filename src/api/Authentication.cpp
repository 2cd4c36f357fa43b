#include "Authentication.h"

#include <QCryptographicHash>

namespace orvik {

namespace {

// Both sides are hashed first, so neither the length nor any prefix of the
// token shows in the time a comparison takes.
bool sameToken(const QByteArray& given, const QString& token) {
    const QByteArray a = QCryptographicHash::hash(given, QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

bool authorized(const QString& token, const QByteArray& authorization, const QString& queryToken) {
    if (token.isEmpty()) return true;
    // The scheme's name is case-insensitive.
    static const QByteArray bearer = "bearer ";
    if (authorization.left(bearer.size()).toLower() == bearer) {
        return sameToken(authorization.mid(bearer.size()).trimmed(), token);
    }
    return !queryToken.isEmpty() && sameToken(queryToken.toUtf8(), token);
}

}  // namespace orvik
