// Resident memory of a message log: logs a number of short lines (default
// 10 million) and prints the resident size and the bytes per logged line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Resident.h"
#include "grid/MessageLog.h"

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 10'000'000;
    const long before = residentKiB();
    const auto start = std::chrono::steady_clock::now();
    orvik::MessageLog log;
    std::size_t textBytes = 0;
    for (long i = 0; i < lines; ++i) {
        std::string line = "%ssystemdelay," + std::to_string(i % 100000);
        textBytes += line.size();
        log.insertTop(std::move(line));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long after = residentKiB();
    const double perLine = (after - before) * 1024.0 / static_cast<double>(lines);
    std::printf("lines %ld  mean text %.1f B  resident %+ld KiB  %.1f B/line (%.1f B overhead)  %.0f ns/line\n",
                lines, static_cast<double>(textBytes) / static_cast<double>(lines), after - before, perLine,
                perLine - static_cast<double>(textBytes) / static_cast<double>(lines),
                seconds * 1e9 / static_cast<double>(lines));
    return log.rowCount() == lines ? 0 : 1;
}
