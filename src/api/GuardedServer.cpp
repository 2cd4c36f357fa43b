#include "GuardedServer.h"

namespace orvik {

void GuardedServer::incomingConnection(qintptr descriptor) {
    auto* socket = new GuardedSocket(gate_, this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Qt writes an answer's head and body apart; without this the body of a
    // large answer waits for the client's delayed acknowledgement (about 40 ms).
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    addPendingConnection(socket);
}

}  // namespace orvik
