/*
 * Implements the main window. It builds the controls and the tab panel, binds the discovery and
 * meter UDP sockets, and runs the TCP control server. Every command line, whether from a
 * connection or from the test field, goes through the dispatcher. A discovery request is answered
 * from the discovery socket to the address learned from the last discovery sender. Meter datagrams
 * go out from the meter socket to the address in taddress2. Construction binds nothing; open()
 * must be called to bind and listen. A failure thrown by a handler ends in lastChance, which logs
 * it and raises the alert for out-of-range errors.
 */
#include "main.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPushButton>

#include "ClientSocket.h"
#include "ControlServer.h"
#include "NetworkPanel.h"
#include "SocketErrorCode.h"
#include "meters/MetersWindow.h"
#include "micamp/MicampWindow.h"
#include "protocol/Discovery.h"
#include "protocol/SocketErrorText.h"
#include "routing/ModuleTabPanel.h"
#include "widgets/CellGridModel.h"
#include "widgets/GridView.h"
#include "widgets/MainMenu.h"

namespace orvik {

namespace {

// The layout's base size; anchorToCentralArea grows controls by how far the central area exceeds
// it.
constexpr int designWidth = 1381;
constexpr int designHeight = 609;
// Used as both the multicast and the unicast TTL.
constexpr int routerHops = 24;

QString fromBytes(const std::string& bytes) { return CellGridModel::displayText(bytes); }

// Copies by length, so embedded zero bytes are kept.
std::string toBytes(const QByteArray& bytes) { return std::string(bytes.constData(), bytes.size()); }

// Router hops: the TTL of what the socket sends.
void setRouterHops(QUdpSocket& socket) {
    socket.setSocketOption(QAbstractSocket::MulticastTtlOption, routerHops);
    // With loopback off, the host does not receive its own multicast datagrams back.
    socket.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
    // Sets the unicast TTL on the native descriptor, so unicast replies carry routerHops too; this
    // needs a bound socket.
    const int hops = routerHops;
    ::setsockopt(static_cast<int>(socket.socketDescriptor()), IPPROTO_IP, IP_TTL, &hops, sizeof hops);
}

// "address:port" as the address fields hold it.
bool parseDestination(const QString& text, QHostAddress& address, quint16& port) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) return false;
    bool portOk = false;
    const uint number = text.mid(colon + 1).toUInt(&portOk);
    // Rejects a missing or non-numeric port, a port above 65535 and an unparsable address; the
    // outputs may then be partly set.
    if (!portOk || number > 65535 || !address.setAddress(text.left(colon))) return false;
    port = static_cast<quint16>(number);
    return true;
}

QString senderText(const QHostAddress& sender) {
    bool isV4 = false;
    const quint32 v4 = sender.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : sender.toString();
}

}  // namespace

// The server is created before any widgets but listens only in open(); connections are wired last,
// once every control exists.
main::main(const Options& options)
    : options_(options),
      alert_(options.headless),
      controls_(),
      tabPanel_(nullptr),
      networkPanel_(nullptr),
      server_(new ControlServer([this] { return ServerSocket1_AddSocket(); }, this)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Orvik Emulator 2"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    buildMainMenu(this);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralArea"));
    setCentralWidget(central);
    // The central area starts at the design size; the window is sized around it afterwards.
    central->resize(designWidth, designHeight);
    // The central area's resizes drive anchorToCentralArea through eventFilter.
    central->installEventFilter(this);
    controls_ = MainControls::build(central, lb1_, rxlb_, routing_.lblink());
    tabPanel_ = new ModuleTabPanel(routing_, central);
    tabPanel_->setGeometry(430, 3, 944, 594);
    const MainControls& c = controls_;
    // Applying an address in the panel relistens the TCP server only; the broadcast is worked out
    // from udp1_'s local address at the time it is asked for.
    networkPanel_ = new NetworkPanel(
        c.net, {c.macaddressfield, c.ipaddressfield, c.subnetmaskfield, c.bcast},
        [this](const QHostAddress& address) { listenOn(address); },
        [this] { return NetworkPanel::broadcastFor(udp1_.localAddress(), NetworkPanel::systemInterfaces()); },
        this);
    networkPanel_->fill(NetworkPanel::systemInterfaces());
    setMinimumSize(64, 64);
    // Adds the menu bar's height, so the central area gets exactly designHeight.
    resize(designWidth, designHeight + menuBar()->sizeHint().height());
    connectControls();
    connectSockets();
}

