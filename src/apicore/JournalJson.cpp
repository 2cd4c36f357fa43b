#include "JournalJson.h"

#include "JsonText.h"
#include "protocol/Splitters.h"

namespace orvik {

namespace {

void appendField(std::string& out, const char* name) {
    out += ",\"";
    out += name;
    out += "\":";
}

void appendText(std::string& out, const char* name, std::string_view bytes) {
    appendField(out, name);
    appendJsonString(out, bytes);
}

}  // namespace

std::string journalEventJson(const JournalEvent& event) {
    using Kind = JournalEvent::Kind;
    std::string out = "{\"seq\":" + std::to_string(event.seq);
    appendField(out, "t_us");
    out += std::to_string(event.tUs);
    appendText(out, "kind", kindName(event.kind));
    appendText(out, "direction", event.direction == JournalEvent::Direction::in ? "in" : "out");
    if (event.hasConnection()) {
        appendField(out, "connection");
        out += std::to_string(event.connection);
    }
    if (event.kind == Kind::datagram) {
        appendField(out, "port");
        out += std::to_string(event.port);
    }
    if (!event.peer.empty()) appendText(out, "peer", event.peer);
    if (event.hasWord()) appendText(out, "word", commandWord(event.text));
    if (event.kind != Kind::open) appendText(out, "text", event.text);
    if (event.kind == Kind::datagram || !isUtf8(event.text)) {
        appendText(out, "base64", base64(event.text));
    }
    out += '}';
    return out;
}

}  // namespace orvik
