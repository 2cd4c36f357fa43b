/*
 * Maps a Qt socket error to the device's error number. Groups of Qt errors with the same meaning
 * share one number.
 */
#include "SocketErrorCode.h"

#include "protocol/SocketErrorText.h"

namespace orvik {

std::int32_t socketErrorCode(QAbstractSocket::SocketError error) {
    using E = QAbstractSocket::SocketError;
    switch (error) {
        case E::RemoteHostClosedError:
        case E::NetworkError:
        case E::ConnectionRefusedError: return SocketError::LostConnection;
        case E::HostNotFoundError:
        case E::SocketAddressNotAvailableError: return SocketError::WrongIp;
        case E::AddressInUseError: return SocketError::AddressInUse;
        case E::UnfinishedSocketOperationError:
        case E::OperationError: return SocketError::NotConnected;
        case E::SocketAccessError: return SocketError::InvalidPort;
        case E::SocketResourceError: return SocketError::OutOfMemory;
        // Other errors keep their Qt value, offset by 200; for example, a Qt value of 5 becomes
        // 205.
        default: return 200 + static_cast<std::int32_t>(error);
    }
}

}  // namespace orvik
