#pragma once

#include <QByteArray>
#include <QString>

namespace orvik {

// Whether a request may pass --api-token: always without a token, otherwise
// with "Bearer <token>" in authorization or, where allowed, the token in the query.
bool authorized(const QString& token, const QByteArray& authorization, const QString& queryToken);

}  // namespace orvik
