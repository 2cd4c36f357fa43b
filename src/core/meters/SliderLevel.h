#pragma once

#include <string>

namespace orvik {

// The level text for a slider position: value v stands for -v/2, written
// without trailing zeros (25 gives "-12.5", 24 gives "-12", 0 gives "0").
std::string sliderLevelText(int value);

}  // namespace orvik
