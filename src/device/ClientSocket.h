#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <string>
#include <string_view>

#include "ReplyQueue.h"
#include "hosts/Diagnostic.h"
#include "protocol/DispatchHost.h"
#include "protocol/LineFramer.h"

class QSocketNotifier;

namespace orvik {

class ConnectionHost;

// One control connection on a plain non-blocking socket: moves bytes between
// the kernel, the line framer and the connection's reply queue. Each pass
// serves a small budget of bytes and lines, so that connections take turns.
// While more than maxUnsentBytes of replies wait for a peer that does not
// read, the connection stops reading; nothing is dropped.
class ClientSocket : public QObject, public ReplyTarget {
    Q_OBJECT

public:
    // How long a line without its carriage return may wait for the rest.
    static constexpr int tailWaitMs = 100;
    static constexpr std::size_t maxUnsentBytes = std::size_t{1} << 20;
    // What one pass of the event loop serves of one connection.
    static constexpr std::size_t passBytes = 32 * 1024;
    static constexpr int passLines = 1000;

    ClientSocket(int number, ConnectionHost& host, QObject* parent = nullptr);
    ~ClientSocket() override;

    int mNum() const { return mNum_; }
    const std::string& peer() const { return peer_; }
    long long linesIn() const { return linesIn_; }
    long long bytesIn() const { return bytesIn_; }
    long long linesOut() const { return linesOut_; }
    long long bytesOut() const { return bytesOut_; }

    // Takes over an accepted connection (the Connected event).
    void attach(qintptr descriptor);
    // Writes what is pending, delays or not, then closes.
    void close();
    // Closes at once; the peer sees a reset.
    void reset();
    void writeReply(const std::string& text) override;

signals:
    void finished(orvik::ClientSocket* socket);

private:
    struct Budget {
        std::size_t bytes = passBytes;
        int lines = passLines;
    };

    void DataAvailable();
    bool readInto(Budget& budget);
    void discardInput();
    void feed(std::string_view bytes, Budget& budget);
    void receive(std::string_view bytes);
    bool serveLine(std::string_view line);
    void releaseHeld();
    void queueChanged();
    void flush();
    bool mayServe() const;
    bool mayRead() const;
    void updateReading();
    void endTail();
    void peerClosed();
    void checkIdle();
    void noticeBareLineFeeds(std::string_view bytes);
    void serveTail(std::string_view how);
    void diagnose(Diagnostic diagnostic, std::string_view detail);
    void fail(int code);
    void finish(const std::string& reason);

    int mNum_;
    ConnectionHost& host_;
    int fd_ = -1;
    std::string peer_;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QElapsedTimer clock_;
    LineFramer framer_;
    ReplyQueue replies_;
    std::string input_;  // read but left for the next pass (past the line budget)
    bool serving_ = false;
    bool closing_ = false;
    bool peerGone_ = false;
    bool finished_ = false;
    bool lastByteCr_ = false;  // followed only while somebody observes the traffic
    bool readingPaused_ = false;
    QTimer tailTimer_;
    QTimer heldTimer_;
    QTimer nextPassTimer_;
    QTimer idleTimer_;
    qint64 lastInputMs_ = 0;
    long long linesIn_ = 0;
    long long bytesIn_ = 0;
    long long linesOut_ = 0;
    long long bytesOut_ = 0;
};

}  // namespace orvik
