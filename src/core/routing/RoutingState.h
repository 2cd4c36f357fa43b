#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "LinkIndex.h"
#include "grid/CellGrid.h"
#include "protocol/RoutingCommands.h"

namespace orvik {

// The routing and mixing state of the device: the input and output table of each
// module, the mixer matrix, the link list, and the result of the last addressing.
// The tables live as long as the state.
class RoutingState : public RoutingCommands {
public:
    static constexpr int moduleCount = 14;

    RoutingState();

    // Every table as at start.
    void reset();

    void Addgain(std::string args) override;
    void Addlabel(std::string args) override;
    void Addcross(std::string args) override;
    void Addlink(std::string args) override;
    // The four handlers on the line's own bytes, with a missing grid returned.
    LineFailure serve(Command command, std::string_view args) override;

    // Addresses channel number n in the input (row groups of 4) or output (6)
    // tables. 0 only sets the module to -1 and keeps column and row.
    void setorvikmodule(std::int32_t n, bool input);
    std::int32_t orvikmodule() const { return orvikmodule_; }
    std::int32_t fcol() const { return fcol_; }
    std::int32_t frow() const { return frow_; }

    // The name shown for a source: an input label, a sum name, or empty for 0.
    // Readdresses, so callers copy their own addressing first. The text stays
    // in its table: valid until that cell is written or the table rebuilt.
    const std::string& getsource(std::int32_t n);

    // Tables of a module index; -1 throws MissingGrid, any other index without
    // a module OutOfRange.
    CellGrid& lbin(std::int32_t module);
    CellGrid& lbout(std::int32_t module);
    CellGrid& lbmixer();
    CellGrid& lblink();

    void buildmixer();
    void build_lblink();

    // Rebuilds the lookups of link rows and link slots from the grids (before the
    // next sum crosspoint); needed after writing link numbers or slot keys by any
    // other way than Addlink.
    void reindex() { indexed_ = false; }

private:
    // What a sum crosspoint writes into its mixer slot, as views of its line.
    struct SlotTexts {
        std::string_view number;
        std::string_view input;
        std::string_view gain;
        bool phase;
        const std::string& sourceName;
        bool muteFlag;
    };

    struct ModuleTable {
        CellGrid grid;
        bool built = false;
    };

    LineFailure setGain(std::string_view args);
    LineFailure setLabel(std::string_view args);
    LineFailure setCross(std::string_view args);
    LineFailure setLink(std::string_view args);

    CellGrid& moduleTable(bool input, std::int32_t module);
    // The same, but null for the module index -1 (a channel without tables).
    CellGrid* findModuleTable(bool input, std::int32_t module);
    // getsource, but null for a channel without tables.
    const std::string* findSource(std::int32_t n);
    void markInput(CellGrid& table, std::string_view gain, bool mark);
    void markOutput(CellGrid& table, std::string_view gain, bool mark);
    int linkRow(std::string_view number);
    void removeLink(std::string_view id);
    void placeLink(std::int32_t sum, std::string_view id, const SlotTexts& slot);
    LinkIndex& linkIndex();
    void fillSlot(CellGrid& mixer, int row, int column, const SlotTexts& slot);

    std::int32_t orvikmodule_ = 0;
    std::int32_t fcol_ = 0;
    std::int32_t frow_ = 0;
    std::array<ModuleTable, moduleCount> lbin_;
    std::array<ModuleTable, moduleCount> lbout_;
    CellGrid lbmixer_;
    CellGrid lblink_;
    bool mixerBuilt_ = false;
    bool linksBuilt_ = false;
    LinkIndex linkIndex_;
    bool indexed_ = false;
    std::string slotText_;  // reused to compose a slot's key and gain
};

}  // namespace orvik
