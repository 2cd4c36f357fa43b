#pragma once

#include <QTcpServer>

#include "GuardedSocket.h"

namespace orvik {

// The API's listening socket: every connection it accepts is a GuardedSocket.
class GuardedServer : public QTcpServer {
    Q_OBJECT

public:
    explicit GuardedServer(GuardedSocket::Gate gate, QObject* parent = nullptr)
        : QTcpServer(parent), gate_(std::move(gate)) {}

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    GuardedSocket::Gate gate_;
};

}  // namespace orvik
