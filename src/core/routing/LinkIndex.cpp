#include "LinkIndex.h"

namespace orvik {

namespace {

std::string foldCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return folded;
}

}  // namespace

std::optional<int> LinkIndex::row(std::string_view number) const {
    const auto found = rows_.find(foldCase(number));
    if (found == rows_.end()) return std::nullopt;
    return found->second;
}

void LinkIndex::addRow(std::string_view number, int row) { rows_.emplace(foldCase(number), row); }

std::vector<LinkIndex::Slot> LinkIndex::takeSlots(std::string_view id) {
    const auto [first, last] = slots_.equal_range(foldCase(id));
    std::vector<Slot> taken;
    for (auto it = first; it != last; ++it) taken.push_back(it->second);
    slots_.erase(first, last);
    return taken;
}

void LinkIndex::addSlot(std::string_view id, Slot slot) { slots_.emplace(foldCase(id), slot); }

}  // namespace orvik
