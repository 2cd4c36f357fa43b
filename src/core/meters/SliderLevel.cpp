/*
 * Turns a slider position into level text; a negative position gives a level without a sign.
 */
#include "SliderLevel.h"

#include <cstdlib>

namespace orvik {

std::string sliderLevelText(int value) {
    const long long halves = std::llabs(value);
    std::string text = value > 0 ? "-" : "";
    text += std::to_string(halves / 2);
    if (halves % 2 != 0) text += ".5";
    return text;
}

}  // namespace orvik
