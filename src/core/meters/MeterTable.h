#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "grid/CellGrid.h"
#include "grid/MessageLog.h"
#include "protocol/MeterCommands.h"

namespace orvik {

// The two PPM meters a controller allocates, describes, enables and fills
// with channels, and the log of the meter commands.
class MeterTable : public MeterCommands {
public:
    // One create line must not be able to stall the program or exhaust memory.
    static constexpr int kMaxChannelRows = 1024;

    MeterTable();

    std::string getppmid() override;
    void ppmcreate(std::string args) override;
    void ppmenable(std::string args) override;
    void ppmaddchan(std::string args) override;
    void ppmdelete(std::string args) override;

    void AddMessage(std::string text);

    // meter is 1 or 2; any other number throws OutOfRange.
    CellGrid& ppmchan(int meter);
    const CellGrid& ppmchan(int meter) const;
    const std::string& createstr(int meter) const;
    bool enabled(int meter) const;

    MessageLog& lb1() { return lb1_; }
    const MessageLog& lb1() const { return lb1_; }

    // Snapshot loading: the create text and enable flag as saved.
    void restoreMeter(int meter, std::string createstr, bool enabled);

    // Called with the meter number after its create text or enable flag changed.
    void setMeterChanged(std::function<void(int meter)> listener);

private:
    struct Meter {
        CellGrid ppmchan{2};
        std::string createstr = "Create string";
        bool enabled = false;
    };

    Meter& meter(int number);
    const Meter& meter(int number) const;
    std::optional<int> takeMeterNumber(std::string& args, const std::string& error);
    void addChannelRows(int number, const std::string& countField);
    void changed(int number);

    std::array<Meter, 2> meters_;
    MessageLog lb1_;
    std::function<void(int)> meterChanged_;
};

}  // namespace orvik
