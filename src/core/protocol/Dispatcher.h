#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "CommandTable.h"
#include "LineFailure.h"

namespace orvik {

class DispatchHost;
class ReplyTarget;

// Hands each command line to the handler of its command word, answers the
// keep-alive itself and records the line in the received-lines log.
class Dispatcher {
public:
    explicit Dispatcher(DispatchHost& host) : host_(host) {}

    // Runs one line. A line that names something the device lacks returns its
    // failure, any other handler error propagates; either after the line has
    // been logged. The reply to a free-meter request goes to asker, or through
    // write2server when the line did not come from a connection.
    LineFailure serve(std::string_view line, ReplyTarget* asker = nullptr);

    // The same, raising a returned failure as its exception.
    void tcpparse(std::string_view line, ReplyTarget* asker = nullptr);

    // The command of the line served last; Command::None for a word the device
    // does not know.
    Command lastCommand() const { return lastCommand_; }

    std::int32_t falive() const { return static_cast<std::int32_t>(falive_); }
    void reset() { falive_ = 0; }

private:
    LineFailure run(Command command, std::string_view args, ReplyTarget* asker);
    void keepAlive();

    DispatchHost& host_;
    std::uint32_t falive_ = 0;  // wraps like the device's 32-bit counter
    Command lastCommand_ = Command::None;
    std::string shownText_;     // reused for the alive and delay texts
};

}  // namespace orvik