main::~main() = default;

void main::connectControls() {
    const MainControls& c = controls_;
    connect(c.BevelButton2, &QPushButton::clicked, this, &main::pressTest);
    connect(c.test, &QLineEdit::returnPressed, this, &main::pressTest);
    connect(c.BevelButton4, &QPushButton::clicked, this, &main::clearLogs);
    connect(c.kclear, &QPushButton::clicked, this, &main::clearAll);
    connect(c.BevelButton1, &QPushButton::clicked, this, [this] { routing_.build_lblink(); });
    connect(c.kclosetcp, &QPushButton::clicked, this, &main::closeConnections);
    connect(c.BevelButton7, &QPushButton::clicked, this, &main::showMicamp);
    connect(c.BevelButton8, &QPushButton::clicked, this, &main::showMeters);
    connect(tabPanel_, &ModuleTabPanel::cellTextClicked, c.Label1, &QLabel::setText);
}

void main::connectSockets() {
    connect(&udp1_, &QUdpSocket::readyRead, this, &main::UDPSocket1_DataAvailable);
    connect(&udp2_, &QUdpSocket::readyRead, this, &main::UDPSocket2_DataAvailable);
    // Queued, so that a failed bind is reported after its log row, as an event.
    connect(&udp1_, &QUdpSocket::errorOccurred, this, [this] { udpError("UDP1", udp1_); },
            Qt::QueuedConnection);
    connect(&udp2_, &QUdpSocket::errorOccurred, this, [this] { udpError("UDP2", udp2_); },
            Qt::QueuedConnection);
}

void main::open() {
    bind();
    listen();
    bindudp2();
}

void main::bind() {
    // Already bound: nothing is rebound and no row is logged.
    if (udp1_.state() == QAbstractSocket::BoundState) return;
    // Hops are set only after a successful bind, since setRouterHops needs the socket's
    // descriptor.
    if (udp1_.bind(options_.bindAddress, discoveryPort)) setRouterHops(udp1_);
    // Logged even when the bind failed; the failure then follows through the queued errorOccurred
    // connection.
    AddMessage("UDP1 Connected to Port " + std::to_string(discoveryPort));
}

void main::bindudp2() {
    if (udp2_.state() == QAbstractSocket::BoundState) {
        // Goes to the bottom of lb1_, unlike AddMessage, which inserts at the top.
        lb1_.append("UDP2 Is Connected");
        return;
    }
    if (udp2_.bind(options_.bindAddress, meterPort)) setRouterHops(udp2_);
    AddMessage("UDP: Connected to " + std::to_string(meterPort));
}

void main::listen() { listenOn(options_.bindAddress); }

void main::listenOn(const QHostAddress& address) {
    // ControlServer::listen closes any earlier listener first; only a failure is logged.
    if (!server_->listen(address)) {
        AddMessage("TCP Error: " + err2str(socketErrorCode(server_->serverError())));
    }
}

ClientSocket* main::ServerSocket1_AddSocket() {
    // Numbers start at 0 and grow by one per socket, never reused; the first successful listen
    // makes sockets 0 and 1.
    AddMessage("Added Socket " + std::to_string(mCurrentSocket_));
    // Made without a parent; ControlServer::fillPool reparents it to the server.
    return new ClientSocket(mCurrentSocket_++, *this);
}

void main::AddMessage(const std::string& text) { lb1_.insertTop(text); }

