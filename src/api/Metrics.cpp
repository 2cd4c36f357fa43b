/*
 * Keeps traffic counters per device session from journal events and writes them in the Prometheus
 * text format. eventRecorded sends each event, by kind, to the Counters of its session; these are
 * made on first use and the last one used is cached. A line event queues its arrival time for its
 * connection. An ack event takes the oldest time waiting there and files the delay into a
 * histogram. text() walks the sessions and builds either one labelled row per device or one row of
 * sums. It then writes each metric family for every row through Writer.
 */
#include "Metrics.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "Device.h"
#include "DeviceSession.h"
#include "FaultRule.h"
#include "JournalEvent.h"
#include "JournalFilter.h"
#include "hosts/TrafficObserver.h"
#include "protocol/FieldValue.h"

namespace orvik {

namespace {

// Lines waiting for their acknowledgement, per connection; beyond this a
// connection's oldest are left out of the histogram.
constexpr std::size_t maxPendingLines = 4096;

using Kind = JournalEvent::Kind;

// The lines of one connection waiting for their acknowledgement, oldest
// first: their arrival times, and how many of the oldest were left out.
struct WaitingLines {
    // Arrival times are in microseconds (tUs), divided by 1e6 when timed. leftOut counts the lines
    // dropped from the front, so that many coming acknowledgements are skipped instead of being
    // paired with the wrong line.
    std::deque<std::int64_t> times;
    std::uint64_t leftOut = 0;
};

}  // namespace

struct Metrics::Counters {
    std::uint64_t lines = 0;
    // Filled by ack(): a missing or unreadable status counts as "anything else".
    std::uint64_t acks[3] = {};  // status 0, 1, anything else
    std::uint64_t replies = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    std::uint64_t opened = 0;
    std::uint64_t discoveryRequests = 0;
    std::uint64_t discoveryReplies = 0;
    std::uint64_t meterDatagrams = 0;
    std::map<std::string, std::uint64_t> faults;                  // fired, by kind
    // Each time lands in the first bucket whose bound is at least that time; text() adds them up.
    // A time over 5 s lands in no bucket but still counts in ackCount, which becomes the +Inf
    // bucket.
    std::array<std::uint64_t, ackBuckets.size()> ackBucket = {};  // not cumulative here
    std::uint64_t ackCount = 0;
    double ackSeconds = 0;
    // Keyed by connection number and dropped on close. add() does not merge it, since sums only
    // need what was already timed.
    std::unordered_map<int, WaitingLines> pending;

