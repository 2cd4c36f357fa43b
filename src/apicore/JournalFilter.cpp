#include "JournalFilter.h"

#include "protocol/FieldValue.h"
#include "protocol/Splitters.h"

namespace orvik {

bool JournalFilter::matches(const JournalEvent& event) const {
    if (event.seq <= since) return false;
    if (direction && event.direction != *direction) return false;
    if (kind && event.kind != *kind) return false;
    if (connection && (!event.hasConnection() || event.connection != *connection)) return false;
    if (word && (!event.hasWord() || !equalsIgnoreCase(commandWord(event.text), *word))) {
        return false;
    }
    return true;
}

}  // namespace orvik
