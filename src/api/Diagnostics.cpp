/*
 * Watches one device's journal events as they are recorded and keeps, per connection, a count of
 * each controller mistake it recognises plus the sequence number and text of its first occurrence.
 * eventRecorded sorts each event into mistakes and hands every hit to note, which alone grows and
 * bounds the map. write turns the map into the diagnostics JSON, finding each mistake's meaning by
 * name in the mistakes table.
 */
#include "Diagnostics.h"

#include <string_view>

#include "Device.h"
#include "JournalEvent.h"
#include "JournalFilter.h"
#include "JsonWriter.h"
#include "protocol/CommandTable.h"
#include "protocol/LineFramer.h"
#include "protocol/Splitters.h"

namespace orvik {

namespace {

using Kind = JournalEvent::Kind;

constexpr std::size_t keptTextBytes = 200;
// Findings of this many connections at most; the lowest numbers go first.
constexpr std::size_t keptConnections = 1000;
constexpr std::uint16_t discoveryReplyPort = 10004;

struct Mistake {
    const char* name;
    const char* meaning;
};

constexpr Mistake lineFeedOnly = {
    "line-feed-only", "a line holds a line feed: lines ended by LF alone run together until a CR"};
constexpr Mistake failedLine = {"failed-line", "a line was acknowledged with status 1"};
constexpr Mistake unknownWord = {"unknown-word", "a line's command word is not a command"};
constexpr Mistake overLongLine = {
    "over-long-line", "a line reached the framing limit without a carriage return and was cut"};
constexpr Mistake idleClosed = {"idle-timeout", "the device closed the quiet connection"};
constexpr Mistake discoveryPort = {
    "discovery-reply-elsewhere",
    "a discovery request came from a port other than 10004, where the reply goes"};

constexpr Mistake mistakes[] = {lineFeedOnly, failedLine, unknownWord,
                                overLongLine, idleClosed, discoveryPort};

std::uint16_t peerPort(std::string_view peer) {
    const std::size_t colon = peer.rfind(':');
    if (colon == std::string_view::npos) return 0;
    unsigned port = 0;
    for (char c : peer.substr(colon + 1)) {
        if (c < '0' || c > '9' || port > 65535) return 0;
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    return port > 65535 ? 0 : static_cast<std::uint16_t>(port);
}

void note(Diagnostics::Findings& findings, std::int32_t connection, const Mistake& mistake,
          const JournalEvent& event) {
    // At the limit a new connection evicts the lowest-numbered one, which is connection 0
    // (datagrams) whenever it has findings; a connection already present never causes an eviction.
    if (!findings.contains(connection) && findings.size() >= keptConnections) {
        findings.erase(findings.begin());
    }
    Diagnostics::Finding& finding = findings[connection][mistake.name];
    // The post-increment tests the old count, so seq and text are recorded only on the first
    // occurrence of each mistake per connection.
    if (finding.count++ == 0) {
        finding.firstSeq = event.seq;
        finding.firstText = std::string(event.text.substr(0, keptTextBytes));
    }
}

void noteLine(Diagnostics::Findings& findings, const JournalEvent& event) {
    const std::string_view line = event.text;
    // The checks are independent, so one line can count under several mistakes at once.
    if (line.find('\n') != std::string_view::npos)
        note(findings, event.connection, lineFeedOnly, event);
    if (line.size() >= LineFramer::maxTail) note(findings, event.connection, overLongLine, event);
    const std::string_view word = commandWord(line);
    // An empty command word is never counted as unknown.
    if (!word.empty() && findCommand(word) == Command::None) {
        note(findings, event.connection, unknownWord, event);
    }
}

const char* meaningOf(const std::string& name) {
    for (const Mistake& mistake : mistakes) {
        if (name == mistake.name) return mistake.meaning;
    }
    return "";
}

}  // namespace

void Diagnostics::eventRecorded(const JournalEvent& event) {
    // The Test button's lines are the emulator's own, not a controller's.
    if (event.hasConnection() && event.connection < 0) return;
    Findings& findings = findings_;
    if (event.kind == Kind::line) noteLine(findings, event);
    if (event.kind == Kind::ack && acknowledgementStatus(event.text) == 1) {
        note(findings, event.connection, failedLine, event);
    }
    if (event.kind == Kind::close && event.text == "idle") {
        note(findings, event.connection, idleClosed, event);
    }
    // Only incoming datagrams to the device's discovery port are checked; they have no connection,
    // so their findings go under 0.
    if (event.kind == Kind::datagram && event.direction == JournalEvent::Direction::in &&
        event.port == Device::discoveryPort && peerPort(event.peer) != discoveryReplyPort) {
        note(findings, 0, discoveryPort, event);
    }
}

void Diagnostics::write(JsonWriter& json) const {
    json.beginObject().key("diagnostics").beginArray();
    for (const auto& [connection, byName] : findings_) {
        for (const auto& [name, finding] : byName) {
            json.beginObject().key("name").text(name).key("meaning").text(meaningOf(name));
            json.key("connection");
            // Connection 0 is written as null to mark datagram findings.
            if (connection == 0) {
                json.null();
            } else {
                json.number(connection);
            }
            json.key("count").number(static_cast<std::int64_t>(finding.count));
            json.key("first_seq").number(static_cast<std::int64_t>(finding.firstSeq));
            json.key("first_text").text(finding.firstText);
            json.endObject();
        }
    }
    json.endArray().endObject();
}

}  // namespace orvik
