#pragma once

#include <string>

namespace orvik {

class MessageLog;
class RoutingCommands;
class MicampCommands;
class MeterCommands;

// What the dispatcher needs of the program around it.
class DispatchHost {
public:
    virtual ~DispatchHost() = default;

    virtual MessageLog& rxlb() = 0;
    virtual void setAliveText(const std::string& text) = 0;
    virtual void setSysdelayText(const std::string& text) = 0;
    virtual RoutingCommands& routing() = 0;
    // These two open their window first when it is not open.
    virtual MicampCommands& micamp() = 0;
    virtual MeterCommands& meters() = 0;
    // Writes an unsolicited line to the first active control connection, if any.
    virtual void write2server(const std::string& text) = 0;
};

// The connection a line came from, for replies that go back to the asker.
class ReplyTarget {
public:
    virtual ~ReplyTarget() = default;
    virtual void writeReply(const std::string& text) = 0;
};

}  // namespace orvik
