// One connection's bytes through the line framing, the dispatcher and the real
// routing, amplifier and meter state, with every acknowledgement held against
// the model of the acknowledgement rule.
//
// Input: one byte P, then P plan bytes, then the received bytes. Each plan byte
// is one read: its low seven bits give the read's size, its top bit a quiet
// pause after it (the framer's tail then ends as a line). Bytes beyond the plan
// are one last read, after which the peer goes away.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Check.h"
#include "Models.h"
#include "grid/MessageLog.h"
#include "grid/OutOfRange.h"
#include "meters/MeterTable.h"
#include "micamp/MicampState.h"
#include "micamp/MissingControl.h"
#include "routing/MissingGrid.h"
#include "protocol/Acknowledgement.h"
#include "protocol/DispatchHost.h"
#include "protocol/Dispatcher.h"
#include "protocol/LineFramer.h"
#include "routing/RoutingState.h"

namespace {

using namespace orvik;

struct Read {
    std::string_view bytes;
    bool pauseAfter;
};

std::vector<Read> reads(std::string_view input) {
    std::vector<Read> plan;
    if (input.empty()) return plan;
    const std::size_t planSize =
        std::min<std::size_t>(static_cast<unsigned char>(input[0]), input.size() - 1);
    std::string_view stream = input.substr(1 + planSize);
    for (const char step : input.substr(1, planSize)) {
        const std::size_t size =
            std::min<std::size_t>(static_cast<unsigned char>(step) & 0x7F, stream.size());
        plan.push_back({stream.substr(0, size), (static_cast<unsigned char>(step) & 0x80) != 0});
        stream.remove_prefix(size);
    }
    plan.push_back({stream, true});
    return plan;
}

struct Device : DispatchHost {
    MessageLog log;
    RoutingState routingState;
    MicampState micampState;
    MeterTable meterTable;
    std::string alive = "alive";
    std::string unsolicited;

    MessageLog& rxlb() override { return log; }
    void setAliveText(const std::string& text) override { alive = text; }
    void setSysdelayText(const std::string&) override {}
    RoutingCommands& routing() override { return routingState; }
    MicampCommands& micamp() override { return micampState; }
    MeterCommands& meters() override { return meterTable; }
    void write2server(const std::string& text) override { unsolicited += text; }
};

struct Connection : ReplyTarget {
    std::string written;
    void writeReply(const std::string& text) override { written += text; }
};

// What the connection must have seen and written after the lines so far.
struct Expected {
    std::vector<std::string> logged;
    std::uint32_t keepAlives = 0;
    std::string written;
};

std::string freeMeterReply(const MeterTable& meters) {
    if (!meters.enabled(1)) return ":gppmid,0,1\r";
    if (!meters.enabled(2)) return ":gppmid,0,2\r";
    return ":gppmid,1,0\r";
}

// Runs one line as the connection does: a handler failure is answered with
// status 1 and the connection goes on with the next line.
void serve(const std::string& line, Device& device, Dispatcher& dispatcher, Connection& peer,
           Expected& expected) {
    const std::string word = model::cut(line, ',').piece;
    if (model::sameWord(word, "?gppmid")) expected.written += freeMeterReply(device.meterTable);
    bool failed = false;
    try {
        dispatcher.tcpparse(line, &peer);
    } catch (const OutOfRange&) {
        failed = true;
    } catch (const MissingControl&) {
        failed = true;
    } catch (const MissingGrid&) {
        failed = true;
    }
    const std::string ack = acknowledgement(line, failed);
    FUZZ_CHECK(ack == model::acknowledgement(line, failed));
    peer.written += ack;
    expected.written += ack;
    if (model::sameWord(word, "?aliverequest")) {
        ++expected.keepAlives;
    } else {
        expected.logged.push_back(line);
    }
}

void checkAfterwards(const Device& device, const Dispatcher& dispatcher, const Connection& peer,
                     const Expected& expected) {
    FUZZ_CHECK(peer.written == expected.written);
    FUZZ_CHECK(device.unsolicited.empty());
    FUZZ_CHECK(static_cast<std::uint32_t>(dispatcher.falive()) == expected.keepAlives);
    if (expected.keepAlives > 0) {
        FUZZ_CHECK(device.alive == "alive " + std::to_string(expected.keepAlives % 128));
    }
    const std::size_t rows = expected.logged.size();
    FUZZ_CHECK(device.log.rowCount() == static_cast<int>(rows));
    for (std::size_t i = 0; i < rows; ++i) {
        FUZZ_CHECK(device.log.text(static_cast<int>(i), 0) == expected.logged[rows - 1 - i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Device device;
    Dispatcher dispatcher(device);
    Connection peer;
    LineFramer framer;
    model::Framing framing;
    Expected expected;
    const auto serveAll = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) serve(line, device, dispatcher, peer, expected);
    };
    for (const Read& read : reads(std::string_view(reinterpret_cast<const char*>(data), size))) {
        const std::vector<std::string> lines = framer.feed(read.bytes);
        FUZZ_CHECK(lines == framing.feed(read.bytes));
        serveAll(lines);
        if (!read.pauseAfter) continue;
        std::vector<std::string> tail;
        if (const auto line = framer.flushTail()) tail.push_back(*line);
        FUZZ_CHECK(tail == framing.pause());
        serveAll(tail);
    }
    checkAfterwards(device, dispatcher, peer, expected);
    return 0;
}
