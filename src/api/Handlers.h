#pragma once

#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QString>

#include "StreamedAnswer.h"

namespace orvik {

class Call;
class DeviceSession;
class Metrics;
class WaitRegistry;

// The endpoints' handlers, one file per area. Each checks its method and
// request and makes one call of the device or its session; failures are
// thrown as HttpError.
namespace handlers {

// DeviceHandlers.cpp: GET /devices, /devices/{n}, /devices/{n}/state[/{area}]
QHttpServerResponse devices(const Call& call);
QHttpServerResponse device(const Call& call, DeviceSession& session);
// Large answers are made piece by piece (StreamedAnswer).
BodyPieces state(const Call& call, DeviceSession& session, const QString& area);

// ResetHandler.cpp: POST /devices/{n}/reset, POST /reset
QHttpServerResponse reset(const Call& call, DeviceSession& session);
QHttpServerResponse resetEveryDevice(const Call& call);

// ViewHandlers.cpp: GET /devices/{n}/channels/{ch}, /devices/{n}/mixer/{sum}
QHttpServerResponse channel(const Call& call, DeviceSession& session, const QString& number);
QHttpServerResponse mixer(const Call& call, DeviceSession& session, const QString& sum);

// LineHandlers.cpp: POST /devices/{n}/lines
QHttpServerResponse lines(const Call& call, DeviceSession& session);

// DiagnosticHandlers.cpp: GET /devices/{n}/diagnostics
QHttpServerResponse diagnostics(const Call& call, DeviceSession& session);

// JournalHandlers.cpp: /devices/{n}/journal, .../count, .../export
QHttpServerResponse journal(const Call& call, DeviceSession& session);
QHttpServerResponse journalCount(const Call& call, DeviceSession& session);
BodyPieces journalExport(const Call& call, DeviceSession& session);

// WaitHandler.cpp: GET /devices/{n}/journal/wait. Answers through the
// responder, at once or when the events have come; throws before taking it.
void journalWait(const Call& call, DeviceSession& session, WaitRegistry& waits,
                 QHttpServerResponder& responder);

// VerifyHandler.cpp: POST /devices/{n}/verify
QHttpServerResponse verify(const Call& call, DeviceSession& session);

// MetricsHandler.cpp: GET /metrics, GET /openapi.json
QHttpServerResponse openApi(const Call& call);
QHttpServerResponse metrics(const Call& call, Metrics& metrics);

// FaultHandlers.cpp: /devices/{n}/faults, /devices/{n}/faults/{id}
QHttpServerResponse faults(const Call& call, DeviceSession& session);
QHttpServerResponse fault(const Call& call, DeviceSession& session, const QString& id);

// MeterHandlers.cpp: /devices/{n}/meters/{m}/level
QHttpServerResponse level(const Call& call, DeviceSession& session, const QString& meter);

// SnapshotHandlers.cpp: /devices/{n}/snapshot
QHttpServerResponse snapshot(const Call& call, DeviceSession& session);

}  // namespace handlers

}  // namespace orvik
