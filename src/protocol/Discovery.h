#pragma once

#include <string>
#include <string_view>

namespace orvik {

// A datagram whose first five bytes are "?edev", in any letter case.
bool isDiscoveryRequest(std::string_view payload);

// The fixed identity line that answers a discovery request.
const std::string& discoveryReply();

}  // namespace orvik
