#pragma once

#include <QTcpSocket>
#include <functional>
#include <optional>

#include "RequestHead.h"

namespace orvik {

// An API connection whose bytes are checked before the HTTP server parses
// them (Qt's server has no limits of its own): the request line, head and
// body sizes, the framing headers, Expect, and what the gate refuses. A
// refused request gets its error and the connection ends; the HTTP server
// never sees it. Its slot is connected first, so it runs before the server's.
class GuardedSocket : public QTcpSocket {
    Q_OBJECT

public:
    using Gate = std::function<std::optional<Refusal>(const RequestHead&)>;

    explicit GuardedSocket(Gate gate, QObject* parent = nullptr);

protected:
    // Drops the CORS headers Qt's WebSocket handshake adds: the API grants no
    // other origin anything. Qt switches an upgrade to WebSocket even after the
    // route answered it with an error; that switch is dropped and the
    // connection ends after the error.
    qint64 writeData(const char* data, qint64 size) override;

private:
    enum class State { head, body, handedOver, refused };

    void inspect();
    qsizetype takeHead(const QByteArray& fresh, qsizetype at);
    std::optional<Refusal> unfinishedHeadProblem() const;
    std::optional<Refusal> check(const QByteArray& headBytes);
    void refuse(const Refusal& refusal);
    void drain();

    Gate gate_;
    State state_ = State::head;
    QByteArray head_;
    qint64 bodyLeft_ = 0;
    enum class Upgrade { none, asked, refused, closing };
    Upgrade upgrade_ = Upgrade::none;
    bool continueWanted_ = false;
    qint64 drained_ = 0;
};

}  // namespace orvik
