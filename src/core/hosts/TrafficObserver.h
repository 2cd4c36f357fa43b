#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "Diagnostic.h"

namespace orvik {

// What a fault did to an outgoing acknowledgement or reply (bits).
enum OutgoingChange : std::uint8_t {
    dropped = 1,   // not sent at all; the text is what would have gone
    garbled = 2,   // the text is what was sent
    split = 4,     // sent in two writes
    delayed = 8,   // held back by a delay
    status1 = 16,  // answered with status 1 although the line was handled
};

// Follows everything that crosses a device's endpoints, as it happens. The
// views are valid only during the call. Connection numbers are the sockets'
// numbers ("Socket N"); lines typed into the Test field come from connection -1.
class TrafficObserver {
public:
    static constexpr int testConnection = -1;
    static constexpr int deviceWide = INT32_MIN;

    virtual ~TrafficObserver() = default;

    // What a connection read is served between these two calls, within
    // microseconds: its events may share one timestamp.
    virtual void burstStarted() = 0;
    virtual void burstEnded() = 0;

    virtual void connectionOpened(int connection, const std::string& peer) = 0;
    // reason: "peer closed", "closed", "reset", "idle", or an error text.
    virtual void connectionClosed(int connection, const std::string& reason) = 0;
    // One command line after framing, before it is dispatched.
    virtual void lineReceived(int connection, std::string_view line) = 0;
    // The acknowledgement of one line as it was handed to the socket (or, when
    // dropped, at the time it would have been); changes: OutgoingChange bits.
    virtual void acknowledgementSent(int connection, std::string_view ack,
                                     std::uint8_t changes) = 0;
    // Any other line the device writes to a connection (the free-meter reply),
    // when it is handed to the socket.
    virtual void replySent(int connection, std::string_view reply, std::uint8_t changes) = 0;
    // localPort is 10002 or 10004; peer is "address:port".
    virtual void datagramReceived(int localPort, const std::string& peer, std::string_view payload) = 0;
    virtual void datagramSent(int localPort, const std::string& peer, std::string_view payload) = 0;
    // A mistake of a controller, each time it happens; connection is
    // deviceWide for what belongs to no connection (peer: the sender).
    virtual void diagnosed(int connection, std::string_view peer, Diagnostic diagnostic,
                           std::string_view detail) {
        (void)connection, (void)peer, (void)diagnostic, (void)detail;
    }
};

}  // namespace orvik
