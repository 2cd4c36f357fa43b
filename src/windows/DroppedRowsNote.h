#pragma once

#include <QLabel>
#include <QTimer>
#include <cstdint>

namespace orvik {

class LogView;
class MessageLog;

// A small note in the lower right corner of a log view, shown once the log has
// dropped older rows to stay within its limits: "1234 older rows dropped".
// A full log drops a row with every new one, so the note reads the count a
// few times a second instead of following each row.
class DroppedRowsNote : public QLabel {
    Q_OBJECT

public:
    static constexpr int refreshMs = 250;

    DroppedRowsNote(const MessageLog& log, LogView* view);

    // Reads the count now, as the next refresh would.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    const MessageLog& log_;
    QTimer refreshTimer_;
    std::uint64_t shown_ = 0;
};

}  // namespace orvik
