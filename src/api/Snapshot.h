#pragma once

#include <QJsonObject>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvik {

class CellGrid;
class MessageLog;
class Device;
class MicampState;
class MeterUnit;

// A saved device state, checked whole before any of it is applied, so that a
// snapshot of the wrong shape changes nothing.
class Snapshot {
public:
    // The JSON of GET /devices/{n}/snapshot; on failure error says why.
    static std::optional<Snapshot> parse(const QJsonObject& json, Device& device, QString& error);

    // Writes every area given over the device's state; DeviceSession::load
    // resets the device first.
    void writeTo(Device& device) const;

    struct Grid {
        std::vector<std::vector<std::string>> rows;
        std::vector<std::pair<int, int>> bold;
        std::vector<std::pair<int, int>> underline;
        bool freeRows = false;  // a list that may have any number of rows
    };
    struct Key {
        std::string caption;
        bool lit = false;
    };
    struct Amps {
        std::array<std::array<Key, 4>, 8> channelKeys;  // mode, mute, phase, phantom
        std::array<std::string, 8> gain, micgain, linegain;
        std::array<Key, 24> outputMute;
        std::array<std::string, 24> outputGain;
        std::string slot;
        std::array<std::string, 3> d2a;
        std::array<Grid, 4> messages;  // message, aoutmessage, aoutmessage1, aoutmessage11
    };
    struct Meter {
        std::string create;
        bool enabled = false;
        Grid channels;
    };
    struct Meters {
        std::array<Meter, 2> meters;
        std::optional<std::string> level;
        std::optional<int> slider;
        std::vector<std::string> log;
    };

    // Routing grids by place: lbin 0..13, lbout 14..27, the mixer 28, the links 29.
    static constexpr int routingGridCount = 30;
    static CellGrid& routingGrid(Device& device, int place);

    std::optional<std::array<std::string, 5>> texts;  // in DeviceText order
    std::vector<std::pair<int, Grid>> routing;
    std::optional<Amps> amps;
    std::optional<Meters> meters;
    std::optional<std::vector<std::string>> lb1;
    std::optional<std::vector<std::string>> rxlb;

private:
    static void apply(const Grid& grid, CellGrid& target);
    static void applyLog(const std::vector<std::string>& rows, MessageLog& target);
    void applyAmps(MicampState& state) const;
    void applyMeters(MeterUnit& unit) const;
};

}  // namespace orvik
