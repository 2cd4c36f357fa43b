/*
 * Recognises discovery datagrams and builds the identity line that answers them.
 */
#include "Discovery.h"

#include "FieldValue.h"

namespace orvik {

bool isDiscoveryRequest(std::string_view payload) {
    // substr clamps a shorter payload, which then differs in length and fails the comparison.
    return equalsIgnoreCase(payload.substr(0, 5), "?edev");
}

const std::string& discoveryReply() {
    // Built once, on the first call, and then shared.
    static const std::string reply = discoveryReply("QZ-Test", "K41-00039");
    return reply;
}

std::string discoveryReply(const std::string& name, const std::string& serial) {
    return ":edev,0,1,33,'" + name + "','K41',0,'" + serial + "'\r";
}

bool isValidIdentityText(const std::string& text) {
    return text.find_first_of("',\r\n") == std::string::npos;
}

}  // namespace orvik