void main::addmessage(const std::string& text) { rxlb_.insertTop(text); }

void main::setAliveText(const std::string& text) { controls_.alive->setText(fromBytes(text)); }

void main::setSysdelayText(const std::string& text) { controls_.sysdelay->setText(fromBytes(text)); }

bool main::handleLine(const std::string& line, ReplyTarget* asker) {
    try {
        // Any exception from a handler is caught here, so one bad line cannot end the connection
        // or the program.
        dispatcher_.tcpparse(line, asker);
        return true;
    } catch (...) {
        lastChance(std::current_exception(), &line);
        return false;
    }
}

void main::lastChance(std::exception_ptr failure, const std::string* line) {
    std::string what;
    bool outOfBounds = false;
    try {
        // Rethrowing sorts the failure by type; out_of_range is caught before std::exception
        // because it derives from it.
        std::rethrow_exception(failure);
    } catch (const std::out_of_range& e) {
        outOfBounds = true;
        what = "OutOfBounds: " + std::string(e.what());
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unknown failure";
    }
    // An out_of_range saying "pos" on the line "abc" logs "Failed (OutOfBounds: pos): abc";
    // without a line, nothing follows the parenthesis.
    AddMessage("Failed (" + what + ")" + (line ? ": " + *line : std::string()));
    // Only out-of-range failures raise the alert; FailureAlert itself decides whether one is
    // already open.
    if (outOfBounds) alert_.showOutOfBounds();
}

void main::write2server(const std::string& text) {
    // Only the oldest active connection gets the text; with no connection it is dropped.
    const auto& connections = server_->active();
    if (!connections.isEmpty()) connections.first()->writeReply(text);
}

bool main::isOwnDatagram(const QHostAddress& sender, quint16 senderPort) const {
    // The port check comes first, because listing every interface address costs more.
    if (senderPort != udp1_.localPort() && senderPort != udp2_.localPort()) return false;
    return QNetworkInterface::allAddresses().contains(sender);
}

void main::learnSender(const QHostAddress& sender, bool discoverySocket) {
    const QString address = senderText(sender);
    // A discovery sender becomes the reply address for Udpparse; a sender on either socket sets
    // the meter destination.
    if (discoverySocket) controls_.taddress->setText(address + QStringLiteral(":10004"));
    controls_.taddress2->setText(address + QStringLiteral(":10006"));
}

void main::logDatagram(const QByteArray& payload) {
    // Pausing only stops logging; discovery requests are still answered.
    if (!controls_.chkpause->isChecked()) rxlb_.append(toBytes(payload));
}

void main::UDPSocket1_DataAvailable() {
    // The sender is learned before Udpparse, so the reply goes to this datagram's sender.
    for (const QNetworkDatagram& datagram : receiveAll(udp1_)) {
        learnSender(datagram.senderAddress(), true);
        logDatagram(datagram.data());
        Udpparse(datagram.data());
    }
}

void main::UDPSocket2_DataAvailable() {
    // The meter socket only learns the sender and logs; it never replies.
    for (const QNetworkDatagram& datagram : receiveAll(udp2_)) {
        learnSender(datagram.senderAddress(), false);
        logDatagram(datagram.data());
    }
}

// Every waiting datagram but those our own sockets sent.
QList<QNetworkDatagram> main::receiveAll(QUdpSocket& socket) const {
    QList<QNetworkDatagram> received;
    // The socket is drained completely, so readyRead fires again for the next datagram.
    while (socket.hasPendingDatagrams()) {
        QNetworkDatagram datagram = socket.receiveDatagram();
        const auto senderPort = static_cast<quint16>(datagram.senderPort());
        if (!isOwnDatagram(datagram.senderAddress(), senderPort)) received.append(std::move(datagram));
    }
    return received;
}

