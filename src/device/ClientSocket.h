#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>
#include <string>
#include <string_view>

#include "hosts/FaultHooks.h"
#include "protocol/DispatchHost.h"
#include "protocol/LineFramer.h"

class QSocketNotifier;

namespace orvik {

class ConnectionHost;

// One control connection on a plain non-blocking socket: cuts what arrives into
// command lines, dispatches them in order and writes back one acknowledgement
// per line, in the same pass that read the line. While more than
// maxUnsentBytes of replies wait for a peer that does not read, the connection
// stops reading; nothing is dropped.
class ClientSocket : public QObject, public ReplyTarget {
    Q_OBJECT

public:
    // How long a line without its carriage return may wait for the rest.
    static constexpr int tailWaitMs = 100;
    static constexpr std::size_t maxUnsentBytes = std::size_t{1} << 20;

    ClientSocket(int number, ConnectionHost& host, QObject* parent = nullptr);
    ~ClientSocket() override;

    int mNum() const { return mNum_; }
    bool isConnected() const { return fd_ >= 0 && !closing_; }
    const std::string& peer() const { return peer_; }
    long long linesIn() const { return linesIn_; }
    long long bytesIn() const { return bytesIn_; }
    long long linesOut() const { return linesOut_; }
    long long bytesOut() const { return bytesOut_; }

    // Takes over an accepted connection (the Connected event).
    void attach(qintptr descriptor);
    // Writes what is pending, then closes.
    void close();
    // Closes at once; the peer sees a reset.
    void reset();
    void writeReply(const std::string& text) override;

signals:
    void finished(orvik::ClientSocket* socket);

private:
    struct HeldOutput {
        qint64 releaseAtMs;
        std::string bytes;
        LineFate::After after;
    };

    void DataAvailable();
    void receive(std::string_view bytes);
    bool serveLine(std::string_view line);
    void queue(std::string bytes, const LineFate& fate);
    void queueReady(std::string_view bytes);
    void releaseHeld();
    void flush();
    void updateReading();
    void endTail();
    void peerClosed();
    void checkIdle();
    void fail(int code);
    void finish(const std::string& reason);
    std::size_t unsent() const;

    int mNum_;
    ConnectionHost& host_;
    int fd_ = -1;
    std::string peer_;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    LineFramer framer_;
    std::string out_;         // ready to send, from outStart_
    std::size_t outStart_ = 0;
    std::deque<HeldOutput> held_;  // delayed by a fault, in order
    std::size_t heldBytes_ = 0;
    LineFate::After afterOut_ = LineFate::After::nothing;  // once out_ has drained
    bool serving_ = false;
    bool closing_ = false;
    bool peerGone_ = false;
    bool finished_ = false;
    QTimer tailTimer_;
    QTimer heldTimer_;
    QTimer idleTimer_;
    QElapsedTimer clock_;
    qint64 lastInputMs_ = 0;
    long long linesIn_ = 0;
    long long bytesIn_ = 0;
    long long linesOut_ = 0;
    long long bytesOut_ = 0;
};

}  // namespace orvik
