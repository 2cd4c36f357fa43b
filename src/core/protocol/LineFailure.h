#pragma once

#include <exception>
#include <string>
#include <utility>

namespace orvik {

// A command line that names something the device does not have (a channel
// without tables, a control index the window lacks). The line fails with
// status 1 and its text in the status log; this is an ordinary outcome of a
// line, so the handlers return it instead of unwinding, and only callers that
// want the exception raise it.
class LineFailure {
public:
    // Throws the exception the producer of the failure documents, with what.
    using Raise = void (*)(const std::string& what);

    LineFailure() = default;
    LineFailure(std::string what, Raise raise) : what_(std::move(what)), raise_(raise) {}

    explicit operator bool() const { return raise_ != nullptr; }
    const std::string& what() const { return what_; }
    // Only on a failure. A Raise always throws; terminating is the guard for one that does not.
    [[noreturn]] void raise() const {
        raise_(what_);
        std::terminate();
    }

private:
    std::string what_;
    Raise raise_ = nullptr;
};

}  // namespace orvik
