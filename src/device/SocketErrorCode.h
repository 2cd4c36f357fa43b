#pragma once

#include <QAbstractSocket>
#include <cstdint>

namespace orvik {

// The device's socket error number for a Qt socket error: a peer that closes
// its end is 102, an address in use 105, and so on. Errors without a number of
// their own get 200 + Qt's value.
std::int32_t socketErrorCode(QAbstractSocket::SocketError error);

}  // namespace orvik
