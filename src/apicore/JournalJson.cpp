/*
 * Renders one JournalEvent as a one-line JSON object. The seq, t_us, kind and direction fields
 * always come first. Other fields are added only for the kinds they concern, guided by
 * hasConnection() and hasWord(). Each field is appended with a leading comma by appendField(),
 * which relies on seq having already opened the object.
 */
#include "JournalJson.h"

#include <array>
#include <utility>

#include "FaultRule.h"
#include "JsonText.h"
#include "hosts/TrafficObserver.h"
#include "protocol/Splitters.h"

namespace orvik {

namespace {

// The order here sets the order of the names in the "faults" array.
constexpr std::array<std::pair<OutgoingChange, const char*>, 5> changeFaults = {{
    {OutgoingChange::dropped, "drop-ack"},
    {OutgoingChange::garbled, "garble-ack"},
    {OutgoingChange::split, "split-ack"},
    {OutgoingChange::delayed, "delay-ack"},
    {OutgoingChange::status1, "status-1"},
}};

void appendField(std::string& out, const char* name) {
    out += ",\"";
    out += name;
    out += "\":";
}

void appendText(std::string& out, const char* name, std::string_view bytes) {
    appendField(out, name);
    appendJsonString(out, bytes);
}

void appendNumber(std::string& out, const char* name, std::int64_t value) {
    appendField(out, name);
    out += std::to_string(value);
}

// The faults that changed an outgoing line, and whether it left at all.
void appendChanges(std::string& out, std::uint8_t changes) {
    // Unchanged lines get neither "sent" nor "faults".
    if (changes == 0) return;
    // A dropped line gets "sent": false, and drop-ack is also listed among its faults.
    if (changes & OutgoingChange::dropped) out += ",\"sent\":false";
    appendField(out, "faults");
    // The separator starts as '[' so the first name opens the array. For example, garbled|delayed
    // gives ,"faults":["garble-ack","delay-ack"].
    char separator = '[';
    for (const auto& [change, name] : changeFaults) {
        if (!(changes & change)) continue;
        out += separator;
        appendJsonString(out, name);
        separator = ',';
    }
    out += ']';
}

}  // namespace

std::string journalEventJson(const JournalEvent& event) {
    using Kind = JournalEvent::Kind;
    std::string out = "{\"seq\":" + std::to_string(event.seq);
    appendNumber(out, "t_us", event.tUs);
    appendText(out, "kind", kindName(event.kind));
    appendText(out, "direction", event.direction == JournalEvent::Direction::in ? "in" : "out");
    if (event.hasConnection()) appendNumber(out, "connection", event.connection);
    if (event.kind == Kind::datagram) appendNumber(out, "port", event.port);
    if (event.kind == Kind::fault) {
        appendNumber(out, "fault_id", event.faultId);
        // faultKind must hold a valid FaultRule::Kind, since it indexes the fault names.
        appendText(out, "fault", faultKindName(static_cast<FaultRule::Kind>(event.faultKind)));
    }
    if (event.kind == Kind::diagnostic) {
        appendText(out, "code", diagnosticCode(static_cast<Diagnostic>(event.faultKind)));
    }
    if (!event.peer.empty()) appendText(out, "peer", event.peer);
    if (event.hasWord()) appendText(out, "word", commandWord(event.text));
    // Open and up events carry no text, so they have no "text" field.
    if (event.kind != Kind::open && event.kind != Kind::up) appendText(out, "text", event.text);
    // Datagrams always get base64. Other kinds get it only when their text is not valid UTF-8, so
    // the raw bytes can be recovered.
    if (event.kind == Kind::datagram || !isUtf8(event.text)) {
        appendText(out, "base64", base64(event.text));
    }
    appendChanges(out, event.changes);
    // Marks text that was trimmed to fit the journal's byte bound.
    if (event.cut) out += ",\"cut\":true";
    out += '}';
    return out;
}

}  // namespace orvik
