/*
 * Recognises discovery datagrams by their prefix, in any letter case, and supplies the one fixed
 * reply line.
 */
#include "Discovery.h"

#include "FieldValue.h"

namespace orvik {

bool isDiscoveryRequest(std::string_view payload) {
    return equalsIgnoreCase(payload.substr(0, 5), "?edev");
}

const std::string& discoveryReply() {
    // Built on the first call only; every caller gets a reference to the same string.
    static const std::string reply = ":edev,0,1,33,'QZ-Test','K41',0,'K41-00039'\r";
    return reply;
}

}  // namespace orvik
