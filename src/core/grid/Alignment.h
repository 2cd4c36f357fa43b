#pragma once

namespace orvik {

enum class Alignment { Default, Left, Centre, Right };

}  // namespace orvik
