#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>
#include <string>

class QHttpServerResponder;
class QTcpSocket;

namespace orvik {

// The body of an answer that may be large, made in pieces: next appends the
// next piece to out and returns false once the body is complete.
struct BodyPieces {
    QByteArray contentType;
    std::function<bool(std::string& out)> next;
};

// Writes a body made in pieces while the client reads it: a piece is made only
// while little is queued for the socket, and no pass of the event loop spends
// more than a few milliseconds on it. A body that turns out small is answered
// at once as usual; a larger one is sent chunked and its connection closed
// after it (requests pipelined behind it are not read; the client sends them
// again on a new connection).
class StreamedAnswer : public QObject {
    Q_OBJECT

public:
    static void start(QHttpServerResponder&& responder, BodyPieces body);

private:
    StreamedAnswer(QTcpSocket& socket, BodyPieces body);

    void writeMore();
    void writeChunk(const std::string& piece);
    static bool makePiece(BodyPieces& body, std::string& piece);

    QTcpSocket& socket_;
    BodyPieces body_;
    bool scheduled_ = false;
    bool finished_ = false;
};

}  // namespace orvik
