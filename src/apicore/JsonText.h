#pragma once

#include <string>
#include <string_view>

namespace orvik {

// Device texts are bytes; JSON wants UTF-8. Valid UTF-8 passes as is, any
// other text is read as Latin-1, so every byte still shows.
bool isUtf8(std::string_view bytes);
void appendJsonString(std::string& out, std::string_view bytes);
std::string base64(std::string_view bytes);

}  // namespace orvik
