// One-line latency of a log window: a log of N rows (0, 1, 3 and 6 million by
// default) shown on the offscreen platform, in the LogView the windows use and,
// for comparison, in a GridView (a table view over the log's model). "forced": each sample
// inserts one line at the top, flushes the model and lets the view repaint;
// "paced": each sample inserts one line and runs one pass of the event loop, so
// the model flushes at its own bounded rate, as under a controller. Also prints
// the resident bytes per logged line with the view attached (run one size per
// process for that figure). Then, for rows of 16 B to 1 MiB, how long one
// repaint of a LogView full of such rows takes (median of 50): the cost of a
// row should not depend on its length.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Resident.h"
#include "grid/MessageLog.h"
#include "CellGridModel.h"
#include "GridView.h"
#include "LogView.h"

namespace {

std::string line(long i) { return "%ssystemdelay," + std::to_string(i % 100000); }

struct Summary {
    double median;
    double mean;
    double max;
};

Summary summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double value : values) sum += value;
    return {values[values.size() / 2], sum / static_cast<double>(values.size()), values.back()};
}

// Microseconds per line, each line timed on its own; lines come 250 us apart,
// like a controller sending one line at a time.
template <typename View>
void showNow(View& view);

template <>
void showNow(orvik::GridView& view) {
    view.gridModel()->flushPendingRows();
}

template <>
void showNow(orvik::LogView& view) {
    view.refresh();
}

template <typename View>
Summary sample(orvik::MessageLog& log, View& view, bool forced) {
    constexpr int samples = 800;
    std::vector<double> micros;
    for (int i = 0; i < samples; ++i) {
        QThread::usleep(250);
        QElapsedTimer timer;
        timer.start();
        log.insertTop(line(i));
        if (forced) showNow(view);
        QApplication::processEvents();
        micros.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    return summarise(micros);
}

template <typename View>
void measure(const char* name, long rows) {
    const long before = residentKiB();
    orvik::MessageLog log;
    View view(log);
    view.resize(400, 300);
    view.show();
    for (long i = 0; i < rows; ++i) log.insertTop(line(i));
    showNow(view);
    QApplication::processEvents();
    const long filled = residentKiB();

    const double perLine = rows > 0 ? (filled - before) * 1024.0 / static_cast<double>(rows) : 0.0;
    for (bool forced : {true, false}) {
        const Summary us = sample(log, view, forced);
        std::printf("%-8s rows %8ld  %-6s one line: median %8.1f us  mean %8.1f us  max %8.1f us  resident %.1f B/line\n",
                    name, rows, forced ? "forced" : "paced", us.median, us.mean, us.max, perLine);
    }
    std::fflush(stdout);
}

void measureRowLength(std::size_t bytes) {
    constexpr int rows = 30;
    constexpr int samples = 50;
    orvik::MessageLog log;
    for (int i = 0; i < rows; ++i)
        log.append("%slabel,0," + std::to_string(i + 1) + "," + std::string(bytes, 'W'));
    orvik::LogView view(log);
    view.resize(400, 300);
    view.show();
    view.refresh();
    QApplication::processEvents();
    std::vector<double> micros;
    for (int i = 0; i < samples; ++i) {
        QElapsedTimer timer;
        timer.start();
        view.viewport()->repaint();
        micros.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    const Summary us = summarise(micros);
    std::printf(
        "LogView  rows of %8zu B: one repaint (%d rows in sight): median %9.1f us  max %9.1f us\n",
        bytes, view.viewport()->height() / (view.fontMetrics().height() + 4) + 1, us.median,
        us.max);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {0, 1'000'000, 3'000'000, 6'000'000};
    for (long rows : sizes) {
        measure<orvik::LogView>("LogView", rows);
        measure<orvik::GridView>("GridView", rows);
    }
    for (std::size_t bytes :
         {std::size_t{16}, std::size_t{1} << 10, std::size_t{64} << 10, std::size_t{1} << 20}) {
        measureRowLength(bytes);
    }
    return 0;
}
