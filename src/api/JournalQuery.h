#pragma once

#include <QList>
#include <QString>
#include <utility>

#include "JournalFilter.h"

namespace orvik {

class Call;
class DeviceSession;
class Journal;

using QueryItems = QList<std::pair<QString, QString>>;

// The journal filters of a query (or of a verify expectation in the same
// words); any other key, or a bad value, is a 400 HttpError. limited: "limit"
// is taken, with the default of the journal's GET.
JournalFilter journalFilter(const QueryItems& items, const DeviceSession& session, bool limited);

// The journal of the device; a 409 HttpError when it is off. With
// --journal-size 0 a journal may still run to feed --journal-out, but it keeps
// nothing: every journal endpoint says so alike.
const Journal& journalOf(const Call& call, const DeviceSession& session);

}  // namespace orvik