    void add(const Counters& other);
    void line(const JournalEvent& event);
    void ack(const JournalEvent& event);
    void datagram(const JournalEvent& event);
};

void Metrics::Counters::add(const Counters& o) {
    lines += o.lines;
    for (int i = 0; i < 3; ++i) acks[i] += o.acks[i];
    replies += o.replies;
    bytesIn += o.bytesIn;
    bytesOut += o.bytesOut;
    opened += o.opened;
    discoveryRequests += o.discoveryRequests;
    discoveryReplies += o.discoveryReplies;
    meterDatagrams += o.meterDatagrams;
    for (const auto& [kind, n] : o.faults) faults[kind] += n;
    for (std::size_t i = 0; i < ackBucket.size(); ++i) ackBucket[i] += o.ackBucket[i];
    ackCount += o.ackCount;
    ackSeconds += o.ackSeconds;
}

// Lines of the Test button (connection -1) get no acknowledgement.
void Metrics::Counters::line(const JournalEvent& event) {
    ++lines;
    // One extra byte per line for its end, as the bytes metric's help text says.
    bytesIn += event.text.size() + 1;
    // A negative connection is counted, but it never waits for an acknowledgement.
    if (event.connection < 0) return;
    WaitingLines& waiting = pending[event.connection];
    if (waiting.times.size() >= maxPendingLines) {
        waiting.times.pop_front();
        ++waiting.leftOut;
    }
    waiting.times.push_back(event.tUs);
}

// Every served line gets one acknowledgement, in order (one a fault dropped is
// recorded too, and only ends the wait), so an acknowledgement belongs to the
// oldest line its connection has waiting; those of lines left out are not timed.
void Metrics::Counters::ack(const JournalEvent& event) {
    // An acknowledgement a fault dropped counts no status and no bytes, but it still ends its
    // line's wait.
    const bool sent = (event.changes & OutgoingChange::dropped) == 0;
    if (sent) {
        const std::optional<int> status = acknowledgementStatus(event.text);
        ++acks[status == 0 ? 0 : status == 1 ? 1 : 2];
        bytesOut += event.text.size();
    }
    const auto found = pending.find(event.connection);
    // An acknowledgement with no line history for its connection, for example after a close erased
    // it, is only counted.
    if (found == pending.end()) return;
    WaitingLines& waiting = found->second;
    if (waiting.leftOut > 0) {
        --waiting.leftOut;
        return;
    }
    if (waiting.times.empty()) return;
    // Negative gaps are clamped to 0. For example, a line at 1,000,000 µs acknowledged at
    // 1,003,000 µs gives 0.003 s.
    const double seconds =
        static_cast<double>(std::max<std::int64_t>(0, event.tUs - waiting.times.front())) / 1e6;
    waiting.times.pop_front();
    if (!sent) return;
    // lower_bound finds the first bound not below the time, so 0.003 lands in the 0.005 bucket. An
    // exact 0.001 stays in the 0.001 bucket, matching the "less or equal" meaning of le.
    const auto bucket = std::lower_bound(ackBuckets.begin(), ackBuckets.end(), seconds);
    if (bucket != ackBuckets.end())
        ++ackBucket[static_cast<std::size_t>(bucket - ackBuckets.begin())];
    ++ackCount;
    ackSeconds += seconds;
}

void Metrics::Counters::datagram(const JournalEvent& event) {
    const bool in = event.direction == JournalEvent::Direction::in;
    // On the discovery port, incoming datagrams are requests and outgoing ones are replies. On the
    // meter port only outgoing datagrams count.
    if (event.port == Device::discoveryPort) ++(in ? discoveryRequests : discoveryReplies);
    if (event.port == Device::meterPort && !in) ++meterDatagrams;
}

Metrics::Metrics() = default;

Metrics::~Metrics() = default;

// Events come in runs from one device, so the last device's counters are kept at hand.
Metrics::Counters& Metrics::countersOf(const DeviceSession& session) {
    // The cached pointer stays valid across map rehashes, because the map owns each Counters
    // through a unique_ptr and rehashing moves only the pointer.
    if (&session == lastSession_) return *lastCounters_;
    auto& counters = counters_[&session];
    // Made on first use, so text() also shows zeros for a session that has recorded no events.
    if (!counters) counters = std::make_unique<Counters>();
    lastSession_ = &session;
    lastCounters_ = counters.get();
    return *counters;
}

void Metrics::eventRecorded(const DeviceSession& session, const JournalEvent& event) {
    Counters& counters = countersOf(session);
    switch (event.kind) {
        case Kind::line:
            counters.line(event);
            break;
        case Kind::ack:
            counters.ack(event);
            break;
        case Kind::reply:
            ++counters.replies;
            counters.bytesOut += event.text.size();
            break;
        case Kind::open:
            ++counters.opened;
            break;
        case Kind::close:
            // Lines still waiting on a closed connection are forgotten, so no late acknowledgement
            // is timed against them.
            counters.pending.erase(event.connection);
            break;
        case Kind::datagram:
            counters.datagram(event);
            break;
        case Kind::fault:
            // A std::map keyed by name, so fault kinds come out sorted in the text.
            ++counters.faults[faultKindName(static_cast<FaultRule::Kind>(event.faultKind))];
            break;
        // These kinds are recorded in the journal but feed no metric.
        case Kind::down:
        case Kind::up:
        case Kind::diagnostic:
            break;
    }
}

namespace {

// Appends to the caller's string, so all families share one buffer.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    // Each family's HELP and TYPE lines must come before its samples.
    void family(const char* name, const char* type, const char* help) {
        out_ += "# HELP ";
        out_ += name;
        out_ += ' ';
        out_ += help;
        out_ += "\n# TYPE ";
        out_ += name;
        out_ += ' ';
        out_ += type;
        out_ += '\n';
    }

    // labels: ready-made `name="value"` pairs joined by commas, or empty.
    void sample(const char* name, const std::string& labels, double value) {
        char number[32];
        // %.17g gives enough digits for the printed double to read back as the same value.
        std::snprintf(number, sizeof number, "%.17g", value);
        line(name, labels, number);
    }

    void sample(const char* name, const std::string& labels, std::uint64_t value) {
        line(name, labels, std::to_string(value));
    }

private:
    void line(const char* name, const std::string& labels, std::string_view value) {
        out_ += name;
        if (!labels.empty()) {
            out_ += '{';
            out_ += labels;
            out_ += '}';
        }
        out_ += ' ';
        out_ += value;
        out_ += '\n';
    }

    std::string& out_;
};

// Joins two label lists and skips an empty side. For example, "" with status="0" gives status="0",
// and device="3" with status="0" gives device="3",status="0".
std::string joined(const std::string& first, const std::string& second) {
    if (first.empty()) return second;
    return second.empty() ? first : first + "," + second;
}

// counters points into counters_ or into text()'s local total, so a Row must not outlive that
// call.
struct Row {
    std::string labels;
    const Metrics::Counters* counters;
    std::uint64_t open;
};

// value maps a row to its number; the type it returns (uint64 or double) picks the sample
// overload.
template <typename Value>
void counterFamily(Writer& w, const std::vector<Row>& rows, const char* name, const char* type,
                   const char* help, Value value) {
    w.family(name, type, help);
    for (const Row& row : rows) w.sample(name, row.labels, value(row));
}

}  // namespace

