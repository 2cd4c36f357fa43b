#include "OriginPolicy.h"

#include "ApiOptions.h"

namespace orvik {

namespace {

constexpr quint16 httpPort = 80;

}  // namespace

OriginPolicy::OriginPolicy(const ApiOptions& options)
    : address_(options.address.value_or(QHostAddress())), port_(options.port) {
    if (address_.isLoopback() || address_ == QHostAddress::Any ||
        address_ == QHostAddress::AnyIPv4 || address_ == QHostAddress::AnyIPv6) {
        names_ << "localhost";
    }
    for (const QString& name : options.hostNames) names_ << name.toLower();
}

std::string OriginPolicy::refusal(QByteArrayView host, std::optional<QByteArrayView> origin) const {
    if (!isOwn(host)) {
        return "this API does not answer to the host in the request (see --api-host)";
    }
    if (origin) {
        const QByteArrayView scheme = "http://";
        if (!origin->startsWith(scheme) || !isOwn(origin->sliced(scheme.size()))) {
            return "requests from another origin are refused";
        }
    }
    return {};
}

// host:port as in a Host header or an origin; the port may be left out only
// when it is 80.
bool OriginPolicy::isOwn(QByteArrayView authority) const {
    const QString text = QString::fromLatin1(authority);
    const qsizetype bracket = text.lastIndexOf(']');
    const qsizetype colon = text.lastIndexOf(':');
    const bool hasPort = colon > bracket;
    QString host = hasPort ? text.left(colon) : text;
    quint16 port = httpPort;
    if (hasPort) {
        bool ok = false;
        const uint given = text.mid(colon + 1).toUInt(&ok);
        if (!ok || given > 65535) return false;
        port = static_cast<quint16>(given);
    }
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    return port == port_ && isOwnHost(host);
}

bool OriginPolicy::isOwnHost(const QString& host) const {
    QHostAddress literal;
    if (literal.setAddress(host)) {
        // A name can be rebound to any address; an address typed by the user
        // cannot be another site. With an API on every address, any of them.
        return literal.isEqual(address_, QHostAddress::TolerantConversion) ||
               address_ == QHostAddress::Any || address_ == QHostAddress::AnyIPv4 ||
               address_ == QHostAddress::AnyIPv6;
    }
    return names_.contains(host.toLower());
}

}  // namespace orvik
