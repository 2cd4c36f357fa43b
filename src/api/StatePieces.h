#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "StreamedAnswer.h"

namespace orvik {

class DeviceSession;

// The state (or one area) as GET /devices/{n}/state answers it, with the rows
// of its logs made piece by piece; nothing for an unknown area. Everything but
// the log rows is taken at once; rows that arrive later are not in the answer.
std::optional<BodyPieces> statePieces(DeviceSession& session, std::string_view area,
                                      std::size_t logLimit);

}  // namespace orvik
