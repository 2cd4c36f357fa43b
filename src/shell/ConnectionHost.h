#pragma once

#include <string>

namespace orvik {

class ReplyTarget;

// What a control connection needs of the main window.
class ConnectionHost {
public:
    virtual ~ConnectionHost() = default;

    // Inserts a row at the top of the received-lines log.
    virtual void addmessage(const std::string& text) = 0;
    // Dispatches one line; false when its handler failed (already reported).
    virtual bool handleLine(const std::string& line, ReplyTarget* asker) = 0;
};

}  // namespace orvik
