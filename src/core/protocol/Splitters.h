#pragma once

#include <string>
#include <string_view>

namespace orvik {

// Each cuts the next piece off the front of text, up to its separator. A piece
// that ended at the separator comes back trimmed of white space; the last piece
// (no separator left) comes back as it is and leaves text empty.
std::string splitcr(std::string& text);
std::string splitcoma(std::string& text);
std::string splitcolon(std::string& text);

// The same cut on a view: the piece and the rest stay in the caller's bytes.
std::string_view cutField(std::string_view& text, char separator);

bool isBlank(char c);
bool isAllBlank(std::string_view text);
std::string trimBlank(std::string_view text);
std::string_view trimmedView(std::string_view text);

// The command word of a line as splitcoma cuts it: trimmed when a comma follows.
std::string_view commandWord(std::string_view line);

}  // namespace orvik
