#pragma once

#include <string>

#include "JournalEvent.h"

namespace orvik {

// One event as a JSON object on one line, without a line end.
std::string journalEventJson(const JournalEvent& event);

}  // namespace orvik
