#include "StatePieces.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Device.h"
#include "DeviceJson.h"
#include "DeviceSession.h"
#include "JsonText.h"
#include "MeterUnit.h"
#include "grid/MessageLog.h"

namespace orvik {

namespace {

constexpr int rowsPerPiece = 1024;
constexpr std::size_t bytesPerPiece = 64 << 10;
// How far down a log to look for a row to recognise it by.
constexpr int anchorSearchRows = 64;

// The rows of one log still to write. A log grows while its rows are written
// (at the top or the bottom), so the rows taken are found again by a row
// already known: its text's storage does not move while the log drops no row.
// A log that drops rows meanwhile (it is full) ends the rows there.
struct LogRows {
    const MessageLog* log = nullptr;
    int shown = 0;      // rows the answer gives
    int next = 0;       // the next of them, counted as when the state was taken
    int shift = 0;      // rows added at the top since then
    int countSeen = 0;  // the log's length when shift was last known
    std::uint64_t droppedSeen = 0;
    int anchorRow = -1;
    const char* anchor = nullptr;
    std::string after;  // the JSON that follows these rows

    void remember(int row, std::string_view text) {
        if (text.empty()) return;
        anchorRow = row;
        anchor = text.data();
    }

    // Where the rows taken are now; false when that cannot be told (cleared,
    // or nothing to recognise), and the rows end there.
    bool follow(const MessageLog& now) {
        const int grown = now.rowCount() - countSeen;
        if (grown < 0 || now.dropped() != droppedSeen) return false;
        if (!anchor) return grown == 0;
        const int base = anchorRow + shift;
        const auto isAnchor = [&](int added) {
            const int row = base + added;
            return row < now.rowCount() && now.cellText(row, 0).data() == anchor;
        };
        int added = isAnchor(grown) ? grown : 0;
        while (!isAnchor(added) && added <= grown) ++added;
        if (added > grown) return false;
        shift += added;
        countSeen = now.rowCount();
        return true;
    }
};

bool stillShown(DeviceSession& session, const MessageLog* log) {
    Device& device = session.device();
    MeterUnit* meters = device.metersIfMade();
    return log == &device.lb1() || log == &device.rxlbLog() ||
           (meters && log == &meters->table().lb1());
}

class StateBody {
public:
    StateBody(DeviceSession& session, std::size_t logLimit) : session_(session), limit_(logLimit) {}

    bool take(std::string_view area) {
        JsonWriter json;
        std::size_t cut = 0;
        const bool known =
            writeDeviceState(json, session_, area, [&](JsonWriter& out, const MessageLog& log) {
                out.beginObject().key("rows").beginArray();
                segment() = out.str().substr(cut);
                cut = out.str().size();
                logs_.push_back(start(log));
                out.endArray().key("total").number(log.rowCount());
                out.key("dropped").number(static_cast<std::int64_t>(log.dropped())).endObject();
            });
        segment() = json.str().substr(cut);
        return known;
    }

    bool next(std::string& out) {
        if (!headSent_) {
            out += head_;
            headSent_ = true;
        } else {
            LogRows& rows = logs_[current_];
            writeRows(rows, out);
            if (rows.next < rows.shown) return true;
            out += rows.after;
            ++current_;
        }
        return current_ < logs_.size();
    }

private:
    std::string& segment() { return logs_.empty() ? head_ : logs_.back().after; }

    LogRows start(const MessageLog& log) const {
        const int total = log.rowCount();
        LogRows rows;
        rows.log = &log;
        rows.shown = static_cast<int>(std::min<std::size_t>(limit_, total));
        rows.countSeen = total;
        rows.droppedSeen = log.dropped();
        for (int row = 0; row < std::min(total, anchorSearchRows) && !rows.anchor; ++row) {
            rows.remember(row, log.cellText(row, 0));
        }
        return rows;
    }

    void writeRows(LogRows& rows, std::string& out) {
        if (!stillShown(session_, rows.log) || !rows.follow(*rows.log)) {
            rows.shown = rows.next;
            return;
        }
        const std::size_t start = out.size();
        for (int n = 0;
             n < rowsPerPiece && rows.next < rows.shown && out.size() - start < bytesPerPiece;
             ++n) {
            const std::string_view text = rows.log->cellText(rows.next + rows.shift, 0);
            if (rows.next > 0) out += ',';
            appendJsonString(out, text);
            rows.remember(rows.next, text);
            ++rows.next;
        }
    }

    DeviceSession& session_;
    std::size_t limit_;
    std::string head_;
    std::vector<LogRows> logs_;
    bool headSent_ = false;
    std::size_t current_ = 0;
};

}  // namespace

std::optional<BodyPieces> statePieces(DeviceSession& session, std::string_view area,
                                      std::size_t logLimit) {
    auto body = std::make_shared<StateBody>(session, logLimit);
    if (!body->take(area)) return std::nullopt;
    return BodyPieces{QByteArrayLiteral("application/json"),
                      [body](std::string& out) { return body->next(out); }};
}

}  // namespace orvik
