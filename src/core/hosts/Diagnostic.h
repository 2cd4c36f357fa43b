#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvik {

// A protocol mistake of a controller that the device tolerates, or punishes
// only later; noticed for whoever observes the traffic, changing nothing.
enum class Diagnostic : std::uint8_t {
    lfOnly,             // a line feed without a carriage return inside a line
    noCr,               // a line completed by the quiet time or the close, not by CR
    failedLine,         // a line answered with status 1
    unknownWord,        // a command word the device does not know
    longLine,           // a line cut at the framer's limit
    notReading,         // reading paused: the acknowledgements are not taken
    waitingConnection,  // a connection beyond the limit kept waiting
    idleClosed,         // closed by the idle timeout
    discoveryPort,      // a discovery request whose reply cannot reach its sender
};

inline constexpr std::array<std::string_view, 9> diagnosticCodes = {
    "lf-only",       "no-cr",       "failed-line",        "unknown-word",
    "long-line",     "not-reading", "waiting-connection", "idle-closed",
    "discovery-port"};

constexpr std::string_view diagnosticCode(Diagnostic diagnostic) {
    return diagnosticCodes[static_cast<std::size_t>(diagnostic)];
}

}  // namespace orvik
