/*
 * Updates a key's caption and lit flag, each setter reporting whether the stored state changed.
 */
#include "KeyState.h"

#include "protocol/FieldValue.h"

namespace orvik {

bool KeyState::setcaption(std::string_view text) {
    if (equalsIgnoreCase(text, caption_)) return false;
    caption_ = text;
    return true;
}

bool KeyState::setlit(bool on) {
    if (on == lit_) return false;
    lit_ = on;
    return true;
}

}  // namespace orvik
