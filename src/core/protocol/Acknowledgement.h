#pragma once

#include <string>
#include <string_view>

namespace orvik {

// The line a connection writes back for one received command line:
// ":" + command word without its first byte + "," + status + "," + arguments + CR.
// The status is 0, or 1 when the line's handler failed.
std::string acknowledgement(std::string line, bool failed = false);

// The same, appended to out without building the line on its own.
void appendAcknowledgement(std::string& out, std::string_view line, bool failed = false);

}  // namespace orvik
