#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace orvik {

class JsonWriter;
struct JournalEvent;

// The controller's protocol mistakes that show in one device's journal, per
// connection: counted, with the first occurrence. Observation only.
class Diagnostics {
public:
    void eventRecorded(const JournalEvent& event);
    void clear() { findings_.clear(); }
    // The body of GET /devices/{n}/diagnostics.
    void write(JsonWriter& json) const;

    struct Finding {
        std::uint64_t count = 0;
        std::uint64_t firstSeq = 0;
        std::string firstText;
    };
    // By connection (0: datagrams), then by the mistake's name.
    using Findings = std::map<std::int32_t, std::map<std::string, Finding>>;

private:
    Findings findings_;
};

}  // namespace orvik
