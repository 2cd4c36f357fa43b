/*
 * Sends lines naming channels or controls that do not exist through the real routing, amplifier
 * and meter state, and compares the two ways a Dispatcher reports failure: serve returns a
 * LineFailure, and tcpparse throws. Each failing line runs on two hosts prepared by the same
 * warm-up lines. The returned failure must carry the expected message and leave the same footprint
 * as the thrown one. LineFailure::raise must then throw the exception type the failing code
 * produced.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "grid/MessageLog.h"
#include "meters/MeterTable.h"
#include "micamp/MicampState.h"
#include "micamp/MissingControl.h"
#include "protocol/DispatchHost.h"
#include "protocol/Dispatcher.h"
#include "routing/MissingGrid.h"
#include "routing/RoutingState.h"

namespace orvik {
namespace {

// Real state objects stand behind the dispatcher; the alive text, delay text and server output are
// discarded.
struct Host : DispatchHost {
    MessageLog log;
    RoutingState routingState;
    MicampState micampState;
    MeterTable meterTable;
    MessageLog& rxlb() override { return log; }
    void setAliveText(const std::string&) override {}
    void setSysdelayText(const std::string&) override {}
    RoutingCommands& routing() override { return routingState; }
    MicampCommands& micamp() override { return micampState; }
    MeterCommands& meters() override { return meterTable; }
    void write2server(const std::string&) override {}
};

// Which exception tcpparse should throw for a case: MissingGrid from routing, MissingControl from
// the amplifier.
enum class Raised { grid, control };

struct Case {
    std::string line;
    // Exact text that what() must give for the returned failure.
    std::string what;
    Raised raised;
};

// Lines that name a channel or a control the device lacks, after lines that
// gave the tables something to change.
const std::vector<Case> failing = {
    {"%sgain,0,0,-3.5,0,0", "no module for this channel", Raised::grid},
    {"%sgain,1,977,-3.5,0,0", "no module for this channel", Raised::grid},
    {"%scross,977,1", "no module for this channel", Raised::grid},
    {"%scross,65,-100", "no module for this channel", Raised::grid},
    {"%slabel,0,0,Kick", "no module for this channel", Raised::grid},
    {"%ssumcross,5,-100,1,-6,0,1", "no module for this channel", Raised::grid},
    {"%sadinpmode,5,9,1", "no control with index 8", Raised::control},
    {"%sadmute,5,9,1", "no control with index 8", Raised::control},
    {"&sadphase,5,10,1", "no control with index 9", Raised::control},
    {"%sadphanpow,5,2147483647,1", "no control with index 2147483646", Raised::control},
    {"%sadmiclevel,5,12,3", "no control with index 11", Raised::control},
    {"%sadlinelevel,5,9,3", "no control with index 8", Raised::control},
    {"%sdaoutlevel,A,25,5", "no control with index 32", Raised::control},  // A took the second row
    {"%sdamute,c,2147483647,1", "no control with index 2147483646", Raised::control},
};

// Lines that succeed and fill in a label, a gain, a sum cross, a mode and an output binding, so a
// failing line meets existing state it could disturb. The last line binds B first, so A later
// takes the second output row.
const char* const warmUp[] = {"%slabel,0,1,Kick", "%sgain,0,1,-3,0,0", "%ssumcross,5,1,2,-6,0,1",
                              "%sadinpmode,5,2,1", "%sdaoutlevel,B,3,7"};

std::unique_ptr<Host> warmHost() {
    auto host = std::make_unique<Host>();
    // The dispatcher is local; only the host and its state are returned.
    Dispatcher dispatcher(*host);
    // serve gives a false LineFailure when the line succeeds.
    for (const char* line : warmUp) EXPECT_FALSE(dispatcher.serve(line));
    return host;
}

// What a failing line leaves behind, so that the returned and the raised
// failure can be held against each other.
std::vector<std::string> footprint(Host& host) {
    std::vector<std::string> seen;
    RoutingState& routing = host.routingState;
    seen.push_back(std::to_string(routing.orvikmodule()) + "/" + std::to_string(routing.fcol()) +
                   "/" + std::to_string(routing.frow()));
    for (int row = 0; row < routing.lblink().rowCount(); ++row) {
        for (int column = 0; column < routing.lblink().columnCount(); ++column) {
            seen.push_back(routing.lblink().text(row, column));
        }
    }
    MicampState& micamp = host.micampState;
    seen.push_back(micamp.message().text(1, 1) + "|" + micamp.aoutmessage().text(0, 1) + "|" +
                   micamp.aoutmessage().text(1, 1) + "|" + micamp.text(TextDisplay::slot) + "|" +
                   micamp.text(TextDisplay::d2a1) + "|" + micamp.text(TextDisplay::d2a2));
    for (int row = 0; row < host.log.rowCount(); ++row) seen.push_back(host.log.text(row, 0));
    return seen;
}

TEST(LineFailure, ServeReturnsWhatTcpparseRaises) {
    for (const Case& c : failing) {
        SCOPED_TRACE(c.line);
        auto returned = warmHost();
        // A fresh dispatcher on the warmed host; serve must report the failure instead of
        // throwing.
        const LineFailure failure = Dispatcher(*returned).serve(c.line);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure.what(), c.what);

        auto raised = warmHost();
        Dispatcher dispatcher(*raised);
        if (c.raised == Raised::grid) {
            EXPECT_THROW(dispatcher.tcpparse(c.line), MissingGrid);
        } else {
            EXPECT_THROW(dispatcher.tcpparse(c.line), MissingControl);
        }
        // The returned failure must leave exactly what the thrown one leaves, including the log.
        EXPECT_EQ(footprint(*returned), footprint(*raised));
        // serve still logs the failing line, as tcpparse does.
        EXPECT_EQ(returned->log.text(0, 0), c.line);
    }
}

TEST(LineFailure, RaiseThrowsTheProducersException) {
    auto host = warmHost();
    Dispatcher dispatcher(*host);
    const LineFailure grid = dispatcher.serve("%scross,977,1");
    try {
        // raise rethrows with the producer's own type and message, here MissingGrid.
        grid.raise();
        FAIL() << "no exception";
    } catch (const MissingGrid& e) {
        EXPECT_STREQ(e.what(), "no module for this channel");
    }
    // The same dispatcher serves a second failing line, and that failure raises MissingControl.
    const LineFailure control = dispatcher.serve("%sadmute,5,9,1");
    EXPECT_THROW(control.raise(), MissingControl);
}

}  // namespace
}  // namespace orvik
