#pragma once

#include <QtGlobal>

namespace orvik::limits {

// What one API request may be: enough for every endpoint, far below what
// could strain the program. Larger requests are refused before they are read.
constexpr qsizetype requestLine = 8 * 1024;  // 414 beyond
constexpr qsizetype head = 64 * 1024;        // request line and headers; 431 beyond
constexpr int headerLines = 100;             // 431 beyond
constexpr qint64 body = 1 << 20;             // 413 beyond
constexpr qint64 snapshotBody = 32 << 20;    // PUT /devices/{n}/snapshot only

// A refused connection is read and discarded for at most this long (and this
// much) after its answer, so the client reads the answer instead of a reset.
constexpr int lingerMs = 2000;
constexpr qint64 lingerBytes = 64 << 20;

// An error message quotes at most this many characters of what the client sent.
constexpr qsizetype quoted = 64;

}  // namespace orvik::limits
