/*
 * Checks that the device summary, written as JSON, reports the control endpoint where the listener
 * is now. A device is opened on one loopback address and then moved with chooseInterface; the
 * summary must follow to the new address and keep port 10003. The helper writes the summary,
 * parses it back with QJsonDocument and reads endpoints.control.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "ControlServer.h"
#include "Device.h"
#include "DeviceJson.h"
#include "DeviceSession.h"

using namespace orvik;

class TestDeviceJson : public QObject {
    Q_OBJECT

private slots:
    // The device list says where the control server listens now, also after
    // the network panel moved it to another interface.
    void controlEndpointFollowsTheListener() {
        DeviceConfig config;
        config.address = QHostAddress("127.0.36.1");
        Device device(config);
        // The test requires open() to return an empty string, so any returned text shows up as the
        // compared mismatch.
        QCOMPARE(device.open(), std::string());
        DeviceSession session(device, 0, 0, false, std::nullopt);
        QCOMPARE(controlEndpoint(session), QString("127.0.36.1:10003"));
        QVERIFY(device.chooseInterface(QHostAddress("127.0.36.2")));
        QCOMPARE(controlEndpoint(session), QString("127.0.36.2:10003"));
    }

private:
    static QString controlEndpoint(DeviceSession& session) {
        JsonWriter json;
        writeDeviceSummary(json, session);
        const QJsonObject summary =
            QJsonDocument::fromJson(QByteArray::fromStdString(json.str())).object();
        // A missing "endpoints" or "control" key yields an empty QString through toObject and
        // toString, so a summary without the endpoint fails the comparison instead of crashing.
        return summary.value("endpoints").toObject().value("control").toString();
    }
};

QTEST_GUILESS_MAIN(TestDeviceJson)
#include "tst_devicejson.moc"
