#pragma once

#include <QByteArrayView>
#include <QHostAddress>
#include <QStringList>
#include <optional>
#include <string>

namespace orvik {

struct ApiOptions;

// Which Host and Origin a request may carry: the API's own address (or
// localhost for a loopback API, or a name given with --api-host) with its
// port. This keeps web pages of other origins out, by request forgery or by
// rebinding a name of theirs to the API's address.
class OriginPolicy {
public:
    explicit OriginPolicy(const ApiOptions& options);

    // The port actually listened on (--api may ask for any free one).
    void setPort(quint16 port) { port_ = port; }

    // Empty when a request with this Host and Origin (nothing: none given)
    // may be served, otherwise why not.
    std::string refusal(QByteArrayView host, std::optional<QByteArrayView> origin) const;

private:
    bool isOwn(QByteArrayView authority) const;
    bool isOwnHost(const QString& host) const;

    QHostAddress address_;
    quint16 port_;
    QStringList names_;
};

}  // namespace orvik
