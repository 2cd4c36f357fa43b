#pragma once

#include <QHttpServerResponse>
#include <QString>

#include "StreamedAnswer.h"

namespace orvik {

class Call;
class DeviceSession;

// The endpoints' handlers, one file per area. Each checks its method and
// request and makes one call of the device or its session; failures are
// thrown as HttpError.
namespace handlers {

// DeviceHandlers.cpp: GET /devices, /devices/{n}, /devices/{n}/state[/{area}]
QHttpServerResponse devices(const Call& call);
QHttpServerResponse device(const Call& call, DeviceSession& session);
// Large answers are made piece by piece (StreamedAnswer).
BodyPieces state(const Call& call, DeviceSession& session, const QString& area);

// ResetHandler.cpp: POST /devices/{n}/reset
QHttpServerResponse reset(const Call& call, DeviceSession& session);

// LineHandlers.cpp: POST /devices/{n}/lines
QHttpServerResponse lines(const Call& call, DeviceSession& session);

// DiagnosticHandlers.cpp: GET /devices/{n}/diagnostics
QHttpServerResponse diagnostics(const Call& call, DeviceSession& session);

// JournalHandlers.cpp: /devices/{n}/journal, .../count, .../export
QHttpServerResponse journal(const Call& call, DeviceSession& session);
QHttpServerResponse journalCount(const Call& call, DeviceSession& session);
BodyPieces journalExport(const Call& call, DeviceSession& session);

// FaultHandlers.cpp: /devices/{n}/faults, /devices/{n}/faults/{id}
QHttpServerResponse faults(const Call& call, DeviceSession& session);
QHttpServerResponse fault(const Call& call, DeviceSession& session, const QString& id);

// MeterHandlers.cpp: /devices/{n}/meters/{m}/level
QHttpServerResponse level(const Call& call, DeviceSession& session, const QString& meter);

// SnapshotHandlers.cpp: /devices/{n}/snapshot
QHttpServerResponse snapshot(const Call& call, DeviceSession& session);

}  // namespace handlers

}  // namespace orvik
