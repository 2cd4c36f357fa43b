#pragma once

#include <string>
#include <string_view>

namespace orvik {

// Follows everything that crosses a device's endpoints, as it happens. The
// views are valid only during the call. Connection numbers are the sockets'
// numbers ("Socket N"); lines typed into the Test field come from connection -1.
class TrafficObserver {
public:
    static constexpr int testConnection = -1;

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
    // The acknowledgement of one line as it was handed to the socket (after any fault).
    virtual void acknowledgementSent(int connection, std::string_view ack) = 0;
    // Any other line the device writes to a connection (the free-meter reply).
    virtual void replySent(int connection, std::string_view reply) = 0;
    // localPort is 10002 or 10004; peer is "address:port".
    virtual void datagramReceived(int localPort, const std::string& peer, std::string_view payload) = 0;
    virtual void datagramSent(int localPort, const std::string& peer, std::string_view payload) = 0;
};

}  // namespace orvik
