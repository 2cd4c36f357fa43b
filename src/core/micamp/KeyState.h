#pragma once

#include <string>
#include <string_view>

namespace orvik {

// What a toggle key shows: its caption and whether it is lit.
class KeyState {
public:
    const std::string& caption() const { return caption_; }
    bool lit() const { return lit_; }

    // Both return whether anything changed. A caption differing only in
    // letter case is no change and keeps the old text, as on the key itself.
    bool setcaption(std::string_view text);
    bool setlit(bool on);

private:
    std::string caption_ = "Caption";
    bool lit_ = false;
};

}  // namespace orvik
