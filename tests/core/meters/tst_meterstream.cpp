/*
 * Tests how meter datagrams are built and sent. levelRecord turns a level text into a four-byte
 * record, and meterDatagram puts a header carrying the meter number before four copies of it.
 * sliderLevelText maps slider steps to half-decibel texts. MeterStream is driven by tick() with a
 * level text: it checks which meters MeterTable has enabled, sends through a MeterStreamPort,
 * counts the sends, and logs to the table's lb1 when the port is unbound. FakePort records each
 * datagram instead of using a socket.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meters/MeterDatagram.h"
#include "meters/MeterStream.h"
#include "meters/MeterStreamPort.h"
#include "meters/MeterTable.h"
#include "meters/SliderLevel.h"

namespace orvik {
namespace {

using Bytes = std::vector<int>;

Bytes bytesOf(const std::string& datagram) {
    Bytes bytes;
    // Goes through unsigned char so bytes of 0x80 and above compare as 128 to 255, not as negative
    // values.
    for (char c : datagram) bytes.push_back(static_cast<unsigned char>(c));
    return bytes;
}

TEST(MeterDatagram, LevelRecordFromTheLevelText) {
    // Texts that do not parse as a number ("loud", "") give the same record as "0", and "x.5"
    // gives the same record as "-0.5".
    const std::pair<std::string, LevelRecord> cases[] = {
        {"0", {0x00, 0x00, 0x00, 0x00}},     {"-12", {0x40, 0x0F, 0xF4, 0x00}},
        {"-12.5", {0x48, 0x8F, 0xF4, 0x00}}, {"-65", {0xF0, 0x0B, 0xBF, 0x00}},
        {"-0.5", {0x08, 0x80, 0x00, 0x00}},  {"3.5", {0x38, 0x80, 0x03, 0x00}},
        {"12", {0xC0, 0x00, 0x0C, 0x00}},    {"loud", {0x00, 0x00, 0x00, 0x00}},
        {"x.5", {0x08, 0x80, 0x00, 0x00}},   {"-300", {0x40, 0x0D, 0xD4, 0x00}},
        {"", {0x00, 0x00, 0x00, 0x00}},      {"-1.25", {0xF0, 0x0F, 0xFF, 0x00}},
    };
    for (const auto& [text, record] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(levelRecord(text), record);
    }
}

TEST(MeterDatagram, MeterNumberHeaderAndFourRecords) {
    const Bytes record{0x48, 0x8F, 0xF4, 0x00};
    // A 12-byte header with the meter number at index 3, then four records: 28 bytes in all.
    Bytes expected{0, 0, 0, 2, 4, 0, 1, 2, 3, 0, 0, 0};
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), record.begin(), record.end());
    EXPECT_EQ(bytesOf(meterDatagram(2, levelRecord("-12.5"))), expected);
}

TEST(SliderLevel, HalfStepsDownFromZero) {
    const std::pair<int, std::string> cases[] = {
        {0, "0"}, {1, "-0.5"}, {2, "-1"}, {24, "-12"}, {25, "-12.5"}, {129, "-64.5"}, {130, "-65"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(sliderLevelText(value), text);
    }
}

struct FakePort : MeterStreamPort {
    bool bound = true;
    std::vector<std::string> sent;
    bool isBound() const override { return bound; }
    int port() const override { return 10004; }
    void send(const std::string& datagram) override { sent.push_back(datagram); }
};

struct TickCase {
    bool meter1;
    bool meter2;
    int sends;
    int meterByte;
};

TEST(MeterStream, TicksSendForTheEnabledMeter) {
    // With both meters enabled only meter 1 is sent, so each row expects one datagram per tick for
    // meter 1 or 2, or none; the count reads "00" when nothing was sent.
    const TickCase cases[] = {
        {false, false, 0, 0},
        {true, false, 3, 1},
        {false, true, 3, 2},
        {true, true, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meterByte);
        MeterTable table;
        FakePort port;
        MeterStream stream(table, port);
        table.ppmenable(std::string("1,") + (c.meter1 ? "1" : "0"));
        table.ppmenable(std::string("2,") + (c.meter2 ? "1" : "0"));
        for (int i = 0; i < 3; ++i) stream.tick("-12.5");
        ASSERT_EQ(port.sent.size(), static_cast<std::size_t>(c.sends));
        for (const auto& datagram : port.sent) {
            EXPECT_EQ(datagram, meterDatagram(c.meterByte, levelRecord("-12.5")));
        }
        EXPECT_EQ(stream.metercount(), c.sends == 0 ? "00" : std::to_string(c.sends));
        // Sends that succeed log nothing.
        EXPECT_EQ(table.lb1().rowCount(), 0);
    }
}

TEST(MeterStream, EachTickSendsTheLevelTextItIsGiven) {
    MeterTable table;
    FakePort port;
    MeterStream stream(table, port);
    table.ppmenable("1,1");
    stream.tick("0");
    stream.tick("3.5");
    ASSERT_EQ(port.sent.size(), 2u);
    EXPECT_EQ(port.sent[1], meterDatagram(1, levelRecord("3.5")));
    EXPECT_EQ(stream.metercount(), "2");
}

TEST(MeterStream, UnboundSocketIsLoggedAndNothingIsCounted) {
    MeterTable table;
    FakePort port;
    port.bound = false;
    MeterStream stream(table, port);
    // With no meter enabled, an unbound port logs nothing. Once meter 2 is enabled, each tick logs
    // the missing connection and nothing is sent or counted.
    stream.tick("0");
    EXPECT_EQ(table.lb1().rowCount(), 0);
    table.ppmenable("2,1");
    stream.tick("0");
    stream.tick("0");
    EXPECT_TRUE(port.sent.empty());
    EXPECT_EQ(stream.metercount(), "00");
    ASSERT_EQ(table.lb1().rowCount(), 2);
    EXPECT_EQ(table.lb1().text(0, 0), "udp2 not connected to 10004");
}

}  // namespace
}  // namespace orvik
