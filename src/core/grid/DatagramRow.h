#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvik {

// A large datagram fills the received-lines log with little that a reader can
// use, so its row keeps only the first bytes and says how long it was.
constexpr std::size_t datagramRowPrefix = 256;

// The payload as it came, or its first datagramRowPrefix bytes (fewer, so as
// not to split a UTF-8 character) followed by " [shortened from N bytes]".
std::string datagramRow(std::string_view payload);

}  // namespace orvik
