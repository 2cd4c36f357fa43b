/*
 * Exercises MicampState, the amplifier model that holds keys (a caption plus a lit flag), text
 * displays, stored mic and line gains, and four message grids that echo the argument text of the
 * last command per row. Each channel command takes text of the form slot,channel,value with a
 * one-based channel. It records that text in its message row before checking the channel, then
 * changes at most the addressed control, and throws MissingControl once the index passes the last
 * control. Analog-output commands bind module names to up to three rows of eight outputs. An
 * observer hears only about displays that really change, in the order they change.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "grid/OutOfRange.h"
#include "micamp/MicampObserver.h"
#include "micamp/MicampState.h"
#include "micamp/MissingControl.h"

namespace orvik {
namespace {

// Keeps MissingControl outside the std::out_of_range hierarchy, so a handler that catches
// std::out_of_range does not also catch a missing control.
static_assert(!std::is_base_of_v<std::out_of_range, MissingControl>,
              "a missing control must not raise the out-of-bounds alert");

using Command = void (MicampState::*)(std::string);

using Snapshot = std::map<std::string, std::string>;

// Every key, gain display, gain entry and module label by name, except slot.
Snapshot controls(const MicampState& state) {
    Snapshot shown;
    // Builds the snapshot key for one control, e.g. indexed("kmute", 3) gives "kmute(3)", so every
    // entry of every array gets its own name.
    auto indexed = [](const char* name, int i) { return name + ("(" + std::to_string(i) + ")"); };
    const std::pair<const char*, KeyArray> keys[] = {
        {"kmicline", KeyArray::kmicline}, {"kmute", KeyArray::kmute},
        {"kphase", KeyArray::kphase},     {"kphantom", KeyArray::kphantom},
        {"aoutmute", KeyArray::aoutmute},
    };
    for (const auto& [name, array] : keys) {
        // The output mute array has outputCount entries and the four channel arrays have
        // channelCount, so the loop reads every key without reaching an index that throws.
        const int count =
            array == KeyArray::aoutmute ? MicampState::outputCount : MicampState::channelCount;
        for (int i = 0; i < count; ++i) {
            const KeyState& key = state.key(array, i);
            // Caption and lit flag fold into one string such as "Mute lit", so a single map
            // comparison checks both halves of each key.
            shown[indexed(name, i)] = key.caption() + (key.lit() ? " lit" : " dark");
        }
    }
    for (int i = 0; i < MicampState::channelCount; ++i) {
        shown[indexed("mlgain", i)] = state.text(TextDisplay::mlgain, i);
        // The stored gains are read alongside the shared display, so a command that only stores a
        // gain still counts as a change.
        shown[indexed("micgain", i)] = state.micgain()[static_cast<std::size_t>(i)];
        shown[indexed("linegain", i)] = state.linegain()[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < MicampState::outputCount; ++i) {
        shown[indexed("aoutgain", i)] = state.text(TextDisplay::aoutgain, i);
    }
    // The slot display is left out so snapshots can be compared across commands that change only
    // the slot.
    shown["d2a1"] = state.text(TextDisplay::d2a1);
    shown["d2a2"] = state.text(TextDisplay::d2a2);
    shown["d2a3"] = state.text(TextDisplay::d2a3);
    return shown;
}

// Collects column 1, the argument column, of every row from top to bottom, for checking that a
// command wrote only its own row.
std::vector<std::string> column1(CellGrid& grid) {
    std::vector<std::string> texts;
    for (int row = 0; row < grid.rowCount(); ++row) texts.push_back(grid.text(row, 1));
    return texts;
}

// The index is zero-based, one less than the channel written in the command text.
void expectKey(const MicampState& state, KeyArray array, int index, const std::string& caption,
               bool lit) {
    EXPECT_EQ(state.key(array, index).caption(), caption);
    EXPECT_EQ(state.key(array, index).lit(), lit);
}

TEST(MicampStateTest, StartsAsTheWindowOpens) {
    MicampState state;
    for (int i = 0; i < MicampState::channelCount; ++i) {
        expectKey(state, KeyArray::kmicline, i, "Caption", false);
        EXPECT_EQ(state.text(TextDisplay::mlgain, i), "00");
    }
    for (int i = 0; i < MicampState::outputCount; ++i) {
        expectKey(state, KeyArray::aoutmute, i, "Caption", false);
        EXPECT_EQ(state.text(TextDisplay::aoutgain, i), "00");
    }
    EXPECT_EQ(state.micgain(), std::vector<std::string>(8, "??"));
    EXPECT_EQ(state.linegain(), std::vector<std::string>(8, "??"));
    for (TextDisplay label :
         {TextDisplay::slot, TextDisplay::d2a1, TextDisplay::d2a2, TextDisplay::d2a3}) {
        EXPECT_EQ(state.text(label), "?");
    }
}

// The row order checked here is the one the command tests rely on, e.g. row 4 for Micgain and row
// 0 for the output Mute.
TEST(MicampStateTest, MessageGridsHaveTheirHeadingAndRowNames) {
    MicampState state;
    const std::vector<std::pair<CellGrid*, std::vector<std::string>>> grids{
        {&state.message(), {"Mic/Line", "Mute", "Phase", "Phantom", "Micgain", "Linegain"}},
        {&state.aoutmessage(), {"Mute", "Gain"}},
        {&state.aoutmessage1(), {"Mute", "Gain"}},
        {&state.aoutmessage11(), {"Mute", "Gain"}},
    };
    for (const auto& [grid, rowNames] : grids) {
        ASSERT_EQ(grid->columnCount(), 2);
        EXPECT_TRUE(grid->hasHeading());
        EXPECT_EQ(grid->heading(0), "Message");
        EXPECT_EQ(grid->heading(1), "");
        EXPECT_TRUE(grid->gridLines());
        ASSERT_EQ(grid->rowCount(), static_cast<int>(rowNames.size()));
        for (int row = 0; row < grid->rowCount(); ++row) {
            EXPECT_EQ(grid->text(row, 0), rowNames[static_cast<std::size_t>(row)]);
            EXPECT_EQ(grid->text(row, 1), "");
        }
    }
}

// Indexes past the last control, and negative ones, throw from the accessors themselves; the slot
// display exists only at index 0.
TEST(MicampStateTest, ControlsWithoutAnIndexAreMissing) {
    MicampState state;
    EXPECT_THROW(state.key(KeyArray::kmute, 8), MissingControl);
    EXPECT_THROW(state.key(KeyArray::aoutmute, 24), MissingControl);
    EXPECT_THROW(state.key(KeyArray::kphase, -1), MissingControl);
    EXPECT_THROW(state.text(TextDisplay::mlgain, 8), MissingControl);
    EXPECT_THROW(state.text(TextDisplay::slot, 1), MissingControl);
}

// The four amplifier key commands and what "0" and "1" show.
struct KeyCommandCase {
    const char* name;
    Command command;
    KeyArray array;
    // Row of message() that the command overwrites with its full argument text, in the grid's
    // order with Mic/Line first.
    int messageRow;
    // Caption and lit flag for value "0", then for value "1"; Setmode lights its key for "0", the
    // other three commands light theirs for "1".
    const char* zeroCaption;
    bool zeroLit;
    const char* oneCaption;
    bool oneLit;
};

const KeyCommandCase keyCommands[] = {
    {"Setmode", &MicampState::Setmode, KeyArray::kmicline, 0, "Line", true, "Mic", false},
    {"Setmute", &MicampState::Setmute, KeyArray::kmute, 1, "Norm", false, "Mute", true},
    {"Setphase", &MicampState::Setphase, KeyArray::kphase, 2, "Normal", false, "Reverse", true},
    {"Setphantom", &MicampState::Setphantom, KeyArray::kphantom, 3, "Off", false, "+48v", true},
};

class KeyCommandTest : public testing::TestWithParam<KeyCommandCase> {
protected:
    // Calls the case's member function pointer on this fixture's own state, so each test starts
    // from a fresh MicampState.
    void run(const std::string& args) { (state.*GetParam().command)(args); }
    MicampState state;
};

TEST_P(KeyCommandTest, ZeroAndOneSetCaptionAndLit) {
    const KeyCommandCase& c = GetParam();
    // Channel 8 lands on key index 7; the message row holds the whole argument text and the slot
    // display holds its first field.
    run("5,8,0");
    expectKey(state, c.array, 7, c.zeroCaption, c.zeroLit);
    EXPECT_EQ(state.message().text(c.messageRow, 1), "5,8,0");
    EXPECT_EQ(state.text(TextDisplay::slot), "5");
    run("6,8,1");
    expectKey(state, c.array, 7, c.oneCaption, c.oneLit);
    EXPECT_EQ(state.message().text(c.messageRow, 1), "6,8,1");
    EXPECT_EQ(state.text(TextDisplay::slot), "6");
}

TEST_P(KeyCommandTest, OtherValueShowsQuestionMarkAndKeepsLit) {
    const KeyCommandCase& c = GetParam();
    // Each pass first sets a known face, so the lit flag before "2" is known; the unknown value
    // then changes only the caption, to "?".
    for (const char* value : {"0", "1"}) {
        run(std::string("5,3,") + value);
        const bool lit = state.key(c.array, 2).lit();
        run("5,3,2");
        expectKey(state, c.array, 2, "?", lit);
    }
}

TEST_P(KeyCommandTest, ChannelBelowOneChangesOnlyMessageRowAndSlot) {
    const KeyCommandCase& c = GetParam();
    // Zero, negative, non-numeric, empty, absent and INT_MIN channel fields all count as below
    // one; each runs on a fresh state so an earlier case cannot hide a change.
    for (const std::string args : {"7,0,1", "7,-3,1", "7,x,1", "7,,1", "7", "7,-2147483648,1"}) {
        MicampState fresh;
        const auto before = controls(fresh);
        (fresh.*c.command)(args);
        // No control changes, yet the message row and slot still take the text, so those two are
        // written before the channel is checked.
        EXPECT_EQ(controls(fresh), before) << args;
        EXPECT_EQ(fresh.message().text(c.messageRow, 1), args);
        EXPECT_EQ(fresh.text(TextDisplay::slot), "7");
    }
}

TEST_P(KeyCommandTest, ChannelAboveEightFailsAfterMessageRowAndSlot) {
    const KeyCommandCase& c = GetParam();
    // INT_MAX and a number too large for int are treated as above eight and throw, rather than
    // being read as an unreadable channel that would be ignored.
    for (const std::string args : {"4,9,1", "4,2147483647,1", "4,99999999999,0"}) {
        MicampState fresh;
        const auto before = controls(fresh);
        EXPECT_THROW((fresh.*c.command)(args), MissingControl) << args;
        // The throw leaves every control as it was, while the message row and slot already hold
        // the new text.
        EXPECT_EQ(controls(fresh), before) << args;
        EXPECT_EQ(fresh.message().text(c.messageRow, 1), args);
        EXPECT_EQ(fresh.text(TextDisplay::slot), "4");
    }
}

// Names each instance after its command, e.g.
// AmplifierKeys/KeyCommandTest.ZeroAndOneSetCaptionAndLit/Setmute.
INSTANTIATE_TEST_SUITE_P(AmplifierKeys, KeyCommandTest, testing::ValuesIn(keyCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// Only "0" and "1", in any case, choose a face; the splitter trims only fields before a comma.
TEST(MicampStateTest, ValueMustBeExactlyZeroOrOne) {
    // Traced: "5,1, 1 ,x" splits into 5, " 1 " and x; the middle field comes before a comma, so it
    // is trimmed to "1" and gives Mute, while in "5,1, 1" the last field keeps its space and gives
    // "?". A fourth field is ignored, and an empty or absent value gives "?".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"5,1,1", "Mute"}, {"5,1,0", "Norm"}, {"5,1,00", "?"},       {"5,1,1.0", "?"},
        {"5,1, 1", "?"},   {"5,1,1 ", "?"},   {"5,1, 1 ,x", "Mute"}, {"5,1,1,0", "Mute"},
        {"5,1,", "?"},     {"5,1", "?"},      {"5, 1 ,0", "Norm"},
    };
    for (const auto& [args, caption] : cases) {
        MicampState state;
        state.Setmute(args);
        EXPECT_EQ(state.key(KeyArray::kmute, 0).caption(), caption) << args;
    }
}

TEST(MicampStateTest, LineModeShowsLineGainNotYetReceived) {
    MicampState state;
    state.Setmode("5,2,0");
    EXPECT_EQ(state.message().text(0, 1), "5,2,0");
    EXPECT_EQ(state.text(TextDisplay::slot), "5");
    expectKey(state, KeyArray::kmicline, 1, "Line", true);
    EXPECT_EQ(state.text(TextDisplay::mlgain, 1), "??");
}

TEST(MicampStateTest, GainOfTheOtherModeIsStoredAndShownOnModeChange) {
    MicampState state;
    state.Setmode("5,2,0");
    // A mic gain that arrives in Line mode goes only to micgain() and message row 4; the shared
    // display keeps the line gain until Setmode picks Mic.
    state.Setmicgain("5,2,30");
    EXPECT_EQ(state.message().text(4, 1), "5,2,30");
    EXPECT_EQ(state.text(TextDisplay::mlgain, 1), "??");
    EXPECT_EQ(state.micgain()[1], "30");
    state.Setmode("5,2,1");
    expectKey(state, KeyArray::kmicline, 1, "Mic", false);
    EXPECT_EQ(state.text(TextDisplay::mlgain, 1), "30");
}

TEST(MicampStateTest, GainOfTheShownModeIsShownAtOnce) {
    MicampState state;
    state.Setmode("5,4,1");
    // Gain text is stored and shown verbatim, sign and unit included.
    state.Setmicgain("5,4,-12.5 dB");
    EXPECT_EQ(state.text(TextDisplay::mlgain, 3), "-12.5 dB");
    state.Setmode("5,4,0");
    state.Setlinegain("5,4,3");
    EXPECT_EQ(state.message().text(5, 1), "5,4,3");
    EXPECT_EQ(state.text(TextDisplay::mlgain, 3), "3");
    EXPECT_EQ(state.linegain()[3], "3");
    state.Setmode("5,4,1");
    // Going back to Mic shows the mic gain kept from before, not the line gain shown last.
    EXPECT_EQ(state.text(TextDisplay::mlgain, 3), "-12.5 dB");
}

TEST(MicampStateTest, GainWithoutModeIsStoredButNotShown) {
    MicampState state;
    // Before any mode arrives the display keeps "00"; both gains are still stored, and the later
    // Setmode shows the line one.
    state.Setlinegain("1,1,12");
    state.Setmicgain("1,1,40");
    EXPECT_EQ(state.text(TextDisplay::mlgain, 0), "00");
    state.Setmode("1,1,0");
    EXPECT_EQ(state.text(TextDisplay::mlgain, 0), "12");
    state.Setmode("1,1,7");  // "?" keeps the display
    EXPECT_EQ(state.key(KeyArray::kmicline, 0).caption(), "?");
    // With the mode unknown, new gains are stored, but the display keeps the value from the last
    // known mode.
    state.Setlinegain("1,1,13");
    state.Setmicgain("1,1,41");
    EXPECT_EQ(state.text(TextDisplay::mlgain, 0), "12");
    EXPECT_EQ(state.linegain()[0], "13");
    EXPECT_EQ(state.micgain()[0], "41");
}

TEST(MicampStateTest, GainCommandFailuresLeaveGainsAlone) {
    MicampState state;
    const auto before = controls(state);
    // Channel 0 is ignored and channel 9 throws, yet both message rows take their text and no
    // stored gain or display changes.
    state.Setmicgain("2,0,9");
    EXPECT_THROW(state.Setlinegain("2,9,9"), MissingControl);
    EXPECT_EQ(controls(state), before);
    EXPECT_EQ(state.message().text(4, 1), "2,0,9");
    EXPECT_EQ(state.message().text(5, 1), "2,9,9");
}

TEST(MicampStateTest, MessageRowKeepsOnlyTheLatestArgument) {
    MicampState state;
    // The fourth field stays verbatim in the first message; the second call replaces it, and no
    // other row is written.
    state.Setphase("1,1,1,extra");
    state.Setphase("2,2,0");
    EXPECT_EQ(state.message().text(2, 1), "2,2,0");
    EXPECT_EQ(column1(state.message()), (std::vector<std::string>{"", "", "2,2,0", "", "", ""}));
}

TEST(MicampStateTest, AnalogOutputExamplesInSequence) {
    MicampState state;
    // Output index is row × 8 + channel − 1: A is the first module seen, so it binds d2a1 and row
    // 0, and channel 3 gives index 2; B then takes row 1, so B,1 gives 8.
    state.Setaoutgain("A,3,12");
    EXPECT_EQ(state.aoutmessage().text(1, 1), "A,3,12");
    EXPECT_EQ(state.text(TextDisplay::d2a1), "A");
    EXPECT_EQ(state.text(TextDisplay::aoutgain, 2), "12");

    state.Setaoutgain("B,1,7");
    EXPECT_EQ(state.text(TextDisplay::d2a2), "B");
    EXPECT_EQ(state.text(TextDisplay::aoutgain, 8), "7");

    // The mute command writes message row 0 and the slot display, and it uses the binding made by
    // the gain commands.
    state.Setaoutmute("B,1,1");
    EXPECT_EQ(state.aoutmessage().text(0, 1), "B,1,1");
    EXPECT_EQ(state.text(TextDisplay::slot), "B");
    expectKey(state, KeyArray::aoutmute, 8, "Mute", true);

    state.Setaoutmute("C,2,1");  // not bound yet: row 0, and no binding
    expectKey(state, KeyArray::aoutmute, 1, "Mute", true);
    EXPECT_EQ(state.text(TextDisplay::d2a3), "?");

    // Module names match without regard to letter case, so "b" addresses B's row.
    state.Setaoutmute("b,1,0");
    expectKey(state, KeyArray::aoutmute, 8, "Norm", false);
    // An unknown value gives "?" and keeps the lit flag, here dark from the "0" before it.
    state.Setaoutmute("b,1,x");
    expectKey(state, KeyArray::aoutmute, 8, "?", false);

    // Only aoutmessage() is written by these commands; the other two output grids stay empty.
    EXPECT_EQ(column1(state.aoutmessage1()), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(column1(state.aoutmessage11()), (std::vector<std::string>{"", ""}));
}

struct OutputCase {
    std::string module;
    std::string channel;
    // Expected zero-based output index, row × 8 + channel − 1.
    int outputIndex;
};

// With A, B and C bound to rows 0, 1 and 2.
class OutputIndexTest : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputIndexTest, ModuleAndChannelAddressOneOutput) {
    const OutputCase& c = GetParam();
    MicampState state;
    for (const char* args : {"A,1,0", "B,1,0", "C,1,0"}) state.Setaoutgain(args);
    // The gain text "gain" marks which display was written.
    state.Setaoutgain(c.module + "," + c.channel + ",gain");
    state.Setaoutmute(c.module + "," + c.channel + ",1");
    EXPECT_EQ(state.text(TextDisplay::aoutgain, c.outputIndex), "gain");
    expectKey(state, KeyArray::aoutmute, c.outputIndex, "Mute", true);
    EXPECT_EQ(state.text(TextDisplay::d2a1), "A");
    EXPECT_EQ(state.text(TextDisplay::d2a2), "B");
    EXPECT_EQ(state.text(TextDisplay::d2a3), "C");
}

// Channels outside 1..8 spill into a neighbouring row: A,9 gives 0 × 8 + 8 = 8 and C,-7 gives 16 −
// 8 = 8. With all three labels taken, unknown, empty and "?" modules fall back to row 0, e.g. D,1
// gives 0.
INSTANTIATE_TEST_SUITE_P(Rows, OutputIndexTest,
                         testing::Values(OutputCase{"A", "1", 0}, OutputCase{"A", "8", 7},
                                         OutputCase{"a", "3", 2}, OutputCase{"B", "1", 8},
                                         OutputCase{"b", "8", 15}, OutputCase{"C", "1", 16},
                                         OutputCase{"C", "8", 23}, OutputCase{"A", "9", 8},
                                         OutputCase{"B", "9", 16}, OutputCase{"B", "0", 7},
                                         OutputCase{"C", "-7", 8}, OutputCase{"D", "1", 0},
                                         OutputCase{"?", "2", 1}, OutputCase{"", "4", 3}));

// With no module bound, "?" addresses the second row, so channel 1 lands on index 8, and none of
// the three labels changes.
TEST(MicampStateTest, QuestionMarkModuleBindsNothingAndAddressesRowOne) {
    MicampState state;
    state.Setaoutgain("?,1,4");
    EXPECT_EQ(state.text(TextDisplay::aoutgain, 8), "4");
    for (TextDisplay label : {TextDisplay::d2a1, TextDisplay::d2a2, TextDisplay::d2a3}) {
        EXPECT_EQ(state.text(label), "?");
    }
}

TEST(MicampStateTest, FourthModuleFindsNoRow) {
    MicampState state;
    for (const char* args : {"A,1,0", "B,1,0", "C,1,0"}) state.Setaoutgain(args);
    // All three labels are taken, so D binds nothing, leaves C in d2a3 and addresses row 0.
    state.Setaoutgain("D,1,5");
    EXPECT_EQ(state.text(TextDisplay::aoutgain, 0), "5");
    EXPECT_EQ(state.text(TextDisplay::d2a3), "C");
}

TEST(MicampStateTest, NegativeOutputIndexStopsAfterMessageAndBinding) {
    MicampState state;
    auto before = controls(state);
    // Channel 0 gives index −1: the binding to d2a1 still happens and nothing else changes, so the
    // expected snapshot gains only that label.
    state.Setaoutgain("A,0,5");
    EXPECT_EQ(state.aoutmessage().text(1, 1), "A,0,5");
    EXPECT_EQ(state.text(TextDisplay::d2a1), "A");
    before["d2a1"] = "A";
    EXPECT_EQ(controls(state), before);

    // Z is unbound, so it addresses row 0, and channel −1 gives index −2; only the message row and
    // slot take the text.
    state.Setaoutmute("Z,-1,1");
    EXPECT_EQ(state.aoutmessage().text(0, 1), "Z,-1,1");
    EXPECT_EQ(state.text(TextDisplay::slot), "Z");
    EXPECT_EQ(controls(state), before);
}

TEST(MicampStateTest, OutputIndexBeyondTheLastRowFails) {
    MicampState state;
    for (const char* args : {"A,1,0", "B,1,0", "C,1,0"}) state.Setaoutgain(args);
    const auto before = controls(state);
    // C is on row 2, so channel 9 gives 16 + 8 = 24, one past the last output; the message row is
    // written before the throw.
    EXPECT_THROW(state.Setaoutgain("C,9,5"), MissingControl);
    EXPECT_EQ(state.aoutmessage().text(1, 1), "C,9,5");
    EXPECT_THROW(state.Setaoutmute("c,2147483647,1"), MissingControl);
    EXPECT_EQ(state.aoutmessage().text(0, 1), "c,2147483647,1");
    EXPECT_EQ(state.text(TextDisplay::slot), "c");
    EXPECT_EQ(controls(state), before);
}

TEST(MicampStateTest, FailedGainCommandStillBindsItsModule) {
    MicampState state;
    // Channel 25 fails, but A is already bound, so binding happens before the index is checked.
    EXPECT_THROW(state.Setaoutgain("A,25,5"), MissingControl);
    EXPECT_EQ(state.text(TextDisplay::d2a1), "A");
}

// Events use the enum's integer value, so equal strings mean the same control and index.
std::string keyEvent(KeyArray array, int index) {
    return "key " + std::to_string(static_cast<int>(array)) + "(" + std::to_string(index) + ")";
}

std::string textEvent(TextDisplay display, int index) {
    return "text " + std::to_string(static_cast<int>(display)) + "(" + std::to_string(index) + ")";
}

// Appends each notification in call order, so tests can check which controls changed and in what
// sequence.
class Recorder : public MicampObserver {
public:
    void keyChanged(KeyArray array, int index) override {
        events.push_back(keyEvent(array, index));
    }
    void textChanged(TextDisplay display, int index) override {
        events.push_back(textEvent(display, index));
    }
    std::vector<std::string> events;
};

TEST(MicampStateTest, ObserverHearsOnlyRealChanges) {
    MicampState state;
    Recorder recorder;
    state.setObserver(&recorder);
    // The first command changes the slot display (index 0) before the key.
    state.Setmute("5,8,1");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{textEvent(TextDisplay::slot, 0),
                                                         keyEvent(KeyArray::kmute, 7)}));
    recorder.events.clear();
    // Repeating a command sends nothing. The first "2" sends one key event as the caption turns to
    // "?", and repeating it sends none.
    state.Setmute("5,8,1");
    state.Setmute("5,8,2");
    state.Setmute("5,8,2");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{keyEvent(KeyArray::kmute, 7)}));
    recorder.events.clear();
    state.Setmode("5,1,0");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{keyEvent(KeyArray::kmicline, 0),
                                                         textEvent(TextDisplay::mlgain, 0)}));
    recorder.events.clear();
    // No slot event is expected; the module binding is reported before the gain display it leads
    // to.
    state.Setaoutgain("A,3,12");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{textEvent(TextDisplay::d2a1, 0),
                                                         textEvent(TextDisplay::aoutgain, 2)}));
}

}  // namespace
}  // namespace orvik
