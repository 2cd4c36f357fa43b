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

bool selectsInput(const std::string& direction) { return fieldNumber(direction) == 0; }

bool startsWith(const std::string& text, char c) { return !text.empty() && text.front() == c; }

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
    if (module == -1) throw MissingGrid("no module for this channel");
    if (module < 0 || module >= moduleCount) throw OutOfRange("no tables for this module");
    ModuleTable& table = input ? lbin_[module] : lbout_[module];
    if (!table.built) {
        Init(table.grid, input ? ChannelDirection::Input : ChannelDirection::Output, module);
        table.built = true;
    }
    return table.grid;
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

std::string RoutingState::getsource(std::int32_t n) {
    if (n == 0) return {};
    if (n <= lastModuleChannel) {
        setorvikmodule(n, true);
        return lbin(orvikmodule_).text(frow_ + 1, fcol_);
    }
    return lbmixer().text(rowIndex(sumRowOfChannel(n)), 0);
}

void RoutingState::Addgain(std::string args) {
    const bool input = selectsInput(splitcoma(args));
    setorvikmodule(fieldInt(splitcoma(args)), input);
    const std::string gain = splitcoma(args);
    splitcoma(args);  // the fourth field means nothing here
    const bool mark = startsWith(splitcoma(args), '0');
    if (fcol_ <= 0) return;
    if (input) {
        markInput(gain, mark);
    } else {
        markOutput(gain, mark);
    }
}

// Inputs underline "Chan", "Name" and "Gain" but make only the name bold.
void RoutingState::markInput(const std::string& gain, bool mark) {
    CellGrid& table = lbin(orvikmodule_);
    table.setText(frow_ + 2, fcol_, gain);
    for (int i = 0; i < 3; ++i) table.setUnderline(frow_ + i, fcol_, mark);
    table.setBold(frow_ + 1, fcol_, mark);
}

// Outputs mark "Chan", "Name", "Gain" and "source"; "S.Name" stays plain.
void RoutingState::markOutput(const std::string& gain, bool mark) {
    CellGrid& table = lbout(orvikmodule_);
    table.setText(frow_ + 2, fcol_, gain);
    for (int i = 0; i < 4; ++i) {
        table.setUnderline(frow_ + i, fcol_, mark);
        table.setBold(frow_ + i, fcol_, mark);
    }
}

void RoutingState::Addlabel(std::string args) {
    const bool input = selectsInput(splitcoma(args));
    const std::int32_t n = fieldInt(splitcoma(args));
    // The rest of the line is the label, commas and blanks included.
    if (n > lastModuleChannel) {
        lbmixer().setText(rowIndex(sumRowOfChannel(n)), 0, std::move(args));
        return;
    }
    setorvikmodule(n, input);
    moduleTable(input, orvikmodule_).setText(frow_ + 1, fcol_, std::move(args));
}

void RoutingState::Addcross(std::string args) {
    setorvikmodule(fieldInt(splitcoma(args)), false);
    const std::string source = splitcoma(args);
    if (fcol_ <= 0) return;
    const std::int32_t module = orvikmodule_;
    const std::int32_t row = frow_;
    const std::int32_t column = fcol_;
    lbout(module).setText(row + 3, column, source);
    std::string name = getsource(fieldInt(source));
    lbout(module).setText(row + 4, column, std::move(name));
}

void RoutingState::Addlink(std::string args) {
    const std::string number = splitcoma(args);
    const int row = linkRow(number);
    lblink().setText(row, 0, number);
    const std::string input = splitcoma(args);
    SlotTexts slot{number + ":" + input, {}, getsource(fieldInt(input)), false};
    lblink().setText(row, 1, input);
    const std::string bus = splitcoma(args);
    lblink().setText(row, 2, bus);
    slot.gain = splitcoma(args);
    lblink().setText(row, 3, slot.gain);
    const std::string phase = splitcoma(args);
    lblink().setText(row, 4, phase);
    if (startsWith(phase, '1')) slot.gain += " Ph";
    const std::string mute = splitcoma(args);
    slot.muteFlag = startsWith(mute, '0');
    lblink().setText(row, 5, mute);

    std::string keyRest = slot.key;
    const std::string id = splitcolon(keyRest);
    removeLink(id);
    const std::int32_t sum = fieldInt(bus);
    if (sum > 0) placeLink(sum, id, slot);
}

// The first row with the number, in any letter case, or a new row at the end.
int RoutingState::linkRow(const std::string& number) {
    LinkIndex& index = linkIndex();
    if (const auto row = index.row(number)) return *row;
    lblink().addRow({number});
    index.addRow(number, lblink().lastIndex());
    return lblink().lastIndex();
}

// A link number sits in at most one slot of the whole matrix.
void RoutingState::removeLink(const std::string& id) {
    for (const LinkIndex::Slot slot : linkIndex().takeSlots(id)) {
        for (int i = 0; i < 3; ++i) lbmixer().setText(slot.row + i, slot.column, {});
    }
}

// The link's own slot was just emptied, so the first free slot takes it; a sum
// with all slots taken leaves the link in the list only.
void RoutingState::placeLink(std::int32_t sum, const std::string& id, const SlotTexts& slot) {
    const int row = rowIndex(sumRow(sum));
    for (int column = firstSlotColumn; column <= lastSlotColumn; ++column) {
        if (!lbmixer().text(row, column).empty()) continue;
        lbmixer().setText(row, column, slot.key);
        linkIndex().addSlot(id, {row, column});
        fillSlot(row, column, slot);
        return;
    }
}

void RoutingState::fillSlot(int row, int column, const SlotTexts& slot) {
    lbmixer().setText(row + 1, column, slot.gain);
    lbmixer().setText(row + 2, column, slot.sourceName);
    for (int r : {row + 1, row + 2, row}) lbmixer().setUnderline(r, column, slot.muteFlag);
    for (int r : {row + 1, row + 2, row}) lbmixer().setBold(r, column, slot.muteFlag);
}

}  // namespace orvik
