#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvik {

// One thing that crossed a device's endpoints. Kept as raw bytes; formatted
// only when somebody reads it.
struct JournalEvent {
    enum class Kind : std::uint8_t { line, ack, reply, open, close, datagram };
    enum class Direction : std::uint8_t { in, out };

    std::uint64_t seq = 0;
    std::int64_t tUs = 0;
    Kind kind = Kind::line;
    Direction direction = Direction::in;
    std::int32_t connection = 0;  // lines, acks, replies, open and close
    std::uint16_t port = 0;       // datagrams: the device's local port
    std::string text;             // line, ack, reply, datagram payload, close reason
    std::string peer;             // open and datagrams

    bool hasWord() const { return kind == Kind::line || kind == Kind::ack || kind == Kind::reply; }
    bool hasConnection() const { return kind != Kind::datagram; }
};

const char* kindName(JournalEvent::Kind kind);
bool kindFromName(std::string_view name, JournalEvent::Kind& kind);

}  // namespace orvik
