/*
 * Screens each API request's bytes before Qt's HTTP server reads them. inspect peeks at new data,
 * takeHead gathers the head up to its blank line, check validates it (sizes, syntax,
 * Content-Length, framing, the gate), and inspect then counts off the body so the next head is
 * found. A refused request goes to refuse, which answers in JSON, cuts the server off and discards
 * later input within limits. writeData separately follows a WebSocket upgrade through the upgrade_
 * states.
 */
#include "GuardedSocket.h"

#include <sys/socket.h>

#include <QTimer>
#include <algorithm>

#include "JsonWriter.h"
#include "RequestLimits.h"

namespace orvik {

namespace {

const char* reasonPhrase(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 417:
            return "Expectation Failed";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        default:
            return "Error";
    }
}

// The index just past the empty line that ends a head, or -1.
qsizetype headEnd(const QByteArray& bytes, qsizetype from) {
    // A blank line is an LF followed by LF or by CRLF. For "GET / HTTP/1.1\r\n\r\n" the first LF
    // is at 15, followed by CR and LF, so 18 is returned.
    for (qsizetype n = bytes.indexOf('\n', from); n >= 0; n = bytes.indexOf('\n', n + 1)) {
        if (n + 1 < bytes.size() && bytes[n + 1] == '\n') return n + 2;
        if (n + 2 < bytes.size() && bytes[n + 1] == '\r' && bytes[n + 2] == '\n') return n + 3;
    }
    return -1;
}

QByteArray withoutCr(QByteArray line) {
    if (line.endsWith('\r')) line.chop(1);
    return line;
}

std::optional<RequestHead> parseHead(const QByteArray& bytes, std::optional<Refusal>& problem) {
    const QList<QByteArray> lines = bytes.split('\n');
    // The request line must split on single spaces into exactly three parts with a non-empty
    // method and target and an HTTP/ version; a doubled space adds parts and is refused.
    const QList<QByteArray> request = withoutCr(lines.front()).split(' ');
    if (request.size() != 3 || request[0].isEmpty() || request[1].isEmpty() ||
        !request[2].startsWith("HTTP/")) {
        problem = Refusal{400, "malformed request line"};
        return std::nullopt;
    }
    RequestHead head{request[0], request[1], {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = withoutCr(lines[i]);
        if (line.isEmpty()) continue;
        const qsizetype colon = line.indexOf(':');
        // A header needs a non-empty name before its colon; a line starting with space or tab, a
        // continuation line, is refused.
        if (colon <= 0 || line[0] == ' ' || line[0] == '\t') {
            problem = Refusal{400, "malformed header line"};
            return std::nullopt;
        }
        head.headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    if (head.headers.size() > limits::headerLines) {
        problem = Refusal{431, "more than " + std::to_string(limits::headerLines) + " headers"};
        return std::nullopt;
    }
    return head;
}

std::optional<qint64> contentLength(const RequestHead& head, std::optional<Refusal>& problem) {
    const std::vector<QByteArray> lengths = head.values("content-length");
    if (lengths.size() > 1) {
        problem = Refusal{400, "more than one Content-Length header"};
        return std::nullopt;
    }
    if (lengths.empty()) return 0;
    const QByteArray& text = lengths.front();
    // At most 18 digits keeps the value below 10^18, within qint64, so toLongLong cannot overflow.
    const bool digits =
        !text.isEmpty() && text.size() <= 18 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        problem = Refusal{400, "Content-Length must be a whole number"};
        return std::nullopt;
    }
    return text.toLongLong();
}

// Snapshots carry whole logs; every other body is small.
qint64 bodyLimit(const RequestHead& head) {
    // The query is dropped before the path is split: "/devices/3/snapshot" gives "", "devices",
    // "3", "snapshot", four parts. The device part is not checked, and only PUT gets the larger
    // limit.
    const qsizetype query = head.target.indexOf('?');
    const QByteArray path = query < 0 ? head.target : head.target.left(query);
    const QList<QByteArray> parts = path.split('/');
    const bool snapshot = parts.size() == 4 && parts[1] == "devices" && parts[3] == "snapshot";
    return head.method == "PUT" && snapshot ? limits::snapshotBody : limits::body;
}

std::optional<Refusal> framingProblem(const RequestHead& head, qint64 length) {
    if (!head.values("transfer-encoding").empty()) {
        return Refusal{501, "Transfer-Encoding is not supported; send Content-Length"};
    }
    for (const char* name : {"host", "origin"}) {
        if (head.values(name).size() > 1) {
            return Refusal{400, std::string("more than one ") + name + " header"};
        }
    }
    const std::vector<QByteArray> expect = head.values("expect");
    if (!expect.empty() &&
        (expect.size() > 1 || expect.front().compare("100-continue", Qt::CaseInsensitive) != 0)) {
        return Refusal{417, "only Expect: 100-continue is supported"};
    }
    const qint64 limit = bodyLimit(head);
    if (length > limit) {
        return Refusal{413, "the body is larger than " + std::to_string(limit) + " bytes"};
    }
    return std::nullopt;
}

QByteArray errorAnswer(const Refusal& refusal) {
    JsonWriter json;
    json.beginObject().key("error").text(refusal.message).endObject();
    const QByteArray body = QByteArray::fromStdString(json.take());
    return "HTTP/1.1 " + QByteArray::number(refusal.status) + ' ' + reasonPhrase(refusal.status) +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

GuardedSocket::GuardedSocket(Gate gate, QObject* parent)
    : QTcpSocket(parent), gate_(std::move(gate)) {
    connect(this, &QIODevice::readyRead, this, &GuardedSocket::inspect);
}

// The HTTP server reads everything each time it is told, so what can be
// peeked now is what came since the last call.
void GuardedSocket::inspect() {
    // peek leaves the bytes in place for the HTTP server; the loop stops once the request is
    // handed over or refused.
    const QByteArray fresh = peek(bytesAvailable());
    qsizetype at = 0;
    while (at < fresh.size() && (state_ == State::head || state_ == State::body)) {
        if (state_ == State::body) {
            const qint64 taken = std::min<qint64>(bodyLeft_, fresh.size() - at);
            bodyLeft_ -= taken;
            at += taken;
            if (bodyLeft_ == 0) state_ = State::head;
        } else {
            at = takeHead(fresh, at);
        }
    }
}

// Adds head bytes from fresh; on a whole head checks it. Returns where the
// bytes after the head begin.
qsizetype GuardedSocket::takeHead(const QByteArray& fresh, qsizetype at) {
    if (head_.isEmpty()) {  // empty lines between requests are allowed
        while (at < fresh.size() && (fresh[at] == '\r' || fresh[at] == '\n')) ++at;
        if (at == fresh.size()) return at;
    }
    const qsizetype before = head_.size();
    head_.append(fresh.constData() + at, fresh.size() - at);
    // Searching from two bytes before the old end finds a terminator split across chunks, e.g.
    // head_ ending "\r\n\r" and the new chunk starting with "\n".
    const qsizetype end = headEnd(head_, std::max<qsizetype>(0, before - 2));
    if (end < 0) {
        // An incomplete head is size-checked on every chunk, so an endless request line or head is
        // refused without waiting for its end.
        if (const auto problem = unfinishedHeadProblem()) refuse(*problem);
        return fresh.size();
    }
    const QByteArray headBytes = head_.left(end);
    head_.clear();
    if (const auto problem = check(headBytes)) refuse(*problem);
    // Only end - before bytes of fresh belong to the head: with at 0, before 10 and end 18, what
    // follows the head starts at 8.
    return at + (end - before);
}

std::optional<Refusal> GuardedSocket::unfinishedHeadProblem() const {
    const qsizetype lineEnd = head_.indexOf('\n');
    if ((lineEnd < 0 ? head_.size() : lineEnd) > limits::requestLine) {
        return Refusal{414, "the request line is longer than " +
                                std::to_string(limits::requestLine) + " bytes"};
    }
    if (head_.size() > limits::head) {
        return Refusal{431,
                       "the headers are longer than " + std::to_string(limits::head) + " bytes"};
    }
    return std::nullopt;
}

std::optional<Refusal> GuardedSocket::check(const QByteArray& headBytes) {
    // The LF's index counts the line's CR too, so a request line of exactly limits::requestLine
    // bytes plus CR has its LF at requestLine + 1 and passes.
    if (headBytes.indexOf('\n') > limits::requestLine + 1) {
        return Refusal{414, "the request line is longer than " +
                                std::to_string(limits::requestLine) + " bytes"};
    }
    if (headBytes.size() > limits::head) {
        return Refusal{431,
                       "the headers are longer than " + std::to_string(limits::head) + " bytes"};
    }
    std::optional<Refusal> problem;
    const auto head = parseHead(headBytes, problem);
    if (!head) return problem;
    const auto length = contentLength(*head, problem);
    if (!length) return problem;
    if (auto framing = framingProblem(*head, *length)) return framing;
    if (auto refused = gate_(*head)) return refused;
    const std::vector<QByteArray> upgrade = head->values("upgrade");
    // Only a single Upgrade: websocket hands over; any other Upgrade header leaves the request to
    // be handled as an ordinary one.
    if (upgrade.size() == 1 && upgrade.front().compare("websocket", Qt::CaseInsensitive) == 0) {
        // From here on the bytes are WebSocket frames, for the WebSocket server.
        upgrade_ = Upgrade::asked;
        state_ = State::handedOver;
        return std::nullopt;
    }
    bodyLeft_ = *length;
    state_ = bodyLeft_ > 0 ? State::body : State::head;
    if (bodyLeft_ > 0 && !head->values("expect").empty()) write("HTTP/1.1 100 Continue\r\n\r\n");
    return std::nullopt;
}

// Answers and ends the connection; the HTTP server's slots are cut off
// first, so it never parses the request. What the client still sends is read
// and discarded for a while, as closing with unread data would reset the
// connection and could lose the answer.
void GuardedSocket::refuse(const Refusal& refusal) {
    // Setting refused ends the inspect loop, and dropping every readyRead slot, the server's
    // included, keeps the request from reaching the server.
    state_ = State::refused;
    disconnect(this, &QIODevice::readyRead, nullptr, nullptr);
    if (isTransactionStarted()) commitTransaction();
    connect(this, &QIODevice::readyRead, this, &GuardedSocket::drain);
    write(errorAnswer(refusal));
    // The write side is shut down only once nothing is left to send, so the client gets the whole
    // answer and then end of stream while reading goes on.
    connect(this, &QIODevice::bytesWritten, this, [this] {
        if (bytesToWrite() == 0) ::shutdown(static_cast<int>(socketDescriptor()), SHUT_WR);
    });
    QTimer::singleShot(limits::lingerMs, this, &QAbstractSocket::abort);
    drain();
}

void GuardedSocket::drain() {
    drained_ += skip(bytesAvailable());
    // Beyond lingerBytes of discarded input the connection is aborted without waiting for the
    // linger timer.
    if (drained_ > limits::lingerBytes) abort();
}

qint64 GuardedSocket::writeData(const char* data, qint64 size) {
    const QByteArrayView bytes(data, size);
    const bool switching = bytes.startsWith("HTTP/1.1 101");
    // After a dropped switch every later write is swallowed but reported as written, so the writer
    // sees no error.
    if (upgrade_ == Upgrade::closing) return size;
    if (upgrade_ == Upgrade::refused && switching) {
        upgrade_ = Upgrade::closing;
        QTimer::singleShot(0, this, [this] { disconnectFromHost(); });
        return size;
    }
    if (upgrade_ != Upgrade::asked) return QTcpSocket::writeData(data, size);
    // An upgrade answered with anything but 101 was refused by its route; the answer goes out and
    // a switch Qt writes afterwards is dropped.
    if (!switching) {
        upgrade_ = Upgrade::refused;
        return QTcpSocket::writeData(data, size);
    }
    upgrade_ = Upgrade::none;
    QByteArray kept;
    // Lines are cut at LF, so each kept line keeps its CR; the final chop removes the LF the loop
    // added after the last part.
    for (const QByteArray& line : QByteArray(data, size).split('\n')) {
        if (line.startsWith("Access-Control-")) continue;
        kept += line + '\n';
    }
    kept.chop(1);
    const qint64 written = QTcpSocket::writeData(kept.constData(), kept.size());
    // The caller is told all its bytes were written, since the dropped lines would otherwise look
    // like a short write.
    return written < 0 ? written : size;
}

}  // namespace orvik
