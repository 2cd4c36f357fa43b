/*
 * Declares the main window. It is at once the dispatcher's host, the connections' host and the
 * meter stream's port: it implements DispatchHost, ConnectionHost and MeterStreamPort, so handlers
 * reach logs, routing, micamp and meter state and replies through this one object. It owns the two
 * UDP sockets, the two message logs, the routing state and the control server. The micamp and
 * meters windows are held by QPointer and made on first use. dispatcher_ is initialised from *this
 * after the members declared above it.
 */
#pragma once

#include <QMainWindow>
#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>
#include <exception>
#include <memory>

#include "FailureAlert.h"
#include "Options.h"
#include "ConnectionHost.h"
#include "grid/MessageLog.h"
#include "meters/MeterStreamPort.h"
#include "protocol/DispatchHost.h"
#include "protocol/Dispatcher.h"
#include "routing/RoutingState.h"
#include "widgets/MainControls.h"

namespace orvik {

class ClientSocket;
class ControlServer;
class MicampWindow;
class MetersWindow;
class ModuleTabPanel;
class NetworkPanel;

// The main window: owns the sockets, the logs and the routing state, serves
// the control connections and opens the other two windows on first use.
class main : public QMainWindow,
             public DispatchHost,
             public ConnectionHost,
             public MeterStreamPort {
    Q_OBJECT

public:
    // The discovery socket's port, named as 10002 in the command line's help text.
    static constexpr quint16 discoveryPort = 10002;
    // The meter socket's port; port() reports it.
    static constexpr quint16 meterPort = 10004;

    explicit main(const Options& options);
    ~main() override;

    // The window's Open event: discovery socket, control server, meter socket.
    void open();

    // DispatchHost
    MessageLog& rxlb() override { return rxlb_; }
    void setAliveText(const std::string& text) override;
    void setSysdelayText(const std::string& text) override;
    RoutingCommands& routing() override { return routing_; }
    // Creates the micamp window if it does not exist, since the state belongs to it.
    MicampCommands& micamp() override;
    MeterCommands& meters() override;
    // Sends to the oldest active connection only.
    void write2server(const std::string& text) override;

    // ConnectionHost
    void addmessage(const std::string& text) override;
    // True when the dispatcher returned without throwing; thrown failures go to lastChance.
    bool handleLine(const std::string& line, ReplyTarget* asker) override;

    // MeterStreamPort: UDPSocket2 and the address in taddress2.
    bool isBound() const override;
    int port() const override;
    void send(const std::string& datagram) override;

    // The last-chance handler for a failure that no handler caught; line is
    // the command line that failed, when there was one.
    void lastChance(std::exception_ptr failure, const std::string* line = nullptr);

    // Inserts at the top of lb1_, the status log; addmessage writes rxlb_, the received-lines log.
    void AddMessage(const std::string& text);
    MessageLog& lb1() { return lb1_; }
    RoutingState& routingState() { return routing_; }
    const Dispatcher& dispatcher() const { return dispatcher_; }
    const MainControls& controls() const { return controls_; }
    ModuleTabPanel* TabPanel1() const { return tabPanel_; }
    NetworkPanel& networkPanel() const { return *networkPanel_; }
    ControlServer& ServerSocket1() { return *server_; }
    QUdpSocket& UDPSocket1() { return udp1_; }
    QUdpSocket& UDPSocket2() { return udp2_; }
    const FailureAlert& alert() const { return alert_; }
    MicampWindow& micampWindow();
    MetersWindow& metersWindow();
    // Turns false once the window has closed, since WA_DeleteOnClose deletes it and the QPointer
    // clears.
    bool hasMicampWindow() const { return !micamp_.isNull(); }
    bool hasMetersWindow() const { return !meters_.isNull(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void anchorToCentralArea();
    void connectControls();
    void connectSockets();
    void bind();
    void bindudp2();
    void listen();
    void listenOn(const QHostAddress& address);
    ClientSocket* ServerSocket1_AddSocket();
    void UDPSocket1_DataAvailable();
    void UDPSocket2_DataAvailable();
    void Udpparse(const QByteArray& payload);
    void udpError(const char* socketName, QUdpSocket& socket);
    QList<QNetworkDatagram> receiveAll(QUdpSocket& socket) const;
    bool isOwnDatagram(const QHostAddress& sender, quint16 senderPort) const;
    void learnSender(const QHostAddress& sender, bool discoverySocket);
    void logDatagram(const QByteArray& payload);
    void sendTo(QUdpSocket& socket, const char* socketName, const QString& destination,
                const QByteArray& payload);
    void pressTest();
    void clearLogs();
    void clearAll();
    void closeConnections();
    void showMicamp();
    void showMeters();
    void showWindow(QWidget* window);
    template <typename Window>
    void openOnce(QPointer<Window>& window, std::function<Window*()> make);

    Options options_;
    // Built with the headless flag, so in headless mode it knows not to show.
    FailureAlert alert_;
    MessageLog lb1_;
    MessageLog rxlb_;
    RoutingState routing_;
    // Initialised from *this after the logs and the routing state.
    Dispatcher dispatcher_{*this};
    MainControls controls_;
    ModuleTabPanel* tabPanel_;
    NetworkPanel* networkPanel_;
    QUdpSocket udp1_;
    QUdpSocket udp2_;
    // A QObject child of this window, deleted with it.
    ControlServer* server_;
    // The number for the next pool socket, starting at 0.
    std::int32_t mCurrentSocket_ = 0;
    QPointer<MicampWindow> micamp_;
    QPointer<MetersWindow> meters_;
};

}  // namespace orvik