void main::Udpparse(const QByteArray& payload) {
    // Every datagram that is not a discovery request is ignored here.
    if (!isDiscoveryRequest(std::string_view(payload.constData(), payload.size()))) return;
    const std::string& reply = discoveryReply();
    // The destination is read from the field at send time, so a hand-edited address takes effect.
    sendTo(udp1_, "UDP1", controls_.taddress->text(), QByteArray::fromStdString(reply));
}

void main::sendTo(QUdpSocket& socket, const char* socketName, const QString& destination,
                  const QByteArray& payload) {
    QHostAddress address;
    quint16 port = 0;
    // An unparsable destination is logged as WrongIp, and nothing is sent.
    if (!parseDestination(destination, address, port)) {
        AddMessage(std::string(socketName) + " Error: " + err2str(SocketError::WrongIp));
        return;
    }
    socket.writeDatagram(payload, address, port);
}

void main::udpError(const char* socketName, QUdpSocket& socket) {
    AddMessage(std::string(socketName) + " Error: " + err2str(socketErrorCode(socket.error())));
}

// Only the meter socket's state counts, since that is the socket MeterStreamPort sends on.
bool main::isBound() const { return udp2_.state() == QAbstractSocket::BoundState; }

int main::port() const { return meterPort; }

void main::send(const std::string& datagram) {
    sendTo(udp2_, "UDP2", controls_.taddress2->text(), QByteArray::fromStdString(datagram));
}

// With a null asker, no connection receives replies for this line.
void main::pressTest() { handleLine(controls_.test->text().toStdString(), nullptr); }

void main::clearLogs() {
    rxlb_.clear();
    lb1_.clear();
}

void main::clearAll() {
    clearLogs();
    // Clearing the logs also rebuilds the link list and the mixer.
    routing_.build_lblink();
    routing_.buildmixer();
}

void main::closeConnections() {
    // Closing triggers each socket's disconnected path, so a pending tail is still served.
    lb1_.append("Close TCP  ");
    server_->closeAll();
}

template <typename Window>
void main::openOnce(QPointer<Window>& window, std::function<Window*()> make) {
    // The QPointer clears when WA_DeleteOnClose deletes the window, so the next call makes a new
    // window with new state.
    if (window) return;
    window = make();
    window->setAttribute(Qt::WA_DeleteOnClose);
    // In headless mode the window exists and holds state but is never shown.
    if (!options_.headless) window->show();
}

MicampWindow& main::micampWindow() {
    openOnce<MicampWindow>(micamp_, [this] { return new MicampWindow(this); });
    return *micamp_;
}

MetersWindow& main::metersWindow() {
    openOnce<MetersWindow>(meters_, [this] { return new MetersWindow(*this, this); });
    return *meters_;
}

// The micamp state lives in the window, so a command may create that window.
MicampCommands& main::micamp() { return micampWindow().state(); }

MeterCommands& main::meters() { return metersWindow().table(); }

void main::showWindow(QWidget* window) {
    if (options_.headless) return;
    window->show();
    window->raise();
    window->activateWindow();
}

void main::showMicamp() { showWindow(&micampWindow()); }

void main::showMeters() { showWindow(&metersWindow()); }

void main::closeEvent(QCloseEvent* event) {
    event->accept();
    // Closing the main window ends the application even while other windows are open.
    QCoreApplication::exit(0);
}

bool main::eventFilter(QObject* watched, QEvent* event) {
    // The tab panel check guards resize events that arrive before the panel exists.
    if (watched == centralWidget() && event->type() == QEvent::Resize && tabPanel_) {
        anchorToCentralArea();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Controls anchored to the right or bottom edge grow with the window.
void main::anchorToCentralArea() {
    const QSize area = centralWidget()->size();
    const int grow = area.height() - designHeight;
    // A central area of 1481×709 gives grow 100 and a tab panel of 1044×694.
    tabPanel_->resize(944 + area.width() - designWidth, 594 + grow);
    controls_.GroupBox3->resize(392, 136 + grow);
    controls_.lblink->resize(375, 105 + grow);
}

}  // namespace orvik
