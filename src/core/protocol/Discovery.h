#pragma once

#include <string>
#include <string_view>

namespace orvik {

// A datagram whose first five bytes are "?edev", in any letter case.
bool isDiscoveryRequest(std::string_view payload);

// The fixed identity line that answers a discovery request.
const std::string& discoveryReply();

// The identity line of a device with its own name (fifth field) and serial
// (eighth field); with the defaults it is discoveryReply().
std::string discoveryReply(const std::string& name, const std::string& serial);

// A name or serial must not break the reply's quoting or framing.
bool isValidIdentityText(const std::string& text);

}  // namespace orvik
