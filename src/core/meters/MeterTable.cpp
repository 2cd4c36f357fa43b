/*
 * Keeps two meters, each with a two-column channel grid, a create text and an enable flag, and
 * serves the controller's meter commands on them. Each command takes fields off the front of its
 * argument text with splitcoma and checks the meter number through takeMeterNumber, which logs a
 * rejected number to lb1_. A change to a meter's create text or enable flag is passed to the
 * listener given to setMeterChanged. Internal lookups with a number other than 1 or 2 throw
 * OutOfRange.
 */
#include "MeterTable.h"

#include <algorithm>
#include <utility>

#include "grid/OutOfRange.h"
#include "protocol/FieldValue.h"
#include "protocol/Splitters.h"

namespace orvik {

MeterTable::MeterTable() {
    for (Meter& m : meters_) {
        m.ppmchan.setHasHeading(true);
        m.ppmchan.setHeading(0, "Chanel");
        m.ppmchan.setHeading(1, "Number");
        m.ppmchan.setGridLines(true);
    }
}

MeterTable::Meter& MeterTable::meter(int number) {
    // Reuses the const overload's range check, then drops const, since *this is not const here.
    return const_cast<Meter&>(std::as_const(*this).meter(number));
}

const MeterTable::Meter& MeterTable::meter(int number) const {
    if (number != 1 && number != 2) throw OutOfRange("meter number out of range");
    return meters_[number - 1];
}

// Takes the meter number field; a number other than 1 or 2 is logged after the error text.
std::optional<int> MeterTable::takeMeterNumber(std::string& args, const std::string& error) {
    const std::string field = splitcoma(args);
    const int number = fieldInt(field);
    if (number == 1 || number == 2) return number;
    AddMessage(error + field);
    return std::nullopt;
}

CellGrid& MeterTable::ppmchan(int number) { return meter(number).ppmchan; }
const CellGrid& MeterTable::ppmchan(int number) const { return meter(number).ppmchan; }
const std::string& MeterTable::createstr(int number) const { return meter(number).createstr; }
bool MeterTable::enabled(int number) const { return meter(number).enabled; }

void MeterTable::setMeterChanged(std::function<void(int)> listener) {
    meterChanged_ = std::move(listener);
}

void MeterTable::changed(int number) {
    if (meterChanged_) meterChanged_(number);
}

void MeterTable::AddMessage(std::string text) { lb1_.insertTop(std::move(text)); }

std::string MeterTable::getppmid() {
    // Offers the lowest free meter; nothing is reserved until it is enabled.
    std::string reply = ":gppmid,";
    // When both meters are enabled the reply is status 1 with meter 0, and the reply is logged in
    // every case.
    if (!enabled(1)) {
        reply += "0,1";
    } else if (!enabled(2)) {
        reply += "0,2";
    } else {
        AddMessage("No Channel available");
        reply += "1,0";
    }
    reply += '\r';
    AddMessage(reply);
    return reply;
}

void MeterTable::ppmcreate(std::string args) {
    // The first two fields are skipped, so the meter number is the third.
    splitcoma(args);
    splitcoma(args);
    const auto number = takeMeterNumber(args, "ERROR; PPM CREATE ");
    if (!number) return;
    // The stored create text is everything after the meter number, including the channel count
    // taken next.
    meter(*number).createstr = args;
    changed(*number);
    addChannelRows(*number, splitcoma(args));
}

void MeterTable::addChannelRows(int number, const std::string& countField) {
    CellGrid& rows = ppmchan(number);
    // A negative count adds nothing, and rows stop at kMaxChannelRows: with 1000 rows present and
    // a count of 100, 24 rows are added and the shortfall is logged.
    const int wanted = std::max(fieldInt(countField), 0);
    const int room = kMaxChannelRows - rows.rowCount();
    const int added = std::min(wanted, room);
    for (int k = 0; k < added; ++k) rows.addRow({"Undef", ""});
    if (wanted > added) {
        AddMessage("PPM CREATE: meter " + std::to_string(number) + " holds at most " +
                   std::to_string(kMaxChannelRows) + " channels; added " + std::to_string(added) +
                   " of " + countField);
    }
}

void MeterTable::ppmenable(std::string args) {
    // The same error text as the create command's.
    const auto number = takeMeterNumber(args, "ERROR; PPM CREATE ");
    if (!number) return;
    const bool on = splitcoma(args) == "1";
    // Setting the flag the meter already has is no change, so the listener is not called.
    if (meter(*number).enabled == on) return;
    meter(*number).enabled = on;
    changed(*number);
}

void MeterTable::ppmaddchan(std::string args) {
    AddMessage("Addchan," + args);
    const auto number = takeMeterNumber(args, "ERROR; Add Channel id ");
    if (!number) return;
    std::string channel = splitcoma(args);
    // Channel 0 or less has no slot; clamping keeps the row index from overflowing.
    const int row = std::max(fieldInt(channel), 0) - 1;
    CellGrid& rows = ppmchan(*number);
    // The first column gets the channel text as received, and the second gets the next field.
    rows.setText(row, 0, std::move(channel));
    rows.setText(row, 1, splitcoma(args));
}

void MeterTable::ppmdelete(std::string args) {
    const auto number = takeMeterNumber(args, "ERROR; PPM Delete ");
    if (!number) return;
    // The create text becomes empty rather than returning to its initial text.
    meter(*number).createstr.clear();
    meter(*number).ppmchan.deleteAllRows();
    changed(*number);
}

void MeterTable::restoreMeter(int number, std::string createstr, bool enabled) {
    Meter& restored = meter(number);
    restored.createstr = std::move(createstr);
    // Unlike the commands, this notifies even when nothing differs, and it leaves the channel rows
    // untouched.
    restored.enabled = enabled;
    changed(number);
}

}  // namespace orvik
