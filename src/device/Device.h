#pragma once

#include <QHostAddress>
#include <QObject>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "DeviceConfig.h"
#include "UdpEndpoints.h"
#include "grid/MessageLog.h"
#include "hosts/ConnectionHost.h"
#include "meters/MeterStreamPort.h"
#include "protocol/DispatchHost.h"
#include "protocol/Dispatcher.h"
#include "routing/RoutingState.h"

namespace orvik {

class ClientSocket;
class ControlServer;
class FaultHooks;
class MeterUnit;
class MicampState;
class TrafficObserver;

// The texts the device shows in labels and fields, as bytes.
enum class DeviceText { alive, sysdelay, cellText, taddress, taddress2 };

// One connection as a test or a window sees it.
struct ConnectionInfo {
    int number;
    std::string peer;  // "address:port"
    long long linesIn;
    long long bytesIn;
    long long linesOut;
    long long bytesOut;
};

// One emulated device without any widget: its state, logs, texts, dispatcher,
// meter timer and network endpoints. Windows, the control API and tests observe
// it and call its operations; several devices live in one event loop.
class Device : public QObject,
               public DispatchHost,
               public ConnectionHost,
               public MeterStreamPort {
    Q_OBJECT

public:
    static constexpr quint16 discoveryPort = 10002;
    static constexpr quint16 meterPort = 10004;

    explicit Device(DeviceConfig config, QObject* parent = nullptr);
    ~Device() override;

    const DeviceConfig& config() const { return config_; }
    int number() const { return config_.number; }

    // Binds discovery, control server and meter socket. Returns an empty text
    // when all three are bound, otherwise "<endpoint>: <reason>" of the first
    // that failed (its error row is in lb1 too).
    std::string open();
    // Closes every endpoint and connection (what a reboot or the end does).
    void shutdown();
    bool isOpen() const;
    // Why the last open() left an endpoint closed; empty when it did not.
    const std::string& openFailure() const { return openFailure_; }
    QString endpointText(quint16 port) const;  // "address:port" as bound

    // State
    RoutingState& routingState() { return routing_; }
    MessageLog& lb1() { return lb1_; }
    MessageLog& rxlbLog() { return rxlb_; }
    const std::string& text(DeviceText which) const;
    std::int32_t falive() const { return dispatcher_.falive(); }
    bool paused() const { return paused_; }
    MicampState* micampIfMade() { return micamp_.get(); }
    MeterUnit* metersIfMade() { return meters_.get(); }
    MicampState& micampState();  // made on first use
    MeterUnit& meterUnit();       // made on first use
    std::vector<ConnectionInfo> connections() const;
    ControlServer& ServerSocket1() { return *server_; }
    QUdpSocket& UDPSocket1() { return udp_.discovery(); }
    const Dispatcher& dispatcher() const { return dispatcher_; }

    // Operations of the windows' buttons and fields
    bool test(const std::string& line);  // the Test button; false when the line failed
    void clearLogs();                    // Clear
    void clearAll();                     // Clear-All
    void rebuildLinks();                 // the links box's rebuild button
    void closeConnections();             // Close
    void setPaused(bool on);             // pause
    void setText(DeviceText which, std::string text);  // taddress, taddress2, Cell Text
    // Moves the control server to address, keeping the old listener when that fails.
    bool chooseInterface(const QHostAddress& address);
    void discardMicamp();  // its window closed
    void discardMeters();
    // Back to the state at start; connections stay unless dropConnections.
    void reset(bool dropConnections);

    // Observers for the control API; at most one of each, nullptr to remove.
    void setTrafficObserver(TrafficObserver* observer) { traffic_ = observer; }
    TrafficObserver* trafficObserver() const { return traffic_; }
    void setFaultHooks(FaultHooks* hooks) { faults_ = hooks; }
    FaultHooks* faultHooks() const { return faults_; }

    // DispatchHost
    MessageLog& rxlb() override { return rxlb_; }
    void setAliveText(const std::string& text) override;
    void setSysdelayText(const std::string& text) override;
    RoutingCommands& routing() override { return routing_; }
    MicampCommands& micamp() override;
    MeterCommands& meters() override;
    void write2server(const std::string& text) override;

    // ConnectionHost
    void addmessage(const std::string& text) override;
    bool handleLine(std::string_view line, ReplyTarget* asker) override;
    TrafficObserver* traffic() override { return traffic_; }
    FaultHooks* faults() override { return faults_; }
    int idleTimeoutSeconds() const override { return config_.idleTimeoutSeconds; }

    // MeterStreamPort: UDPSocket2 and the address in taddress2.
    bool isBound() const override;
    int port() const override { return meterPort; }
    void send(const std::string& datagram) override;

    // A failure that no handler caught; line is the command line that failed.
    void lastChance(std::exception_ptr failure, const std::string* line = nullptr);
    void AddMessage(const std::string& text);

signals:
    void textChanged(orvik::DeviceText which);
    void pausedChanged(bool on);
    void micampMade();
    void micampDiscarding();
    void metersMade();
    void metersDiscarding();
    // An out-of-range failure reached the last chance: the windows show the alert.
    void outOfBounds();
    void connectionsChanged();

private:
    void bind();
    void bindudp2();
    std::string listen();
    void connectSockets();
    ClientSocket* ServerSocket1_AddSocket();
    void Udpparse(const QByteArray& payload);
    void noticeFailure(ReplyTarget* asker, const std::string& reason);
    void noticeUnknownWord(ReplyTarget* asker, std::string_view line);
    void udpError(bool onDiscovery);
    void receiveDatagram(bool discoverySocket, const QHostAddress& sender, quint16 senderPort,
                         const QByteArray& payload);
    void learnSender(const QHostAddress& sender, bool discoverySocket);
    void sendTo(QUdpSocket& socket, const char* socketName, const std::string& destination,
                const QByteArray& payload);
    void writeDatagram(QUdpSocket& socket, const QHostAddress& address, quint16 port,
                       const QByteArray& payload);
    void changeText(DeviceText which, std::string text);

    DeviceConfig config_;
    MessageLog lb1_;
    MessageLog rxlb_;
    RoutingState routing_;
    Dispatcher dispatcher_{*this};
    std::unique_ptr<MicampState> micamp_;
    std::unique_ptr<MeterUnit> meters_;
    std::string texts_[5];
    bool paused_ = false;
    UdpEndpoints udp_;
    ControlServer* server_;
    std::int32_t mCurrentSocket_ = 0;
    TrafficObserver* traffic_ = nullptr;
    FaultHooks* faults_ = nullptr;
    std::string openFailure_;
};

}  // namespace orvik
