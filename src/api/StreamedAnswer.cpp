#include "StreamedAnswer.h"

#include <QElapsedTimer>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QTimer>

namespace orvik {

namespace {

constexpr std::size_t pieceBytes = 64 << 10;
// Queued for the socket beyond this, nothing more is made until it drains.
constexpr qint64 queuedBytes = 256 << 10;
// A client that keeps sending while its answer is written is held back by TCP.
constexpr qint64 readBufferBytes = 64 << 10;
constexpr qint64 passNanoseconds = 2'000'000;

}  // namespace

void StreamedAnswer::start(QHttpServerResponder&& responder, BodyPieces body) {
    std::string first;
    if (!makePiece(body, first)) {
        responder.write(QByteArray::fromStdString(first), body.contentType);
        return;
    }
    // From here on the connection carries this answer only.
    QTcpSocket& socket = *responder.socket();
    QObject::disconnect(&socket, &QIODevice::readyRead, nullptr, nullptr);
    socket.setReadBufferSize(readBufferBytes);
    socket.write("HTTP/1.1 200 OK\r\nContent-Type: " + body.contentType +
                 "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    auto* answer = new StreamedAnswer(socket, std::move(body));
    answer->writeChunk(first);
    connect(&socket, &QIODevice::bytesWritten, answer, &StreamedAnswer::writeMore);
    answer->writeMore();
}

// The answer lives as long as its connection.
StreamedAnswer::StreamedAnswer(QTcpSocket& socket, BodyPieces body)
    : QObject(&socket), socket_(socket), body_(std::move(body)) {}

// Appends about one piece; false when the body is complete.
bool StreamedAnswer::makePiece(BodyPieces& body, std::string& piece) {
    bool more = true;
    while (more && piece.size() < pieceBytes) more = body.next(piece);
    return more;
}

void StreamedAnswer::writeChunk(const std::string& piece) {
    if (piece.empty()) return;
    socket_.write(QByteArray::number(static_cast<qulonglong>(piece.size()), 16) + "\r\n");
    socket_.write(piece.data(), static_cast<qint64>(piece.size()));
    socket_.write("\r\n");
}

void StreamedAnswer::writeMore() {
    scheduled_ = false;
    if (finished_) return;
    QElapsedTimer pass;
    pass.start();
    while (socket_.bytesToWrite() < queuedBytes) {
        if (pass.nsecsElapsed() >= passNanoseconds) {
            // Room is left, but other work goes first: go on in the next pass.
            if (!scheduled_) QTimer::singleShot(0, this, &StreamedAnswer::writeMore);
            scheduled_ = true;
            return;
        }
        std::string piece;
        const bool more = makePiece(body_, piece);
        writeChunk(piece);
        if (!more) {
            finished_ = true;
            socket_.write("0\r\n\r\n");
            socket_.disconnectFromHost();
            return;
        }
    }
}

}  // namespace orvik
