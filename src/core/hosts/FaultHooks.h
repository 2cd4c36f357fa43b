#pragma once

#include <string>
#include <string_view>

namespace orvik {

// What the device does with one received line, as a fault plan decides it.
struct LineFate {
    enum class After { nothing, close, reset };

    bool apply = true;           // false: acknowledged but not dispatched
    bool status1 = false;        // acknowledge with status 1
    bool dropAck = false;
    bool garbleAck = false;
    bool splitAck = false;       // the acknowledgement leaves in two writes
    int delayMs = 0;             // this line's reply and acknowledgement, and all after, wait
    After after = After::nothing;  // once this line's acknowledgement has been written;
                                   // no later line of the connection is served
};

struct DatagramFate {
    bool drop = false;
    int delayMs = 0;
};

// Deliberate misbehaviour for controller tests. A device without hooks behaves
// exactly as the real one; the hooks never change what is recorded as received.
class FaultHooks {
public:
    virtual ~FaultHooks() = default;

    // line as framed; faults match its command word as the dispatcher sees it.
    virtual LineFate lineArrived(int connection, std::string_view line) = 0;
    // Changes some bytes of an acknowledgement; it must stay non-empty.
    virtual void garble(std::string& ack) = 0;
    virtual bool answerDiscovery() = 0;
    virtual DatagramFate meterDatagram() = 0;
};

}  // namespace orvik
