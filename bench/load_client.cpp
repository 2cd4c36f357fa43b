// Drives a running emulator over one real TCP connection with a burst of mixed
// command lines and reports lines per second and acknowledgement latency.
// Bounded in lines and in time; only for loopback addresses.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Ten kinds are sent in turn; each ends in a carriage return, and the reply loop counts one
// acknowledgement per carriage return it reads.
const char* const kLines[] = {"%sgain,0,70,-3.5,0,0\r", "%slabel,0,3,Kick\r", "%scross,65,3\r",
                              "%ssumcross,3,12,1,-6.0,0,1\r", "?aliverequest\r",
                              "%ssystemdelay,12\r", "%sadinpmode,5,2,1\r", "%sdaoutlevel,A,3,12\r",
                              "%sadmute,5,2,1\r", "hello,7\r"};
// Ten, the number of entries in kLines.
constexpr int kKinds = sizeof kLines / sizeof kLines[0];

// Defaults when no option is given; the port has no option and is always 10003.
struct Settings {
    QHostAddress host;
    quint16 port = 10003;
    long lines = 100000;
    int window = 256;
    int seconds = 60;
};

Settings parse(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"host", "Loopback address of the emulator.", "ADDRESS", "127.0.0.1"});
    parser.addOption({"lines", "Lines to send.", "N", "100000"});
    parser.addOption({"window", "Lines in flight at most.", "N", "256"});
    parser.addOption({"seconds", "Give up after this long.", "S", "60"});
    parser.process(app);
    Settings settings;
    settings.host = QHostAddress(parser.value("host"));
    settings.lines = parser.value("lines").toLong();
    // Window and seconds are raised to at least 1: a window of 0 would never send a line, and a
    // time of 0 would end before the first read.
    settings.window = std::max(1, parser.value("window").toInt());
    settings.seconds = std::max(1, parser.value("seconds").toInt());
    // Any address that is not loopback ends the program with exit code 2 before any connection is
    // made.
    if (!settings.host.isLoopback()) {
        std::fprintf(stderr, "orvik-load: only loopback addresses are allowed\n");
        std::exit(2);
    }
    return settings;
}

// The values arrive by copy, so nth_element reorders only the copy. Index is p*(n-1) truncated:
// for 200 values, p = 0.99 gives 197.01, so element 197; no values gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
    return values[at];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Settings settings = parse(app);
    QTcpSocket socket;
    socket.connectToHost(settings.host, settings.port);
    if (!socket.waitForConnected(5000)) {
        std::fprintf(stderr, "orvik-load: cannot connect: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);

    std::deque<Clock::time_point> inFlight;
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(settings.lines));
    long sent = 0;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(settings.seconds);
    // Ends once every line is acknowledged or the deadline passes, whichever comes first.
    while (static_cast<long>(latencies.size()) < settings.lines && Clock::now() < deadline) {
        QByteArray burst;
        const auto now = Clock::now();
        // Tops the window up to its limit; all lines of one burst share the same send time.
        while (sent < settings.lines && static_cast<int>(inFlight.size()) < settings.window) {
            burst += kLines[sent++ % kKinds];
            inFlight.push_back(now);
        }
        if (!burst.isEmpty()) socket.write(burst);
        socket.waitForBytesWritten(0);
        // With no reply within a second the loop goes round again, so the deadline is checked and
        // more lines can be sent.
        if (!socket.waitForReadyRead(1000)) continue;
        const QByteArray acks = socket.readAll();
        const auto arrived = Clock::now();
        // Each carriage return is matched to the oldest line still in flight, which assumes
        // replies come in send order; latency runs to the moment the whole read arrived.
        for (int i = 0, n = static_cast<int>(acks.count('\r')); i < n && !inFlight.empty(); ++i) {
            latencies.push_back(std::chrono::duration<double, std::micro>(arrived - inFlight.front()).count());
            inFlight.pop_front();
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("lines acknowledged: %zu of %ld in %.3f s\n", latencies.size(), settings.lines, seconds);
    std::printf("throughput: %.0f lines/s\n", static_cast<double>(latencies.size()) / seconds);
    std::printf("ack latency: median %.0f us, p99 %.0f us (window %d lines)\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99), settings.window);
    // Exit code 0 only when every requested line was acknowledged before the deadline.
    return static_cast<long>(latencies.size()) == settings.lines ? 0 : 1;
}
