#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KeyState.h"
#include "MicampControl.h"
#include "grid/CellGrid.h"
#include "protocol/MicampCommands.h"

namespace orvik {

class MicampObserver;

// The state of the Mic/Line Amps window: eight mic/line amplifier channels and
// three rows of eight analog outputs, with the latest argument text of each
// command kind. It is created in the state the window opens with.
//
// A command naming a channel or output the window has no control for throws
// MissingControl at its first access to that control; what it changed before
// (message row, slot, module binding) stays changed.
class MicampState : public MicampCommands {
public:
    static constexpr int channelCount = 8;
    static constexpr int outputCount = 24;

    MicampState();

    void setObserver(MicampObserver* observer) { observer_ = observer; }

    // Mic/line amplifier: module, channel 1-8, value.
    void Setmode(std::string args) override;
    void Setmute(std::string args) override;
    void Setphase(std::string args) override;
    void Setphantom(std::string args) override;
    void Setmicgain(std::string args) override;
    void Setlinegain(std::string args) override;
    // Analog outputs: module identifier, channel, value.
    void Setaoutgain(std::string args) override;
    void Setaoutmute(std::string args) override;
    // The same handlers on the line's own bytes, with a missing control returned.
    LineFailure serve(Command command, std::string_view args) override;

    // Both throw MissingControl for an index without a control.
    const KeyState& key(KeyArray array, int index) const;
    const std::string& text(TextDisplay display, int index = 0) const;

    // Latest gain received per channel, shown only while its mode is selected.
    const std::vector<std::string>& micgain() const { return micgain_; }
    const std::vector<std::string>& linegain() const { return linegain_; }

    // Snapshot loading sets what the window shows directly; the observer hears of it.
    // Any index without a control throws MissingControl.
    void restoreKey(KeyArray array, int index, std::string_view caption, bool lit);
    void restoreText(TextDisplay display, int index, const std::string& text);
    void restoreGains(int index, std::string micgain, std::string linegain);

    CellGrid& message() { return message_; }
    CellGrid& aoutmessage() { return aoutmessage_; }
    // Laid out like aoutmessage but never written: every output command reports there.
    CellGrid& aoutmessage1() { return aoutmessage1_; }
    CellGrid& aoutmessage11() { return aoutmessage11_; }

private:
    struct KeyFace {
        const char* caption;
        bool lit;
    };
    // What a key shows for the values "0" and "1"; any other value shows "?".
    struct KeyFaces {
        KeyFace zero;
        KeyFace one;
    };
    enum class KeyValue { zero, one, other };
    // Views of the argument text.
    struct Fields {
        std::string_view module;
        std::int64_t channelIndex;  // wide, so that channel - 1 + row offset cannot overflow
        std::string_view value;
    };

    static Fields takeFields(std::string_view args);
    static KeyValue keyValue(std::string_view value);

    // A control that the window lacks is returned before it is touched.
    LineFailure applyMode(std::string_view args);
    LineFailure applyAoutgain(std::string_view args);
    LineFailure applyAoutmute(std::string_view args);
    Fields takeAmplifierFields(int messageRow, std::string_view args);
    LineFailure setAmplifierKey(int messageRow, KeyArray array, const KeyFaces& faces,
                                std::string_view args);
    LineFailure storeGain(int messageRow, const char* modeCaption, std::vector<std::string>& gains,
                          std::string_view args);
    KeyValue setKey(KeyArray array, std::int64_t index, std::string_view value,
                    const KeyFaces& faces);
    void setText(TextDisplay display, std::int64_t index, std::string_view text);
    void bindModule(std::string_view module);
    std::int64_t rowOffset(std::string_view module) const;
    const std::string& label(TextDisplay display) const;

    std::array<std::vector<KeyState>, 5> keys_;
    std::array<std::vector<std::string>, 6> texts_;
    std::vector<std::string> micgain_;
    std::vector<std::string> linegain_;
    CellGrid message_;
    CellGrid aoutmessage_;
    CellGrid aoutmessage1_;
    CellGrid aoutmessage11_;
    MicampObserver* observer_ = nullptr;
};

}  // namespace orvik
