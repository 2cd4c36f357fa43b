#include "RoutingState.h"

#include <limits>
#include <utility>

#include "ChannelTable.h"
#include "LinkList.h"
#include "MixerMatrix.h"
#include "MissingGrid.h"
#include "grid/OutOfRange.h"
#include "protocol/FieldValue.h"
#include "protocol/Splitters.h"

namespace orvik {

namespace {

// Rows computed from field values can exceed what a grid index holds.
int rowIndex(std::int64_t row) {
    if (row < 0 || row > std::numeric_limits<int>::max()) {
        throw OutOfRange("row index out of range");
    }
    return static_cast<int>(row);
}

std::int64_t sumRowOfChannel(std::int32_t n) { return sumRow(std::int64_t{n} - lastModuleChannel); }

bool selectsInput(std::string_view direction) { return fieldNumber(direction) == 0; }

bool startsWith(std::string_view text, char c) { return !text.empty() && text.front() == c; }

[[noreturn]] void raiseMissingGrid(const std::string& what) { throw MissingGrid(what); }

constexpr const char* noModuleText = "no module for this channel";

LineFailure noModule() { return {noModuleText, raiseMissingGrid}; }

}  // namespace

// Each table is built on its first use: a fresh state is cheap, and a table
// looks the same whenever it is first seen.
RoutingState::RoutingState() = default;

// Tables already shown are rebuilt in place, so their views follow.
void RoutingState::reset() {
    for (int i = 0; i < moduleCount; ++i) {
        if (lbin_[i].built) Init(lbin_[i].grid, ChannelDirection::Input, i);
        if (lbout_[i].built) Init(lbout_[i].grid, ChannelDirection::Output, i);
    }
    if (mixerBuilt_) buildmixer();
    if (linksBuilt_) build_lblink();
    orvikmodule_ = 0;
    fcol_ = 0;
    frow_ = 0;
    indexed_ = false;
}

CellGrid& RoutingState::lbmixer() {
    if (!mixerBuilt_) buildmixer();
    return lbmixer_;
}

CellGrid& RoutingState::lblink() {
    if (!linksBuilt_) build_lblink();
    return lblink_;
}

void RoutingState::buildmixer() {
    buildMixerMatrix(lbmixer_);
    mixerBuilt_ = true;
    reindex();
}

void RoutingState::build_lblink() {
    buildLinkList(lblink_);
    linksBuilt_ = true;
    reindex();
}

// Built on first use after a change of the tables by other means than Addlink.
LinkIndex& RoutingState::linkIndex() {
    if (indexed_) return linkIndex_;
    linkIndex_.clearRows();
    for (int row = 0; row < lblink().rowCount(); ++row) linkIndex_.addRow(lblink().text(row, 0), row);
    linkIndex_.clearSlots();
    for (int k = 1; k <= sumCount; ++k) {
        const int row = static_cast<int>(sumRow(k));
        for (int column = firstSlotColumn; column <= lastSlotColumn; ++column) {
            std::string key = lbmixer().text(row, column);
            if (!key.empty()) linkIndex_.addSlot(splitcolon(key), {row, column});
        }
    }
    indexed_ = true;
    return linkIndex_;
}

CellGrid& RoutingState::lbin(std::int32_t module) { return moduleTable(true, module); }

CellGrid& RoutingState::lbout(std::int32_t module) { return moduleTable(false, module); }

CellGrid& RoutingState::moduleTable(bool input, std::int32_t module) {
    if (CellGrid* table = findModuleTable(input, module)) return *table;
    raiseMissingGrid(noModuleText);
}

CellGrid* RoutingState::findModuleTable(bool input, std::int32_t module) {
    if (module == -1) return nullptr;
    if (module < 0 || module >= moduleCount) throw OutOfRange("no tables for this module");
    ModuleTable& table = input ? lbin_[module] : lbout_[module];
    if (!table.built) {
        Init(table.grid, input ? ChannelDirection::Input : ChannelDirection::Output, module);
        table.built = true;
    }
    return &table.grid;
}

void RoutingState::setorvikmodule(std::int32_t n, bool input) {
    if (n == 0) {
        orvikmodule_ = -1;
        return;
    }
    const ChannelAddress address =
        addressChannel(n, input ? ChannelDirection::Input : ChannelDirection::Output);
    orvikmodule_ = address.module;
    fcol_ = address.column;
    frow_ = address.row;
}

const std::string& RoutingState::getsource(std::int32_t n) {
    if (const std::string* name = findSource(n)) return *name;
    raiseMissingGrid(noModuleText);
}

const std::string* RoutingState::findSource(std::int32_t n) {
    static const std::string none;
    if (n == 0) return &none;
    if (n <= lastModuleChannel) {
        setorvikmodule(n, true);
        const CellGrid* table = findModuleTable(true, orvikmodule_);
        return table ? &table->text(frow_ + 1, fcol_) : nullptr;
    }
    return &lbmixer().text(rowIndex(sumRowOfChannel(n)), 0);
}

void RoutingState::Addgain(std::string args) {
    if (const LineFailure failure = setGain(args)) failure.raise();
}

void RoutingState::Addlabel(std::string args) {
    if (const LineFailure failure = setLabel(args)) failure.raise();
}

void RoutingState::Addcross(std::string args) {
    if (const LineFailure failure = setCross(args)) failure.raise();
}

void RoutingState::Addlink(std::string args) {
    if (const LineFailure failure = setLink(args)) failure.raise();
}

LineFailure RoutingState::serve(Command command, std::string_view args) {
    switch (command) {
        case Command::SumCross:
            return setLink(args);
        case Command::Gain:
            return setGain(args);
        case Command::Cross:
            return setCross(args);
        case Command::Label:
            return setLabel(args);
        default:
            return {};
    }
}

LineFailure RoutingState::setGain(std::string_view args) {
    const bool input = selectsInput(cutField(args, ','));
    setorvikmodule(fieldInt(cutField(args, ',')), input);
    const std::string_view gain = cutField(args, ',');
    cutField(args, ',');  // the fourth field means nothing here
    const bool mark = startsWith(cutField(args, ','), '0');
    if (fcol_ <= 0) return {};
    CellGrid* table = findModuleTable(input, orvikmodule_);
    if (!table) return noModule();
    if (input) {
        markInput(*table, gain, mark);
    } else {
        markOutput(*table, gain, mark);
    }
    return {};
}

// Inputs underline "Chan", "Name" and "Gain" but make only the name bold.
void RoutingState::markInput(CellGrid& table, std::string_view gain, bool mark) {
    table.setText(frow_ + 2, fcol_, gain);
    for (int i = 0; i < 3; ++i) table.setUnderline(frow_ + i, fcol_, mark);
    table.setBold(frow_ + 1, fcol_, mark);
}

// Outputs mark "Chan", "Name", "Gain" and "source"; "S.Name" stays plain.
void RoutingState::markOutput(CellGrid& table, std::string_view gain, bool mark) {
    table.setText(frow_ + 2, fcol_, gain);
    for (int i = 0; i < 4; ++i) {
        table.setUnderline(frow_ + i, fcol_, mark);
        table.setBold(frow_ + i, fcol_, mark);
    }
}

LineFailure RoutingState::setLabel(std::string_view args) {
    const bool input = selectsInput(cutField(args, ','));
    const std::int32_t n = fieldInt(cutField(args, ','));
    // The rest of the line is the label, commas and blanks included.
    if (n > lastModuleChannel) {
        lbmixer().setText(rowIndex(sumRowOfChannel(n)), 0, args);
        return {};
    }
    setorvikmodule(n, input);
    CellGrid* table = findModuleTable(input, orvikmodule_);
    if (!table) return noModule();
    table->setText(frow_ + 1, fcol_, args);
    return {};
}

LineFailure RoutingState::setCross(std::string_view args) {
    setorvikmodule(fieldInt(cutField(args, ',')), false);
    const std::string_view source = cutField(args, ',');
    if (fcol_ <= 0) return {};
    const std::int32_t row = frow_;
    const std::int32_t column = fcol_;
    CellGrid* table = findModuleTable(false, orvikmodule_);
    if (!table) return noModule();
    table->setText(row + 3, column, source);
    const std::string* name = findSource(fieldInt(source));
    if (!name) return noModule();
    table->setText(row + 4, column, *name);
    return {};
}

// The source name stays a reference into its table: nothing below writes an
// input's name or a sum's name.
LineFailure RoutingState::setLink(std::string_view args) {
    const std::string_view number = cutField(args, ',');
    const int row = linkRow(number);
    CellGrid& list = lblink();
    list.setText(row, 0, number);
    const std::string_view input = cutField(args, ',');
    const std::string* sourceName = findSource(fieldInt(input));
    if (!sourceName) return noModule();
    list.setText(row, 1, input);
    const std::string_view bus = cutField(args, ',');
    list.setText(row, 2, bus);
    const std::string_view gain = cutField(args, ',');
    list.setText(row, 3, gain);
    const std::string_view phase = cutField(args, ',');
    list.setText(row, 4, phase);
    const std::string_view mute = cutField(args, ',');
    list.setText(row, 5, mute);

    // The link id is the number up to a colon, as the slot key "number:input" is cut.
    const std::string_view id = trimmedView(number.substr(0, number.find(':')));
    removeLink(id);
    const std::int32_t sum = fieldInt(bus);
    if (sum > 0) {
        placeLink(
            sum, id,
            {number, input, gain, startsWith(phase, '1'), *sourceName, startsWith(mute, '0')});
    }
    return {};
}

// The first row with the number, in any letter case, or a new row at the end.
int RoutingState::linkRow(std::string_view number) {
    LinkIndex& index = linkIndex();
    if (const auto row = index.row(number)) return *row;
    lblink().addRow({std::string(number)});
    index.addRow(number, lblink().lastIndex());
    return lblink().lastIndex();
}

// A link number sits in at most one slot of the whole matrix.
void RoutingState::removeLink(std::string_view id) {
    for (const LinkIndex::Slot slot : linkIndex().takeSlots(id)) {
        for (int i = 0; i < 3; ++i) lbmixer().setText(slot.row + i, slot.column, {});
    }
}

// The link's own slot was just emptied, so the first free slot takes it; a sum
// with all slots taken leaves the link in the list only.
void RoutingState::placeLink(std::int32_t sum, std::string_view id, const SlotTexts& slot) {
    const int row = rowIndex(sumRow(sum));
    CellGrid& mixer = lbmixer();
    for (int column = firstSlotColumn; column <= lastSlotColumn; ++column) {
        if (!mixer.text(row, column).empty()) continue;
        slotText_.assign(slot.number).append(1, ':').append(slot.input);
        mixer.setText(row, column, slotText_);
        linkIndex().addSlot(id, {row, column});
        fillSlot(mixer, row, column, slot);
        return;
    }
}

void RoutingState::fillSlot(CellGrid& mixer, int row, int column, const SlotTexts& slot) {
    slotText_.assign(slot.gain);
    if (slot.phase) slotText_.append(" Ph");
    mixer.setText(row + 1, column, slotText_);
    mixer.setText(row + 2, column, slot.sourceName);
    for (int r : {row + 1, row + 2, row}) mixer.setUnderline(r, column, slot.muteFlag);
    for (int r : {row + 1, row + 2, row}) mixer.setBold(r, column, slot.muteFlag);
}

}  // namespace orvik
