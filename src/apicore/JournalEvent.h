#pragma once

#include <cstdint>
#include <string_view>

namespace orvik {

// One thing that crossed a device's endpoints, or happened to the device. Kept
// as raw bytes in the journal's ring; text and peer are views into it, valid
// until the journal records again. Formatted only when somebody reads it.
struct JournalEvent {
    enum class Kind : std::uint8_t { line, ack, reply, open, close, datagram, fault, down, up, diagnostic };
    enum class Direction : std::uint8_t { in, out };
    std::uint64_t seq = 0;
    std::int64_t tUs = 0;
    Kind kind = Kind::line;
    Direction direction = Direction::in;
    std::uint8_t changes = 0;     // ack and reply: OutgoingChange bits
    std::int32_t connection = 0;  // lines, acks, replies, open, close; the line's for a fault
    std::uint16_t port = 0;       // datagrams: the device's local port
    std::int32_t faultId = 0;     // fault: the fault's id
    std::uint8_t faultKind = 0;   // fault: FaultRule::Kind; diagnostic: Diagnostic
    bool cut = false;             // text longer than the journal holds; its start is kept
    std::string_view text;        // line, ack, reply, payload, close or down reason, fault subject,
                                  // diagnostic detail
    std::string_view peer;        // open, datagrams and diagnostics

    bool hasWord() const {
        return kind == Kind::line || kind == Kind::ack || kind == Kind::reply ||
               (kind == Kind::fault && connection != noConnection);
    }
    bool hasConnection() const {
        return kind != Kind::datagram && kind != Kind::down && kind != Kind::up &&
               ((kind != Kind::fault && kind != Kind::diagnostic) || connection != noConnection);
    }

    static constexpr std::int32_t noConnection = INT32_MIN;
};

const char* kindName(JournalEvent::Kind kind);
bool kindFromName(std::string_view name, JournalEvent::Kind& kind);

}  // namespace orvik
