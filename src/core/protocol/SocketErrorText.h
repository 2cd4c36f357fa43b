#pragma once

#include <cstdint>
#include <string>

namespace orvik {

// Socket error numbers of the device's socket layer, as shown in the status log.
namespace SocketError {
constexpr std::int32_t NoWinsock = 100;
constexpr std::int32_t LostConnection = 102;
constexpr std::int32_t WrongIp = 103;
constexpr std::int32_t AddressInUse = 105;
constexpr std::int32_t NotConnected = 106;
constexpr std::int32_t InvalidPort = 107;
constexpr std::int32_t OutOfMemory = 108;
}  // namespace SocketError

// The code in decimal, ": ", and its text.
std::string err2str(std::int32_t code);

}  // namespace orvik
