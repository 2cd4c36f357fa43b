/*
 * Maps link numbers to list rows and link ids to mixer slots, folding ASCII letters to lower case
 * on every key so that lookups ignore case. takeSlots and addSlot reuse one extracted map node and
 * one result vector between calls.
 */
#include "LinkIndex.h"

#include <utility>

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

const std::vector<LinkIndex::Slot>& LinkIndex::takeSlots(std::string_view id) {
    taken_.clear();
    auto [it, last] = slots_.equal_range(foldCase(id));
    while (it != last) {
        taken_.push_back(it->second);
        // it is advanced before extraction invalidates it, and each extracted node replaces the
        // previous spare.
        spare_ = slots_.extract(it++);
    }
    return taken_;
}

void LinkIndex::addSlot(std::string_view id, Slot slot) {
    if (spare_.empty()) {
        slots_.emplace(foldCase(id), slot);
        return;
    }
    spare_.key() = foldCase(id);
    spare_.mapped() = slot;
    slots_.insert(std::move(spare_));
}

}  // namespace orvik
