// Resident memory and cost of a message log with its default limits: logs a
// number of short lines (default 10 million) at the top, and prints the
// resident size, the rows kept and dropped, the time per line and the page
// faults per thousand lines over the second half, when the log is full.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Resident.h"
#include "grid/MessageLog.h"

namespace {

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 10'000'000;
    const long before = residentKiB();
    orvik::MessageLog log;
    std::size_t textBytes = 0;
    const auto logLines = [&](long from, long to) {
        const auto start = std::chrono::steady_clock::now();
        for (long i = from; i < to; ++i) {
            const std::string line = "%ssystemdelay," + std::to_string(i % 100000);
            textBytes += line.size();
            log.insertTop(line);
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const double firstHalf = logLines(0, lines / 2);
    const long faultsBefore = minorFaults();
    const double secondHalf = logLines(lines / 2, lines);
    const long faults = minorFaults() - faultsBefore;
    const long after = residentKiB();
    const long kept = log.rowCount();
    std::printf(
        "lines %ld  mean text %.1f B  kept %ld  dropped %llu  resident %+ld KiB  %.1f B/kept row\n",
        lines, static_cast<double>(textBytes) / static_cast<double>(lines), kept,
        static_cast<unsigned long long>(log.dropped()), after - before,
        (after - before) * 1024.0 / static_cast<double>(kept));
    std::printf(
        "first half %.0f ns/line  second half %.0f ns/line, %.2f page faults per 1000 lines\n",
        firstHalf * 1e9 / static_cast<double>(lines / 2),
        secondHalf * 1e9 / static_cast<double>(lines - lines / 2),
        static_cast<double>(faults) * 1000.0 / static_cast<double>(lines - lines / 2));
    return static_cast<long>(log.dropped()) + kept == lines ? 0 : 1;
}
