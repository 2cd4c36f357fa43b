#include "GuardedServer.h"

namespace orvik {

void GuardedServer::incomingConnection(qintptr descriptor) {
    auto* socket = new GuardedSocket(gate_, this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    addPendingConnection(socket);
}

}  // namespace orvik
