/*
 * Applies mic/line amplifier and analog output commands to the window's keys, text displays and
 * message grids, and tells the optional observer about each key or text that really changes. Every
 * public Set handler goes through serve, whose switch picks one apply, key or gain helper. Each
 * helper first writes the raw argument into its message grid row, then cuts the module, channel
 * and value fields, and only then checks the addressed control. A missing control comes back as a
 * LineFailure, which the Set handlers raise as MissingControl. The stored mic and line gains work
 * with the mode key: the gain that the key selects is copied into the mlgain display.
 */
#include "MicampState.h"

#include <utility>

#include "MicampObserver.h"
#include "MissingControl.h"
#include "protocol/FieldValue.h"
#include "protocol/Splitters.h"

namespace orvik {

namespace {

// Rows of the message grid, one per amplifier command.
constexpr int modeRow = 0;
constexpr int muteRow = 1;
constexpr int phaseRow = 2;
constexpr int phantomRow = 3;
constexpr int micgainRow = 4;
constexpr int linegainRow = 5;

// Rows of the output message grids.
constexpr int aoutMuteRow = 0;
constexpr int aoutGainRow = 1;

// Each bound module addresses eight consecutive outputs, so three rows of eight fill the
// outputCount of 24.
constexpr int outputsPerRow = 8;
// Text of an unassigned module label and the starting slot; bindModule treats a row whose label is
// exactly this text as free.
const std::string unbound = "?";

// Row names go in the order given, so their order must match the row constants above; the handlers
// later write argument text into column 1 of the row with the matching index.
void layOutMessageGrid(CellGrid& grid, std::initializer_list<const char*> rowNames) {
    grid.setHasHeading(true);
    grid.setHeading(0, "Message");
    grid.setGridLines(true);
    for (const char* name : rowNames) grid.addRow({name});
}

// Relies on every KeyArray and TextDisplay value being a valid index of keys_ and texts_.
std::size_t slotOf(KeyArray array) { return static_cast<std::size_t>(array); }
std::size_t slotOf(TextDisplay display) { return static_cast<std::size_t>(display); }

template <typename Controls>
bool hasControl(const Controls& controls, std::int64_t index) {
    // A 64-bit signed index lets a negative or oversized channel from the line fail this test
    // instead of wrapping in a size_t conversion.
    return index >= 0 && index < static_cast<std::int64_t>(controls.size());
}

std::string missingControlText(std::int64_t index) {
    return "no control with index " + std::to_string(index);
}

[[noreturn]] void raiseMissingControl(const std::string& what) { throw MissingControl(what); }

// The handlers check a control before its first access, so a line without its
// control returns this with what it changed so far, as if it had thrown there.
LineFailure missingControl(std::int64_t index) {
    // Raising this later throws the same MissingControl, with the same text, that controlAt would
    // have thrown.
    return {missingControlText(index), raiseMissingControl};
}

// Only a failure that tests true is raised; the handlers return {} when there is nothing to
// report.
void raiseFailure(const LineFailure& failure) {
    if (failure) failure.raise();
}

// The control at index, or MissingControl when the window has none there.
template <typename Controls>
auto& controlAt(Controls& controls, std::int64_t index) {
    // Works for the const and non-const containers alike, because the reference type follows
    // Controls.
    if (!hasControl(controls, index)) raiseMissingControl(missingControlText(index));
    return controls[static_cast<std::size_t>(index)];
}

}  // namespace

MicampState::MicampState()
    : micgain_(channelCount, "??"),
      linegain_(channelCount, "??"),
      message_(2),
      aoutmessage_(2),
      aoutmessage1_(2),
      aoutmessage11_(2) {
    for (KeyArray array :
         {KeyArray::kmicline, KeyArray::kmute, KeyArray::kphase, KeyArray::kphantom}) {
        keys_[slotOf(array)].resize(channelCount);
    }
    // Outputs are indexed across the three module rows, so output 9 of the second row is index 8 +
    // 8 = 16.
    keys_[slotOf(KeyArray::aoutmute)].resize(outputCount);
    texts_[slotOf(TextDisplay::mlgain)].assign(channelCount, "00");
    texts_[slotOf(TextDisplay::aoutgain)].assign(outputCount, "00");
    for (TextDisplay single :
         {TextDisplay::slot, TextDisplay::d2a1, TextDisplay::d2a2, TextDisplay::d2a3}) {
        // Each single label holds exactly one entry, which label() reads with front().
        texts_[slotOf(single)].assign(1, unbound);
    }
    layOutMessageGrid(message_, {"Mic/Line", "Mute", "Phase", "Phantom", "Micgain", "Linegain"});
    for (CellGrid* grid : {&aoutmessage_, &aoutmessage1_, &aoutmessage11_}) {
        layOutMessageGrid(*grid, {"Mute", "Gain"});
    }
}

const KeyState& MicampState::key(KeyArray array, int index) const {
    return controlAt(keys_[slotOf(array)], index);
}

const std::string& MicampState::text(TextDisplay display, int index) const {
    return controlAt(texts_[slotOf(display)], index);
}

void MicampState::restoreKey(KeyArray array, int index, std::string_view caption, bool lit) {
    KeyState& key = controlAt(keys_[slotOf(array)], index);
    const bool changed = key.setcaption(caption);
    // setlit stands left of || so that it runs even when the caption changed; the observer hears
    // once for either change.
    if ((key.setlit(lit) || changed) && observer_) observer_->keyChanged(array, index);
}

void MicampState::restoreText(TextDisplay display, int index, const std::string& text) {
    setText(display, index, text);
}

// Only the stored gains change; the mlgain display is not updated and the observer is not told.
void MicampState::restoreGains(int index, std::string micgain, std::string linegain) {
    controlAt(micgain_, index) = std::move(micgain);
    controlAt(linegain_, index) = std::move(linegain);
}

// The std::string argument is viewed by serve for the call only, and a returned failure becomes
// its MissingControl exception here.
void MicampState::Setmode(std::string args) { raiseFailure(serve(Command::AdInpMode, args)); }
void MicampState::Setmute(std::string args) { raiseFailure(serve(Command::AdMute, args)); }
void MicampState::Setphase(std::string args) { raiseFailure(serve(Command::AdPhase, args)); }
void MicampState::Setphantom(std::string args) { raiseFailure(serve(Command::AdPhanPow, args)); }
void MicampState::Setmicgain(std::string args) { raiseFailure(serve(Command::AdMicLevel, args)); }
void MicampState::Setlinegain(std::string args) { raiseFailure(serve(Command::AdLineLevel, args)); }
void MicampState::Setaoutgain(std::string args) { raiseFailure(serve(Command::DaOutLevel, args)); }
void MicampState::Setaoutmute(std::string args) { raiseFailure(serve(Command::DaMute, args)); }

LineFailure MicampState::serve(Command command, std::string_view args) {
    static constexpr KeyFaces muteFaces{{"Norm", false}, {"Mute", true}};
    static constexpr KeyFaces phaseFaces{{"Normal", false}, {"Reverse", true}};
    static constexpr KeyFaces phantomFaces{{"Off", false}, {"+48v", true}};
    switch (command) {
        case Command::AdInpMode:
            return applyMode(args);
        case Command::AdMute:
            return setAmplifierKey(muteRow, KeyArray::kmute, muteFaces, args);
        case Command::AdPhase:
            return setAmplifierKey(phaseRow, KeyArray::kphase, phaseFaces, args);
        case Command::AdPhanPow:
            return setAmplifierKey(phantomRow, KeyArray::kphantom, phantomFaces, args);
        case Command::AdMicLevel:
            return storeGain(micgainRow, "Mic", micgain_, args);
        case Command::AdLineLevel:
            return storeGain(linegainRow, "Line", linegain_, args);
        case Command::DaOutLevel:
            return applyAoutgain(args);
        case Command::DaMute:
            return applyAoutmute(args);
        // Commands for routing or meters reach here only by a wrong call and change nothing.
        default:
            return {};
    }
}

LineFailure MicampState::applyMode(std::string_view args) {
    static constexpr KeyFaces faces{{"Line", true}, {"Mic", false}};
    const Fields fields = takeAmplifierFields(modeRow, args);
    // A channel of 0, or one that is missing or not a number, gives -1: the message row and slot
    // are already written, and nothing else changes.
    if (fields.channelIndex < 0) return {};
    const std::int64_t i = fields.channelIndex;
    if (!hasControl(keys_[slotOf(KeyArray::kmicline)], i)) return missingControl(i);
    // Example "M,3,0": key 2 shows "Line", lit, and display 2 takes linegain_[2]; "1" shows "Mic",
    // unlit, with micgain_[2]; any other value shows "?" and leaves the display alone.
    switch (setKey(KeyArray::kmicline, i, fields.value, faces)) {
        case KeyValue::zero:
            // The index is in range because the gain vectors have channelCount entries, like the
            // mode keys checked above.
            setText(TextDisplay::mlgain, i, linegain_[std::size_t(i)]);
            break;
        case KeyValue::one:
            setText(TextDisplay::mlgain, i, micgain_[std::size_t(i)]);
            break;
        case KeyValue::other:
            break;
    }
    return {};
}

LineFailure MicampState::applyAoutgain(std::string_view args) {
    aoutmessage_.setText(aoutGainRow, 1, args);
    const Fields fields = takeFields(args);
    // Binding happens before the index test, so a gain for an output the window lacks still claims
    // a free row.
    bindModule(fields.module);
    // Example: the first gain with module "A", channel 3 binds d2a1 to "A" and gives index 2; a
    // module bound second, channel 3, gives 2 + 8 = 10.
    const std::int64_t i = fields.channelIndex + rowOffset(fields.module);
    if (i < 0) return {};
    if (!hasControl(texts_[slotOf(TextDisplay::aoutgain)], i)) return missingControl(i);
    setText(TextDisplay::aoutgain, i, fields.value);
    return {};
}

LineFailure MicampState::applyAoutmute(std::string_view args) {
    static constexpr KeyFaces faces{{"Norm", false}, {"Mute", true}};
    aoutmessage_.setText(aoutMuteRow, 1, args);
    const Fields fields = takeFields(args);
    // Unlike the gain command, the mute command also shows its module in the slot label.
    setText(TextDisplay::slot, 0, fields.module);
    // A mute command never binds: an unbound module addresses the first row.
    const std::int64_t i = fields.channelIndex + rowOffset(fields.module);
    if (i < 0) return {};
    if (!hasControl(keys_[slotOf(KeyArray::aoutmute)], i)) return missingControl(i);
    setKey(KeyArray::aoutmute, i, fields.value, faces);
    return {};
}

// The fields are views into the text that args views, so they are valid only while that text
// lives. Example "M1,3,1" gives module "M1", channelIndex 2, value "1".
MicampState::Fields MicampState::takeFields(std::string_view args) {
    Fields fields;
    fields.module = cutField(args, ',');
    // An empty or non-numeric channel reads as 0, so its index is -1, which every caller treats as
    // no channel.
    fields.channelIndex = std::int64_t{fieldInt(cutField(args, ','))} - 1;
    fields.value = cutField(args, ',');
    return fields;
}

// Only a value of exactly "0" or "1" counts; " 1" or "01" is other.
MicampState::KeyValue MicampState::keyValue(std::string_view value) {
    if (equalsIgnoreCase(value, "0")) return KeyValue::zero;
    if (equalsIgnoreCase(value, "1")) return KeyValue::one;
    return KeyValue::other;
}

// The message row takes the whole argument before any field is cut off it.
MicampState::Fields MicampState::takeAmplifierFields(int messageRow, std::string_view args) {
    // Written before the fields are cut, so the row shows the argument even when the command then
    // ends on a missing control.
    message_.setText(messageRow, 1, args);
    Fields fields = takeFields(args);
    setText(TextDisplay::slot, 0, fields.module);
    return fields;
}

LineFailure MicampState::setAmplifierKey(int messageRow, KeyArray array, const KeyFaces& faces,
                                         std::string_view args) {
    const Fields fields = takeAmplifierFields(messageRow, args);
    // Negative means channel 0 or no number; only the message row and slot have changed.
    if (fields.channelIndex < 0) return {};
    if (!hasControl(keys_[slotOf(array)], fields.channelIndex))
        return missingControl(fields.channelIndex);
    setKey(array, fields.channelIndex, fields.value, faces);
    return {};
}

// The display follows a gain only while the mode key shows that gain's mode;
// the gain is kept either way for the next mode change.
LineFailure MicampState::storeGain(int messageRow, const char* modeCaption,
                                   std::vector<std::string>& gains, std::string_view args) {
    const Fields fields = takeAmplifierFields(messageRow, args);
    const std::int64_t i = fields.channelIndex;
    if (i < 0) return {};
    // The check on the mode keys also covers gains[i], since both have channelCount entries.
    if (!hasControl(keys_[slotOf(KeyArray::kmicline)], i)) return missingControl(i);
    const KeyState& mode = keys_[slotOf(KeyArray::kmicline)][static_cast<std::size_t>(i)];
    // A mode key showing "?" after an unknown mode value matches neither caption, so only the
    // stored gain changes.
    if (equalsIgnoreCase(mode.caption(), modeCaption)) {
        setText(TextDisplay::mlgain, i, fields.value);
    }
    // Example: mode caption "Mic", "M,2,35" to micgain: display 1 shows "35" and micgain_[1]
    // becomes "35"; with caption "Line" only micgain_[1] changes.
    gains[static_cast<std::size_t>(i)] = fields.value;
    return {};
}

// Caption first, then the lit flag; a value that is neither "0" nor "1" leaves the flag.
MicampState::KeyValue MicampState::setKey(KeyArray array, std::int64_t index,
                                          std::string_view value, const KeyFaces& faces) {
    KeyState& key = controlAt(keys_[slotOf(array)], index);
    const KeyValue chosen = keyValue(value);
    bool changed = false;
    if (chosen == KeyValue::other) {
        // The lit flag keeps whatever it showed before.
        changed = key.setcaption("?");
    } else {
        const KeyFace& face = chosen == KeyValue::zero ? faces.zero : faces.one;
        changed = key.setcaption(face.caption);
        // setlit runs first so that it is not skipped when the caption changed.
        changed = key.setlit(face.lit) || changed;
    }
    // The narrowing cast keeps the value, because an index with a control is below outputCount.
    if (changed && observer_) observer_->keyChanged(array, static_cast<int>(index));
    return chosen;
}

void MicampState::setText(TextDisplay display, std::int64_t index, std::string_view text) {
    std::string& shown = controlAt(texts_[slotOf(display)], index);
    // Equal text sends no notice, so repeating a command does not make the observer redraw.
    if (shown == text) return;
    shown = text;
    if (observer_) observer_->textChanged(display, static_cast<int>(index));
}

// The first three distinct modules seen in gain commands take the three rows in turn.
void MicampState::bindModule(std::string_view module) {
    constexpr TextDisplay rows[] = {TextDisplay::d2a1, TextDisplay::d2a2, TextDisplay::d2a3};
    for (TextDisplay row : rows) {
        // A module that already labels a row, in any letter case, needs nothing.
        if (equalsIgnoreCase(module, label(row))) return;
    }
    // With all three rows taken a fourth module binds nowhere, and rowOffset then sends it to the
    // first row.
    for (TextDisplay row : rows) {
        // A free row is found by an exact match with the unbound text.
        if (label(row) == unbound) {
            setText(row, 0, module);
            return;
        }
    }
}

// d2a2 is tested before d2a3; anything else, bound to the first row or not, is row 0.
std::int64_t MicampState::rowOffset(std::string_view module) const {
    // A module that matches no label gets offset 0, the same as one bound to d2a1.
    if (equalsIgnoreCase(module, label(TextDisplay::d2a2))) return outputsPerRow;
    if (equalsIgnoreCase(module, label(TextDisplay::d2a3))) return 2 * outputsPerRow;
    return 0;
}

const std::string& MicampState::label(TextDisplay display) const {
    // front() is safe for the single labels, which the constructor sizes to one entry; a
    // multi-entry display would give its first entry.
    return texts_[slotOf(display)].front();
}

}  // namespace orvik
