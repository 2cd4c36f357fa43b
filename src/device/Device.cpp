/*
 * Owns the control server, the discovery and meter UDP endpoints, the routing state, the command
 * dispatcher, two message logs and the device's shown texts, and builds the micamp and meter units
 * only when first asked for. open binds discovery UDP, then listens on TCP, then binds meter UDP,
 * and keeps only the first failure. Lines from connections, and from test with no asker, go
 * through handleLine to the dispatcher; failures and thrown exceptions are logged, not passed on.
 * Each received datagram sets the reply addresses to its sender and is logged unless paused;
 * discovery requests are answered at once. Meter datagrams go to taddress2, after fault hooks may
 * drop or delay them.
 */
#include "Device.h"

#include <QTimer>

#include "ClientSocket.h"
#include "ControlServer.h"
#include "MeterUnit.h"
#include "SocketErrorCode.h"
#include "grid/DatagramRow.h"
#include "hosts/FaultHooks.h"
#include "hosts/TrafficObserver.h"
#include "micamp/MicampState.h"
#include "protocol/Discovery.h"
#include "protocol/SocketErrorText.h"
#include "protocol/Splitters.h"
#include "routing/MissingGrid.h"

namespace orvik {

namespace {

// "address:port" as the address fields hold it.
bool parseDestination(const std::string& text, QHostAddress& address, quint16& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    bool portOk = false;
    // toUInt fails on an empty or non-numeric port; a number such as 70000 passes it but is
    // refused by the 65535 check, and port is left untouched on every failure.
    const uint number = QString::fromStdString(text.substr(colon + 1)).toUInt(&portOk);
    if (!portOk || number > 65535 || !address.setAddress(QString::fromStdString(text.substr(0, colon)))) {
        return false;
    }
    port = static_cast<quint16>(number);
    return true;
}

QString addressText(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// Where a discovery reply goes, on the sender's address.
constexpr quint16 discoveryReplyPort = 10004;

std::string peerText(const QHostAddress& address, quint16 port) {
    return (addressText(address) + QLatin1Char(':') + QString::number(port)).toStdString();
}

// The five starting texts in DeviceText order; the entry at taddress2 is always replaced by
// config_.meterTo, both here in the constructor and in reset.
const char* const designTexts[] = {"alive", "Sysdelay", "", DeviceConfig::designAddress,
                                   DeviceConfig::designAddress};

}  // namespace

// The server is parented to this object, and its factory numbers each new waiting socket through
// ServerSocket1_AddSocket.
Device::Device(DeviceConfig config, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      server_(new ControlServer([this] { return ServerSocket1_AddSocket(); }, this)) {
    for (int i = 0; i < 5; ++i) texts_[i] = designTexts[i];
    texts_[static_cast<int>(DeviceText::taddress2)] = config_.meterTo;
    lb1_.setLimits(config_.logLimits);
    rxlb_.setLimits(config_.logLimits);
    connect(server_, &ControlServer::connectionsChanged, this, &Device::connectionsChanged);
    // The diagnostic is built only while a traffic observer is set; without one the signal has no
    // effect.
    connect(server_, &ControlServer::peerWaiting, this, [this] {
        if (!traffic_) return;
        traffic_->diagnosed(TrafficObserver::deviceWide, {}, Diagnostic::waitingConnection,
                            "a connection waits: all " +
                                std::to_string(ControlServer::maxConnections) + " are taken");
    });
    connectSockets();
}

Device::~Device() { shutdown(); }

void Device::connectSockets() {
    connect(&udp_, &UdpEndpoints::received, this, &Device::receiveDatagram);
    connect(&udp_, &UdpEndpoints::failed, this, &Device::udpError);
}

std::string Device::open() {
    std::string failure;
    const auto note = [&failure](const std::string& endpoint, const QString& reason) {
        if (failure.empty()) failure = endpoint + ": " + reason.toStdString();
    };
    // Each endpoint is tried even when an earlier one failed, but note keeps only the first
    // failure: if both discovery and TCP fail, only the discovery reason is returned and kept in
    // openFailure_.
    bind();
    if (!UdpEndpoints::isBound(udp_.discovery())) {
        note("discovery udp " + endpointText(discoveryPort).toStdString(),
             udp_.discovery().errorString());
    }
    const std::string listenError = listen();
    if (!listenError.empty()) {
        note("control tcp " + endpointText(ControlServer::port).toStdString(),
             QString::fromStdString(listenError));
    }
    bindudp2();
    if (!UdpEndpoints::isBound(udp_.meters())) {
        note("meters udp " + endpointText(meterPort).toStdString(), udp_.meters().errorString());
    }
    openFailure_ = failure;
    return failure;
}

void Device::shutdown() {
    // Connections are reset before the listener goes, so peers see a reset rather than an orderly
    // close; the destructor relies on this too.
    server_->resetAll();
    server_->stopListening();
    udp_.close();
}

bool Device::isOpen() const {
    return UdpEndpoints::isBound(udp_.discovery()) && server_->isListening() &&
           UdpEndpoints::isBound(udp_.meters());
}

QString Device::endpointText(quint16 port) const {
    return addressText(config_.address) + QLatin1Char(':') + QString::number(port);
}

void Device::bind() {
    // An endpoint that is already bound is kept, so calling open again does not rebind it.
    if (UdpEndpoints::isBound(udp_.discovery())) return;
    udp_.bind(udp_.discovery(), config_.address, discoveryPort);
    AddMessage("UDP1 Connected to Port " + std::to_string(discoveryPort));
}

void Device::bindudp2() {
    if (UdpEndpoints::isBound(udp_.meters())) {
        // The already-bound note is appended at the bottom of lb1_, unlike AddMessage, which
        // inserts at the top.
        lb1_.append("UDP2 Is Connected");
        return;
    }
    udp_.bind(udp_.meters(), config_.address, meterPort);
    AddMessage("UDP: Connected to " + std::to_string(meterPort));
}

// Returns an empty string on success and the error text otherwise, which open uses as its failure
// reason.
std::string Device::listen() {
    if (server_->listen(config_.address)) return {};
    AddMessage("TCP Error: " + err2str(socketErrorCode(server_->serverError())));
    return err2str(socketErrorCode(server_->serverError()));
}

bool Device::chooseInterface(const QHostAddress& address) {
    // On failure moveTo leaves the old listener in place, so only the error is logged here.
    if (server_->moveTo(address)) return true;
    AddMessage("TCP Error: " + err2str(socketErrorCode(server_->serverError())));
    return false;
}

// Numbers rise with each call and are never reused; the server calls this whenever its pool of
// waiting sockets runs short.
ClientSocket* Device::ServerSocket1_AddSocket() {
    AddMessage("Added Socket " + std::to_string(mCurrentSocket_));
    return new ClientSocket(mCurrentSocket_++, *this);
}

void Device::AddMessage(const std::string& text) { lb1_.insertTop(text); }

// Connection events from ClientSocket arrive through this one and land in rxlb_, beside the
// datagram rows.
void Device::addmessage(const std::string& text) { rxlb_.insertTop(text); }

const std::string& Device::text(DeviceText which) const { return texts_[static_cast<int>(which)]; }

void Device::changeText(DeviceText which, std::string text) {
    std::string& current = texts_[static_cast<int>(which)];
    // Only a real change emits textChanged, so repeating the same text is silent.
    if (current == text) return;
    current = std::move(text);
    emit textChanged(which);
}

void Device::setText(DeviceText which, std::string text) { changeText(which, std::move(text)); }

void Device::setAliveText(const std::string& text) { changeText(DeviceText::alive, text); }

void Device::setSysdelayText(const std::string& text) { changeText(DeviceText::sysdelay, text); }

// A line that names a channel or control the device lacks fails as an outcome,
// without unwinding: a peer may send such lines as fast as any other.
bool Device::handleLine(std::string_view line, ReplyTarget* asker) {
    // Handlers may throw, for example the routing tables' missing-grid and out-of-range errors;
    // the catch turns any throw into a failed line, and false makes the connection report the line
    // as failed.
    try {
        const LineFailure failure = dispatcher_.serve(line, asker);
        // Command::None after serve means the word was not found; this check is made only while a
        // traffic observer is set.
        if (traffic_ && dispatcher_.lastCommand() == Command::None) noticeUnknownWord(asker, line);
        if (!failure) return true;
        std::string message = "Failed (";
        message.append(failure.what()).append("): ").append(line);
        AddMessage(message);
        if (traffic_) noticeFailure(asker, failure.what());
        return false;
    } catch (...) {
        const std::string failed(line);
        lastChance(std::current_exception(), &failed);
        return false;
    }
}

// Only a line from a connection is the controller's mistake.
void Device::noticeFailure(ReplyTarget* asker, const std::string& reason) {
    // Test lines have a null asker and other reply targets are not connections, so neither yields
    // a diagnostic.
    if (const auto* socket = dynamic_cast<const ClientSocket*>(asker)) {
        traffic_->diagnosed(socket->mNum(), socket->peer(), Diagnostic::failedLine,
                            "status 1: " + reason);
    }
}

// The dispatcher has looked the word up already; an empty line names no word.
void Device::noticeUnknownWord(ReplyTarget* asker, std::string_view line) {
    const std::string_view word = commandWord(line);
    const auto* socket = dynamic_cast<const ClientSocket*>(asker);
    if (word.empty() || !socket) return;
    // The quoted word is cut to 64 bytes so a long garbage line cannot flood the diagnostic.
    traffic_->diagnosed(socket->mNum(), socket->peer(), Diagnostic::unknownWord,
                        "unknown command word \"" + std::string(word.substr(0, 64)) + "\"");
}

void Device::lastChance(std::exception_ptr failure, const std::string* line) {
    std::string what;
    bool alert = false;
    try {
        std::rethrow_exception(failure);
    } catch (const MissingGrid& e) {
        what = e.what();
    } catch (const std::out_of_range& e) {
        // out_of_range is caught before std::exception, from which it derives, so it alone sets
        // alert and raises outOfBounds.
        alert = true;
        what = "OutOfBounds: " + std::string(e.what());
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unknown failure";
    }
    // line may be null, and then the log entry carries the reason alone.
    AddMessage("Failed (" + what + ")" + (line ? ": " + *line : std::string()));
    if (alert) emit outOfBounds();
}

void Device::write2server(const std::string& text) {
    const auto& connections = server_->active();
    // Only the oldest active connection receives the text; with none, it is dropped.
    if (!connections.isEmpty()) connections.first()->writeReply(text);
}

std::vector<ConnectionInfo> Device::connections() const {
    std::vector<ConnectionInfo> list;
    for (const ClientSocket* socket : server_->active()) {
        list.push_back({socket->mNum(), socket->peer(), socket->linesIn(), socket->bytesIn(),
                        socket->linesOut(), socket->bytesOut()});
    }
    return list;
}

void Device::learnSender(const QHostAddress& sender, bool discoverySocket) {
    const std::string address = addressText(sender).toStdString();
    if (discoverySocket) {
        changeText(DeviceText::taddress, address + ":" + std::to_string(discoveryReplyPort));
    }
    changeText(DeviceText::taddress2, address + ":10006");
}

void Device::receiveDatagram(bool discoverySocket, const QHostAddress& sender, quint16 senderPort,
                             const QByteArray& payload) {
    if (traffic_) {
        const std::string_view bytes(payload.constData(), payload.size());
        const std::string peer = peerText(sender, senderPort);
        traffic_->datagramReceived(discoverySocket ? discoveryPort : meterPort, peer, bytes);
        // The reply goes to the discovery port of the sender's address.
        if (discoverySocket && senderPort != discoveryReplyPort && isDiscoveryRequest(bytes)) {
            traffic_->diagnosed(TrafficObserver::deviceWide, peer, Diagnostic::discoveryPort,
                                "a discovery request from port " + std::to_string(senderPort) +
                                    "; the reply goes to port " +
                                    std::to_string(discoveryReplyPort));
        }
    }
    // Learning comes before Udpparse so that the discovery reply goes to the address just learned.
    learnSender(sender, discoverySocket);
    // Pausing stops only the logging; addresses are still learned and discovery still answered.
    if (!paused_) rxlb_.append(datagramRow(std::string_view(payload.constData(), payload.size())));
    if (discoverySocket) Udpparse(payload);
}

void Device::Udpparse(const QByteArray& payload) {
    if (!isDiscoveryRequest(std::string_view(payload.constData(), payload.size()))) return;
    // Fault hooks can suppress the answer, which lets a discovery timeout be exercised.
    if (faults_ && !faults_->answerDiscovery()) return;
    const std::string reply = discoveryReply(config_.name, config_.serial);
    sendTo(udp_.discovery(), "UDP1", text(DeviceText::taddress), QByteArray::fromStdString(reply));
}

void Device::sendTo(QUdpSocket& socket, const char* socketName, const std::string& destination,
                    const QByteArray& payload) {
    QHostAddress address;
    quint16 port = 0;
    // A destination that does not parse is logged as WrongIp and nothing is sent.
    if (!parseDestination(destination, address, port)) {
        AddMessage(std::string(socketName) + " Error: " + err2str(SocketError::WrongIp));
        return;
    }
    writeDatagram(socket, address, port, payload);
}

void Device::writeDatagram(QUdpSocket& socket, const QHostAddress& address, quint16 port,
                           const QByteArray& payload) {
    udp_.write(socket, address, port, payload);
    if (traffic_) {
        traffic_->datagramSent(socket.localPort(), peerText(address, port),
                               std::string_view(payload.constData(), payload.size()));
    }
}

void Device::udpError(bool onDiscovery) {
    const QUdpSocket& socket = onDiscovery ? udp_.discovery() : udp_.meters();
    AddMessage(std::string(onDiscovery ? "UDP1" : "UDP2") +
               " Error: " + err2str(socketErrorCode(socket.error())));
}

bool Device::isBound() const { return UdpEndpoints::isBound(udp_.meters()); }

// A dropped datagram is discarded before the destination is even checked.
void Device::send(const std::string& datagram) {
    const DatagramFate fate = faults_ ? faults_->meterDatagram() : DatagramFate{};
    if (fate.drop) return;
    QHostAddress address;
    quint16 port = 0;
    if (!parseDestination(text(DeviceText::taddress2), address, port)) {
        AddMessage("UDP2 Error: " + err2str(SocketError::WrongIp));
        return;
    }
    const QByteArray payload = QByteArray::fromStdString(datagram);
    // The destination is parsed when send is called, and the lambda copies address, port and
    // payload, so a later change of taddress2 does not redirect a delayed datagram.
    if (fate.delayMs <= 0) return writeDatagram(udp_.meters(), address, port, payload);
    QTimer::singleShot(fate.delayMs, Qt::PreciseTimer, this, [this, address, port, payload] {
        // If the meter socket is no longer bound when the delay ends, for example after shutdown,
        // the datagram is quietly dropped.
        if (isBound()) writeDatagram(udp_.meters(), address, port, payload);
    });
}

bool Device::test(const std::string& line) {
    if (traffic_) traffic_->lineReceived(TrafficObserver::testConnection, line);
    // A null asker means replies have no connection to go to and no per-connection diagnostics are
    // raised.
    return handleLine(line, nullptr);
}

void Device::clearLogs() {
    rxlb_.clear();
    lb1_.clear();
}

void Device::clearAll() {
    clearLogs();
    // Unlike clearLogs, this also rebuilds the link and mixer tables.
    routing_.build_lblink();
    routing_.buildmixer();
}

void Device::rebuildLinks() { routing_.build_lblink(); }

void Device::closeConnections() {
    lb1_.append("Close TCP  ");
    server_->closeAll();
}

void Device::setPaused(bool on) {
    if (paused_ == on) return;
    paused_ = on;
    emit pausedChanged(on);
}

MicampState& Device::micampState() {
    // Each unit is made only on first use, and micampMade is emitted once the object exists.
    if (!micamp_) {
        micamp_ = std::make_unique<MicampState>();
        emit micampMade();
    }
    return *micamp_;
}

MeterUnit& Device::meterUnit() {
    if (!meters_) {
        meters_ = std::make_unique<MeterUnit>(*this);
        // The meter unit's log gets the same limits as the device's own logs.
        meters_->table().lb1().setLimits(config_.logLimits);
        emit metersMade();
    }
    return *meters_;
}

MicampCommands& Device::micamp() { return micampState(); }

MeterCommands& Device::meters() { return meterUnit().table(); }

void Device::discardMicamp() {
    if (!micamp_) return;
    // The signal comes before reset so listeners can drop their references while the object still
    // exists.
    emit micampDiscarding();
    micamp_.reset();
}

void Device::discardMeters() {
    if (!meters_) return;
    emit metersDiscarding();
    meters_.reset();
}

void Device::reset(bool dropConnections) {
    // Connections are dropped first, if asked, so no line reaches the routing or dispatcher state
    // while it is being reset.
    if (dropConnections) server_->resetAll();
    discardMicamp();
    discardMeters();
    clearLogs();
    routing_.reset();
    dispatcher_.reset();
    paused_ = false;
    // Unlike setPaused, this emits pausedChanged even when paused_ was already false.
    emit pausedChanged(false);
    for (int i = 0; i < 5; ++i) {
        // Texts are restored through changeText, so only those that actually differ emit
        // textChanged.
        changeText(static_cast<DeviceText>(i), i == static_cast<int>(DeviceText::taddress2)
                                                   ? config_.meterTo
                                                   : std::string(designTexts[i]));
    }
}

}  // namespace orvik
