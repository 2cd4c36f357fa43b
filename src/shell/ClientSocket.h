#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QTimer>

#include "protocol/DispatchHost.h"
#include "protocol/LineFramer.h"

class QTcpSocket;

namespace orvik {

class ConnectionHost;

// One control connection: cuts what arrives into command lines, dispatches
// them in order and writes back one acknowledgement per line.
class ClientSocket : public QObject, public ReplyTarget {
    Q_OBJECT

public:
    // How long a line without its carriage return may wait for the rest.
    static constexpr int tailWaitMs = 100;

    ClientSocket(int number, ConnectionHost& host, QObject* parent = nullptr);

    int mNum() const { return mNum_; }
    bool isConnected() const;
    // Takes over an accepted connection (the Connected event).
    void attach(QTcpSocket* socket);
    void close();
    void writeReply(const std::string& text) override;

signals:
    void finished(orvik::ClientSocket* socket);

private:
    void DataAvailable();
    void Error(QAbstractSocket::SocketError error);
    void endTail();
    void disconnected();
    std::string serve(const std::vector<std::string>& lines);

    int mNum_;
    ConnectionHost& host_;
    QTcpSocket* socket_ = nullptr;
    LineFramer framer_;
    QTimer tailTimer_;
};

}  // namespace orvik
