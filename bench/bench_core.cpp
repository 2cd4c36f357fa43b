// Cost of the protocol path without sockets: framing, dispatch, routing
// handlers, logging and acknowledgement of a mixed block of command lines.
#include <benchmark/benchmark.h>

#include <exception>
#include <string>
#include <vector>

#include "grid/MessageLog.h"
#include "meters/MeterTable.h"
#include "micamp/MicampState.h"
#include "protocol/Acknowledgement.h"
#include "protocol/DispatchHost.h"
#include "protocol/Dispatcher.h"
#include "protocol/LineFramer.h"
#include "protocol/Splitters.h"
#include "protocol/MeterCommands.h"
#include "protocol/MicampCommands.h"
#include "routing/MixerMatrix.h"
#include "routing/RoutingState.h"

namespace {

// The micamp and meter handlers shown here accept a command and drop it, so a block's cost is
// framing, dispatch, routing and logging; getppmid returns a fixed reply string.
struct IdleHandlers : orvik::MicampCommands, orvik::MeterCommands {
    void Setmode(std::string) override {}
    void Setmute(std::string) override {}
    void Setphase(std::string) override {}
    void Setphantom(std::string) override {}
    void Setmicgain(std::string) override {}
    void Setlinegain(std::string) override {}
    void Setaoutgain(std::string) override {}
    void Setaoutmute(std::string) override {}
    std::string getppmid() override { return ":gppmid,0,1\r"; }
    void ppmcreate(std::string) override {}
    void ppmenable(std::string) override {}
    void ppmaddchan(std::string) override {}
    void ppmdelete(std::string) override {}
};

// Routing commands reach a real RoutingState, micamp and meter commands reach the idle handlers,
// and server writes and status texts are dropped; the log is kept as a member so the benchmark can
// read its size and clear it.
struct BenchHost : orvik::DispatchHost {
    orvik::MessageLog log;
    orvik::RoutingState routingState;
    IdleHandlers idle;
    orvik::MessageLog& rxlb() override { return log; }
    void setAliveText(const std::string&) override {}
    void setSysdelayText(const std::string&) override {}
    orvik::RoutingCommands& routing() override { return routingState; }
    orvik::MicampCommands& micamp() override { return idle; }
    orvik::MeterCommands& meters() override { return idle; }
    void write2server(const std::string&) override {}
};

// Kinds are taken in turn, so 10 lines give kinds 0 to 7 and then 0 and 1; each ends in a carriage
// return, and the last kind starts with neither % nor ?.
std::string mixedBlock(int lines) {
    const char* kinds[] = {"%sgain,0,70,-3.5,0,0\r", "%slabel,0,3,Kick\r", "%scross,65,3\r",
                           "%ssumcross,3,12,1,-6.0,0,1\r", "?aliverequest\r",
                           "%ssystemdelay,12\r", "%sadmute,5,2,1\r", "hello,7\r"};
    std::string block;
    for (int i = 0; i < lines; ++i) block += kinds[i % 8];
    return block;
}

// Host and dispatcher are built once outside the timing loop, so routing state and the log carry
// over from one iteration to the next.
void BM_ServeBlock(benchmark::State& state) {
    BenchHost host;
    orvik::Dispatcher dispatcher(host);
    orvik::LineFramer framer;
    const std::string block = mixedBlock(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string reply;
        for (const std::string& line : framer.feed(block)) {
            dispatcher.tcpparse(line);
            reply += orvik::acknowledgement(line);
        }
        benchmark::DoNotOptimize(reply);
        // Every served line adds rows to the log, so it is cleared past a million rows to bound
        // memory on long runs; the clear falls inside the timed loop.
        if (host.log.rowCount() > 1'000'000) host.log.clear();
    }
    // Items are lines: iterations times lines per block, so the reported rate is lines per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ServeBlock)->Arg(1)->Arg(64)->Arg(4096);

// Sum crosspoints once the link list holds many distinct link numbers: each
// line finds its row and moves its link to another sum.
void BM_SumCrossManyLinks(benchmark::State& state) {
    // Every line in the loop names a link already added, so each one looks up an existing row
    // rather than adding a new one.
    orvik::RoutingState routing;
    const int links = static_cast<int>(state.range(0));
    std::vector<std::string> numbers;
    for (int i = 0; i < links; ++i) numbers.push_back("L" + std::to_string(i));
    // Builds the link list before timing starts, one link per number L0 up to L(links-1).
    for (const std::string& number : numbers) routing.Addlink(number + ",12,0,0,0,1");
    std::size_t next = 0;
    int bus = 0;
    for (auto _ : state) {
        routing.Addlink(numbers[next] + ",12," + std::to_string(bus + 1) + ",-3,0,1");
        // The stride scatters the lookups: with 256 links, 7919 mod 256 is 239, so next runs 0,
        // 239, 222, and so on. 7919 is odd and both link counts are powers of two, so every link
        // is visited once before any repeats.
        next = (next + 7919) % numbers.size();
        // bus runs 0 to sumCount-1, and the line carries bus+1, so the sums named are 1 to
        // sumCount in turn.
        bus = (bus + 1) % orvik::sumCount;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SumCrossManyLinks)->Arg(256)->Arg(32768);

// What a fuzzer pays per input for a fresh device's state.
void BM_FreshDevice(benchmark::State& state) {
    // Each iteration builds and destroys all three state objects; passing their addresses to
    // DoNotOptimize keeps the construction from being removed.
    for (auto _ : state) {
        orvik::RoutingState routing;
        orvik::MicampState micamp;
        orvik::MeterTable meters;
        benchmark::DoNotOptimize(&routing);
        benchmark::DoNotOptimize(&micamp);
        benchmark::DoNotOptimize(&meters);
    }
}
BENCHMARK(BM_FreshDevice);

// All three command interfaces reach real state here, so handlers do their full work and may throw
// on input the device lacks.
struct FreshHost : orvik::DispatchHost {
    orvik::MessageLog log;
    orvik::RoutingState routingState;
    orvik::MicampState micampState;
    orvik::MeterTable meterTable;
    orvik::MessageLog& rxlb() override { return log; }
    void setAliveText(const std::string&) override {}
    void setSysdelayText(const std::string&) override {}
    orvik::RoutingCommands& routing() override { return routingState; }
    orvik::MicampCommands& micamp() override { return micampState; }
    orvik::MeterCommands& meters() override { return meterTable; }
    void write2server(const std::string&) override {}
};

// A whole-path fuzz input: a fresh device serving one short mixed block.
void BM_FreshDeviceServesBlock(benchmark::State& state) {
    // Sixteen lines make two full rounds of the eight kinds.
    const std::string block = mixedBlock(16);
    for (auto _ : state) {
        // Built inside the loop, so each iteration pays for a new device and sees none of the
        // state left by the one before.
        FreshHost host;
        orvik::Dispatcher dispatcher(host);
        orvik::LineFramer framer;
        std::string reply;
        for (const std::string& line : framer.feed(block)) {
            try {
                dispatcher.tcpparse(line);
            } catch (const std::exception&) {
                reply += '!';
            }
            reply += orvik::acknowledgement(line);
        }
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_FreshDeviceServesBlock);

// Measures routing state alone, so its share of BM_FreshDevice can be read off.
void BM_FreshRoutingState(benchmark::State& state) {
    for (auto _ : state) {
        orvik::RoutingState routing;
        benchmark::DoNotOptimize(&routing);
    }
}
BENCHMARK(BM_FreshRoutingState);

// One line over and over through a whole device's state: lines that succeed
// beside lines that name a channel or a control the device lacks, served as
// the device serves them (the failure returned) and raised as an exception.
const char* const servedLines[] = {"%sgain,0,70,-3.5,0,0", "%sgain,1,977,-3.5,0,0",
                                   "%sadmute,5,2,1", "%sadmute,5,9,1"};

// Uses the returning path, serve, so failing lines cost no exception; the host persists across
// iterations like a running device.
void BM_ServeLine(benchmark::State& state) {
    FreshHost host;
    orvik::Dispatcher dispatcher(host);
    // DenseRange(0, 3) gives indices 0 to 3, matching the four entries of servedLines.
    const std::string line = servedLines[state.range(0)];
    state.SetLabel(line);
    for (auto _ : state) {
        benchmark::DoNotOptimize(dispatcher.serve(line));
        if (host.log.rowCount() > 1'000'000) host.log.clear();
    }
}
BENCHMARK(BM_ServeLine)->DenseRange(0, 3);

// The raising path: failing lines throw out of tcpparse, and reading what() makes the benchmark
// pay for the message too.
void BM_ServeLineRaised(benchmark::State& state) {
    FreshHost host;
    orvik::Dispatcher dispatcher(host);
    const std::string line = servedLines[state.range(0)];
    state.SetLabel(line);
    for (auto _ : state) {
        try {
            dispatcher.tcpparse(line);
        } catch (const std::exception& e) {
            benchmark::DoNotOptimize(e.what());
        }
        if (host.log.rowCount() > 1'000'000) host.log.clear();
    }
}
BENCHMARK(BM_ServeLineRaised)->DenseRange(0, 3);

void BM_SplitFields(benchmark::State& state) {
    const std::string line = "%ssumcross,3,12,1,-6.0,0,1";
    for (auto _ : state) {
        // The line is copied on each pass, because the loop calls splitcoma until text is empty
        // and so relies on each call shortening it.
        std::string text = line;
        while (!text.empty()) benchmark::DoNotOptimize(orvik::splitcoma(text));
    }
}
BENCHMARK(BM_SplitFields);

}  // namespace
