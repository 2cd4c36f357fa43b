#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvik {

// Where link numbers sit, so that a sum crosspoint costs the same however many
// links exist: the first link-list row of each number and the mixer slot of each
// link id. Both are keyed without regard to ASCII letter case.
class LinkIndex {
public:
    struct Slot {
        int row;
        int column;
    };

    void clearRows() { rows_.clear(); }
    void clearSlots() { slots_.clear(); }

    std::optional<int> row(std::string_view number) const;
    // An earlier row of the same number keeps precedence.
    void addRow(std::string_view number, int row);

    // Forgets and returns every slot of the link id; valid until the next call.
    const std::vector<Slot>& takeSlots(std::string_view id);
    void addSlot(std::string_view id, Slot slot);

private:
    using Slots = std::unordered_multimap<std::string, Slot>;

    std::unordered_map<std::string, int> rows_;
    Slots slots_;
    // A link that moves gives up its slot and takes another at once: the
    // entry and the list are kept for that instead of freed and allocated.
    Slots::node_type spare_;
    std::vector<Slot> taken_;
};

}  // namespace orvik
