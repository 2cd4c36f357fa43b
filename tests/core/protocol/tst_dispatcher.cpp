/*
 * Drives Dispatcher::tcpparse with whole lines and watches what reaches the host. FakeHost hands
 * out one FakeHandlers object for all three handler interfaces, so a single call list shows which
 * handler a line reached and with which arguments. It also captures the message log, the alive and
 * system-delay texts, and lines written to the server. FakeAsker stands for a connection that
 * asked a question, and it captures the reply.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "grid/MessageLog.h"
#include "grid/OutOfRange.h"
#include "protocol/CommandTable.h"
#include "protocol/DispatchHost.h"
#include "protocol/Dispatcher.h"
#include "protocol/MeterCommands.h"
#include "protocol/MicampCommands.h"
#include "protocol/RoutingCommands.h"

namespace orvik {
namespace {

using Calls = std::vector<std::string>;

// Records every handler call as "name(args)"; a handler throws when told to.
struct FakeHandlers : RoutingCommands, MicampCommands, MeterCommands {
    Calls calls;
    // Name of the handler that throws OutOfRange; when empty, no handler throws.
    std::string failOn;
    void record(const std::string& name, const std::string& args) {
        calls.push_back(name + "(" + args + ")");
        // The call is recorded before the throw, so a failing handler still shows in calls.
        if (name == failOn) throw OutOfRange("test failure");
    }
    void Addgain(std::string a) override { record("Addgain", a); }
    void Addlabel(std::string a) override { record("Addlabel", a); }
    void Addcross(std::string a) override { record("Addcross", a); }
    void Addlink(std::string a) override { record("Addlink", a); }
    void Setmode(std::string a) override { record("Setmode", a); }
    void Setmute(std::string a) override { record("Setmute", a); }
    void Setphase(std::string a) override { record("Setphase", a); }
    void Setphantom(std::string a) override { record("Setphantom", a); }
    void Setmicgain(std::string a) override { record("Setmicgain", a); }
    void Setlinegain(std::string a) override { record("Setlinegain", a); }
    void Setaoutgain(std::string a) override { record("Setaoutgain", a); }
    void Setaoutmute(std::string a) override { record("Setaoutmute", a); }
    std::string getppmid() override {
        record("getppmid", "");
        // A fixed reply lets the test see whether the dispatcher sends it to the asker or to the
        // server.
        return ":gppmid,0,1\r";
    }
    void ppmcreate(std::string a) override { record("ppmcreate", a); }
    void ppmenable(std::string a) override { record("ppmenable", a); }
    void ppmaddchan(std::string a) override { record("ppmaddchan", a); }
    void ppmdelete(std::string a) override { record("ppmdelete", a); }
};

struct FakeHost : DispatchHost {
    MessageLog log;
    FakeHandlers handlers;
    // Start texts that differ from anything the dispatcher writes, so a test can tell whether a
    // setter ran.
    std::string alive = "alive";
    std::string sysdelay = "Sysdelay";
    Calls written;
    MessageLog& rxlb() override { return log; }
    void setAliveText(const std::string& text) override { alive = text; }
    void setSysdelayText(const std::string& text) override { sysdelay = text; }
    // All three return the same object, so calls holds one sequence across routing, amplifier and
    // meter handlers.
    RoutingCommands& routing() override { return handlers; }
    MicampCommands& micamp() override { return handlers; }
    MeterCommands& meters() override { return handlers; }
    void write2server(const std::string& text) override { written.push_back(text); }
};

struct FakeAsker : ReplyTarget {
    Calls replies;
    void writeReply(const std::string& text) override { replies.push_back(text); }
};

class DispatcherTest : public ::testing::Test {
protected:
    FakeHost host;
    // Declared after host, so host is constructed first and already exists when the dispatcher
    // takes it.
    Dispatcher dispatcher{host};
};

TEST_F(DispatcherTest, EveryTableRowReachesItsHandler) {
    // The handler gets the text after the first comma, or nothing when there is none, as with
    // "&scross". Word lookup ignores letter case, and getppmid takes no argument even when one is
    // sent.
    const std::pair<std::string, std::string> rows[] = {
        {"%ssumcross,3,12", "Addlink(3,12)"},   {"&SSUMCROSS,3", "Addlink(3)"},
        {"%sgain,1,2", "Addgain(1,2)"},         {"&sgain,1,2", "Addgain(1,2)"},
        {"%scross,65,3", "Addcross(65,3)"},     {"&scross", "Addcross()"},
        {"%slabel,0,1,Kick", "Addlabel(0,1,Kick)"}, {"&slabel,0,1", "Addlabel(0,1)"},
        {"%sadinpmode,5,2,0", "Setmode(5,2,0)"}, {"&sadinpmode,x", "Setmode(x)"},
        {"%sadmiclevel,a", "Setmicgain(a)"},    {"&sadmiclevel,a", "Setmicgain(a)"},
        {"%sadlinelevel,a", "Setlinegain(a)"},  {"&sadlinelevel,a", "Setlinegain(a)"},
        {"%sadmute,a", "Setmute(a)"},           {"&sadmute,a", "Setmute(a)"},
        {"%sdamute,a", "Setaoutmute(a)"},       {"&sdamute,a", "Setaoutmute(a)"},
        {"%sdaoutlevel,a", "Setaoutgain(a)"},   {"&sdaoutlevel,a", "Setaoutgain(a)"},
        {"%sadphanpow,a", "Setphantom(a)"},     {"&sadphanpow,a", "Setphantom(a)"},
        {"%sadphase,a", "Setphase(a)"},         {"&sadphase,a", "Setphase(a)"},
        {"?gppmid", "getppmid()"},              {"?GPPMID,x", "getppmid()"},
        {"%sppmcreate,a", "ppmcreate(a)"},      {"&sppmcreate,a", "ppmcreate(a)"},
        {"%sppmenable,a", "ppmenable(a)"},      {"&sppmenable,a", "ppmenable(a)"},
        {"%sppmchn,a", "ppmaddchan(a)"},        {"&sppmchn,a", "ppmaddchan(a)"},
        {"%sppmdelete,a", "ppmdelete(a)"},      {"&sppmdelete,a", "ppmdelete(a)"},
    };
    for (const auto& [line, call] : rows) {
        SCOPED_TRACE(line);
        host.handlers.calls.clear();
        dispatcher.tcpparse(line);
        EXPECT_EQ(host.handlers.calls, Calls{call});
        // Row 0 of the log is the newest line, stored whole.
        EXPECT_EQ(host.log.text(0, 0), line);
    }
}

TEST_F(DispatcherTest, WordsWithoutARowDoNothingButAreLogged) {
    // Unknown words, including an empty line, reach no handler but are still logged;
    // "&ssystemdelay" is not a known form, so the delay text keeps its start value.
    for (const std::string line : {"%sgainx,1", "&ssystemdelay,5", "", "hello,7", "%sgai"}) {
        SCOPED_TRACE(line);
        dispatcher.tcpparse(line);
        EXPECT_TRUE(host.handlers.calls.empty());
        EXPECT_EQ(host.log.text(0, 0), line);
    }
    EXPECT_EQ(host.sysdelay, "Sysdelay");
    // The word with a trailing space names nothing, yet "%sgain ,1,2" below reaches Addgain, so
    // the field before the first comma is trimmed before lookup.
    EXPECT_EQ(findCommand("%sgain "), Command::None);
}

TEST_F(DispatcherTest, SystemDelayShowsTheArgumentText) {
    dispatcher.tcpparse("%ssystemdelay,5");
    // The argument text follows "sysdelay:" unchanged, leading space and later commas included,
    // and system-delay lines are logged, unlike keep-alives.
    EXPECT_EQ(host.sysdelay, "sysdelay:5");
    dispatcher.tcpparse("%SSYSTEMDELAY, 5,6");
    EXPECT_EQ(host.sysdelay, "sysdelay: 5,6");
    EXPECT_EQ(host.log.rowCount(), 2);
}

TEST_F(DispatcherTest, KeepAliveCountsAndShowsLowSevenBitsUnlogged) {
    // Sends 127 requests in alternating spellings. The shown count is the total modulo 128, so the
    // 128th request shows "alive 0" while falive() keeps the full count.
    for (int i = 1; i <= 127; ++i) dispatcher.tcpparse(i % 2 ? "?aliverequest" : "?ALIVEREQUEST,x");
    EXPECT_EQ(host.alive, "alive 127");
    dispatcher.tcpparse("?aliverequest");
    EXPECT_EQ(host.alive, "alive 0");
    EXPECT_EQ(dispatcher.falive(), 128);
    // Keep-alive lines never reach the message log.
    EXPECT_EQ(host.log.rowCount(), 0);
}

TEST_F(DispatcherTest, LogRowIsTheWholeLineNewestFirst) {
    dispatcher.tcpparse("%sgain ,1,2");
    dispatcher.tcpparse("%slabel,0,1, Kick, lead");
    // The newer line sits in row 0. Arguments pass through verbatim, so " Kick, lead" keeps its
    // spaces and inner comma.
    EXPECT_EQ(host.log.text(0, 0), "%slabel,0,1, Kick, lead");
    EXPECT_EQ(host.log.text(1, 0), "%sgain ,1,2");
    EXPECT_EQ(host.handlers.calls, (Calls{"Addgain(1,2)", "Addlabel(0,1, Kick, lead)"}));
}

TEST_F(DispatcherTest, FailingHandlerIsLoggedThenPropagates) {
    host.handlers.failOn = "Addgain";
    // The line is logged before its handler runs, so it is in the log even though the OutOfRange
    // escapes tcpparse.
    EXPECT_THROW(dispatcher.tcpparse("%sgain,1,977,0,0,0"), OutOfRange);
    EXPECT_EQ(host.log.text(0, 0), "%sgain,1,977,0,0,0");
    // After the throw, the dispatcher still handles the next line.
    dispatcher.tcpparse("%scross,1,2");
    EXPECT_EQ(host.log.text(0, 0), "%scross,1,2");
}

TEST_F(DispatcherTest, FreeMeterReplyGoesToTheAskerOrThroughTheServer) {
    FakeAsker asker;
    // With an asker, the reply goes to it alone; without one, the reply goes out through
    // write2server.
    dispatcher.tcpparse("?gppmid", &asker);
    EXPECT_EQ(asker.replies, Calls{":gppmid,0,1\r"});
    EXPECT_TRUE(host.written.empty());
    dispatcher.tcpparse("?gppmid");
    EXPECT_EQ(host.written, Calls{":gppmid,0,1\r"});
}

}  // namespace
}  // namespace orvik
