/*
 * Formats the device's socket error numbers for the status log, pairing each known code with a
 * fixed text.
 */
#include "SocketErrorText.h"

namespace orvik {

namespace {

const char* textOf(std::int32_t code) {
    switch (code) {
        case SocketError::NoWinsock: return "No Winsock";
        case SocketError::LostConnection: return "Lost Connection";
        case SocketError::WrongIp: return "Wrong IP";
        case SocketError::AddressInUse: return "address in use";
        case SocketError::NotConnected: return "invalid state, not connected";
        case SocketError::InvalidPort: return "Invalid Port";
        case SocketError::OutOfMemory: return "out of memory";
        // Codes outside the named set get a general pointer to the system's socket error codes.
        default: return "see the list of socket error codes in your system's network documentation";
    }
}

}  // namespace

// For example, 105 gives "105: address in use".
std::string err2str(std::int32_t code) { return std::to_string(code) + ": " + textOf(code); }

}  // namespace orvik