std::string Metrics::text(const std::vector<std::unique_ptr<DeviceSession>>& sessions,
                          bool perDevice) {
    Counters total;
    std::uint64_t openTotal = 0;
    std::vector<Row> rows;
    for (const auto& session : sessions) {
        // countersOf also creates counters here, so every session gets a row even before it has
        // any events.
        Counters& counters = countersOf(*session);
        // The open-connections gauge is read live from the device, not counted from events.
        const std::uint64_t open = session->device().connections().size();
        openTotal += open;
        if (perDevice) {
            rows.push_back(
                {"device=\"" + std::to_string(session->device().number()) + "\"", &counters, open});
        } else {
            total.add(counters);
        }
    }
    // In the summed form there is a single row with no labels.
    if (!perDevice) rows.push_back({"", &total, openTotal});

    std::string out;
    out.reserve(rows.size() * 2048 + 4096);
    Writer w(out);
    counterFamily(w, rows, "orvik_lines_received_total", "counter",
                  "Command lines received on the control connections.",
                  [](const Row& r) { return r.counters->lines; });
    // Written without counterFamily because each row has three series, one per status.
    w.family("orvik_acknowledgements_total", "counter",
             "Acknowledgements sent, by their status field.");
    for (const Row& row : rows) {
        const char* statuses[] = {"0", "1", "other"};
        for (int i = 0; i < 3; ++i) {
            w.sample("orvik_acknowledgements_total",
                     joined(row.labels, std::string("status=\"") + statuses[i] + "\""),
                     row.counters->acks[i]);
        }
    }
    counterFamily(w, rows, "orvik_replies_total", "counter",
                  "Lines sent that are not acknowledgements.",
                  [](const Row& r) { return r.counters->replies; });
    counterFamily(w, rows, "orvik_control_received_bytes_total", "counter",
                  "Bytes of the command lines received, one end byte per line.",
                  [](const Row& r) { return r.counters->bytesIn; });
    counterFamily(w, rows, "orvik_control_sent_bytes_total", "counter",
                  "Bytes of the acknowledgements and replies sent.",
                  [](const Row& r) { return r.counters->bytesOut; });
    counterFamily(w, rows, "orvik_connections_opened_total", "counter",
                  "Control connections accepted.", [](const Row& r) { return r.counters->opened; });
    counterFamily(w, rows, "orvik_connections_open", "gauge", "Control connections open now.",
                  [](const Row& r) { return r.open; });
    counterFamily(w, rows, "orvik_discovery_requests_total", "counter",
                  "Datagrams received on the discovery port.",
                  [](const Row& r) { return r.counters->discoveryRequests; });
    counterFamily(w, rows, "orvik_discovery_replies_total", "counter", "Discovery replies sent.",
                  [](const Row& r) { return r.counters->discoveryReplies; });
    counterFamily(w, rows, "orvik_meter_datagrams_total", "counter", "Meter datagrams sent.",
                  [](const Row& r) { return r.counters->meterDatagrams; });
    // Only fault kinds that have fired have samples; a row with none adds nothing under this
    // family.
    w.family("orvik_faults_fired_total", "counter",
             "Lines, datagrams or reboots a test fault acted on, by fault kind.");
    for (const Row& row : rows) {
        for (const auto& [kind, n] : row.counters->faults) {
            w.sample("orvik_faults_fired_total", joined(row.labels, "kind=\"" + kind + "\""), n);
        }
    }
    w.family("orvik_acknowledgement_seconds", "histogram",
             "Time from a line's arrival to its acknowledgement leaving.");
    for (const Row& row : rows) {
        std::uint64_t cumulative = 0;
        char bound[32];
        // Prometheus buckets are cumulative. For example, stored counts 2, 0, 3 are written as 2,
        // 2, 5.
        for (std::size_t i = 0; i < ackBuckets.size(); ++i) {
            cumulative += row.counters->ackBucket[i];
            std::snprintf(bound, sizeof bound, "%g", ackBuckets[i]);
            w.sample("orvik_acknowledgement_seconds_bucket",
                     joined(row.labels, std::string("le=\"") + bound + "\""), cumulative);
        }
        // The +Inf bucket is ackCount, which also includes times over the largest bound.
        w.sample("orvik_acknowledgement_seconds_bucket", joined(row.labels, "le=\"+Inf\""),
                 row.counters->ackCount);
        w.sample("orvik_acknowledgement_seconds_sum", row.labels, row.counters->ackSeconds);
        w.sample("orvik_acknowledgement_seconds_count", row.labels, row.counters->ackCount);
    }
    return out;
}

}  // namespace orvik
