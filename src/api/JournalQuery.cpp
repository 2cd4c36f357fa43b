/*
 * Turns the query items of a journal request into a JournalFilter and finds a device's journal for
 * the handlers. takeItem checks and stores each item, throwing any failure as a 400 HttpError. The
 * checks that span items, form needing a word and the peer lookup, run only after all items are
 * taken, so their order in the query does not matter.
 */
#include "JournalQuery.h"

#include <limits>

#include "Call.h"
#include "Device.h"
#include "DeviceSession.h"
#include "HttpSupport.h"
#include "Journal.h"
#include "RequestDecoding.h"

namespace orvik {

namespace {

constexpr std::size_t defaultJournalLimit = 1000;
constexpr std::size_t maxJournalLimit = 100000;

// The connections of a peer: those open now and those whose open event is still kept.
void findPeerConnections(JournalFilter& filter, const DeviceSession& session) {
    for (const ConnectionInfo& info : session.device().connections()) {
        // filter.peer is always set here, since journalFilter calls this only when a peer was
        // given.
        if (info.peer == *filter.peer) filter.peerConnections.push_back(info.number);
    }
    // Without a journal, only the connections open now are listed.
    if (!session.journal()) return;
    JournalFilter opened;
    opened.kind = JournalEvent::Kind::open;
    for (const auto& event : session.journal()->select(opened)) filter.follow(event);
}

void takeItem(JournalFilter& filter, const QString& key, const QString& value, bool limited) {
    if (key == "since") {
        // For keys that set a single field, a repeated key leaves the last value.
        filter.since = queryNumber(value, "since", std::numeric_limits<std::uint64_t>::max());
    } else if (key == "direction") {
        if (value != "in" && value != "out") badRequest("direction must be in or out");
        filter.direction =
            value == "in" ? JournalEvent::Direction::in : JournalEvent::Direction::out;
    } else if (key == "word") {
        if (value.isEmpty()) badRequest("word must not be empty");
        filter.word = value.toUtf8().toStdString();
    } else if (key == "form") {
        if (value != "any" && value != "exact") badRequest("form must be any or exact");
        filter.anyForm = value == "any";
    } else if (key == "connection") {
        bool ok = false;
        // toInt reports failure for anything that is not a whole number in int range, an empty
        // value included.
        filter.connection = value.toInt(&ok);
        if (!ok) badRequest("connection must be a whole number");
    } else if (key == "kind") {
        JournalEvent::Kind kind;
        if (!kindFromName(value.toStdString(), kind))
            badRequest("unknown kind \"" + text(value) + "\"");
        filter.kind = kind;
    } else if (key == "status") {
        filter.status = static_cast<int>(queryNumber(value, "status", 9));
    } else if (key == "text") {
        if (value.isEmpty()) badRequest("text must not be empty");
        filter.text = value.toUtf8().toStdString();
    } else if (key == "match") {
        std::string error;
        filter.pattern = compilePattern(value.toUtf8().toStdString(), error);
        // compilePattern leaves the pattern empty on failure and fills error with the reason,
        // which the 400 quotes.
        if (!filter.pattern) badRequest("match is not a usable pattern: " + error);
    } else if (key == "peer") {
        if (value.isEmpty()) badRequest("peer must not be empty");
        filter.peer = value.toStdString();
    } else if (key == "limit" && limited) {
        filter.limit = queryNumber(value, "limit", maxJournalLimit);
        if (filter.limit == 0) badRequest("limit must be 1.." + std::to_string(maxJournalLimit));
    } else {
        badRequest("unknown parameter \"" + text(key) + "\"");
    }
}

}  // namespace

JournalFilter journalFilter(const QueryItems& items, const DeviceSession& session, bool limited) {
    JournalFilter filter;
    // The default of 1000 is set before the items so that an explicit limit replaces it.
    if (limited) filter.limit = defaultJournalLimit;
    for (const auto& [key, value] : items) takeItem(filter, key, value, limited);
    if (filter.anyForm && !filter.word) badRequest("form needs a word");
    if (filter.peer) findPeerConnections(filter, session);
    return filter;
}

const Journal& journalOf(const Call& call, const DeviceSession& session) {
    if (call.context().options().journalSize == 0 || !session.journal()) {
        fail(Status::Conflict, "the journal is off (--journal-size 0)");
    }
    return *session.journal();
}

}  // namespace orvik
