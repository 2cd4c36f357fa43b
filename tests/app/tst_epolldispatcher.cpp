/*
 * Runs Qt's core event loop on EpollEventDispatcher and checks it from the outside. It covers
 * timers (due-time order, stopping from a handler, remaining time and registration) and socket
 * notifiers (enabling, a read and a write notifier on one descriptor, regular files). It also
 * covers a TCP echo over loopback and a quit queued from another thread. main installs the
 * dispatcher before the application object exists. SocketPair gives a non-blocking local pair
 * whose ends[0] is watched and ends[1] written. runPasses spins the loop a fixed number of times
 * where a test must show that nothing more arrives.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <thread>

#include "EpollEventDispatcher.h"

using orvik::EpollEventDispatcher;

namespace {

// A connected pair of local stream sockets, closed at the end.
struct SocketPair {
    // Non-blocking ends let receive() return at once when nothing is buffered instead of stalling
    // the loop inside a handler.
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends); }
    ~SocketPair() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    void send(const char* bytes) const {
        // A failing QCOMPARE here marks the test failed but returns only from send, not from the
        // calling test.
        QCOMPARE(::write(ends[1], bytes, std::strlen(bytes)), ssize_t(std::strlen(bytes)));
    }
    QByteArray receive() const {
        char buffer[64];
        // Reads up to 64 bytes per call; 0 or -1 (nothing waiting) both give an empty array, so a
        // spurious activation adds nothing.
        const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
        return got > 0 ? QByteArray(buffer, static_cast<qsizetype>(got)) : QByteArray();
    }
    int ends[2] = {-1, -1};
};

// Counts passes instead of waiting on a condition, because the callers expect the condition to
// stay unchanged.
void runPasses(int passes) {
    for (int i = 0; i < passes; ++i) QCoreApplication::processEvents();
}

}  // namespace

class TestEpollDispatcher : public QObject {
    Q_OBJECT

private slots:
    void isTheEventDispatcherOfTheProgram() {
        QVERIFY(qobject_cast<EpollEventDispatcher*>(QCoreApplication::eventDispatcher()));
    }

    void timersFireInOrderOfTheirDueTimes() {
        QStringList fired;
        QTimer::singleShot(30, this, [&] { fired << "late"; });
        QTimer::singleShot(10, this, [&] { fired << "early"; });
        QTimer::singleShot(0, this, [&] { fired << "now"; });
        // The zero-delay timer is started last yet must fire first: delivery follows due times,
        // not the order of registration.
        QTRY_COMPARE(fired, (QStringList{"now", "early", "late"}));
    }

    void aRepeatingTimerRunsUntilItsHandlerStopsIt() {
        QTimer timer;
        timer.setInterval(1);
        int ticks = 0;
        connect(&timer, &QTimer::timeout, this, [&] {
            if (++ticks == 3) timer.stop();
        });
        timer.start();
        QTRY_VERIFY(!timer.isActive());
        // Extra passes after the timer stops catch any tick the dispatcher still delivers late;
        // ticks must stay exactly 3.
        runPasses(20);
        QCOMPARE(ticks, 3);
    }

    void aTimerTellsItsRemainingTimeAndIsListed() {
        QTimer timer;
        timer.start(10000);
        // Checked right after start, with slack for a slow machine, so only a value far off fails.
        QVERIFY(timer.remainingTime() > 5000);
        QVERIFY(timer.remainingTime() <= 10000);
        const auto listed = QCoreApplication::eventDispatcher()->registeredTimers(&timer);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().interval, 10000);
        timer.stop();
        QVERIFY(QCoreApplication::eventDispatcher()->registeredTimers(&timer).isEmpty());
        // A stopped timer is no longer listed and reports -1.
        QCOMPARE(timer.remainingTime(), -1);
    }

    void aNotifierSeesDataOnlyWhileEnabled() {
        SocketPair pair;
        QSocketNotifier notifier(pair.ends[0], QSocketNotifier::Read);
        QByteArray received;
        connect(&notifier, &QSocketNotifier::activated, this, [&] { received += pair.receive(); });
        pair.send("one");
        QTRY_COMPARE(received, QByteArray("one"));

        // While disabled, "two" stays in the socket buffer, so re-enabling must report it and
        // deliver it.
        notifier.setEnabled(false);
        pair.send("two");
        runPasses(20);
        QCOMPARE(received, QByteArray("one"));
        notifier.setEnabled(true);
        QTRY_COMPARE(received, QByteArray("onetwo"));
    }

    // The write notifier of a descriptor goes and comes while its read
    // notifier stays, as a socket's does when its output drains.
    void readAndWriteNotifiersShareADescriptor() {
        SocketPair pair;
        QSocketNotifier reader(pair.ends[0], QSocketNotifier::Read);
        QByteArray received;
        connect(&reader, &QSocketNotifier::activated, this, [&] { received += pair.receive(); });
        {
            // The writer is destroyed at the end of this block; the reader on the same descriptor
            // must keep working afterwards.
            QSocketNotifier writer(pair.ends[0], QSocketNotifier::Write);
            QSignalSpy writable(&writer, &QSocketNotifier::activated);
            QTRY_VERIFY(writable.count() > 0);
        }
        pair.send("after");
        QTRY_COMPARE(received, QByteArray("after"));
    }

    // epoll cannot watch a regular file; like poll(), the loop reports it ready.
    void aRegularFileIsAlwaysReady() {
        QTemporaryFile file;
        QVERIFY(file.open());
        QSocketNotifier writable(static_cast<qintptr>(file.handle()), QSocketNotifier::Write);
        QSignalSpy activated(&writable, &QSocketNotifier::activated);
        QTRY_VERIFY(activated.count() > 0);
        // The always-ready file must stop signalling once disabled, so the count stays where it
        // was.
        writable.setEnabled(false);
        const auto seen = activated.count();
        runPasses(5);
        QCOMPARE(activated.count(), seen);
    }

    void tcpRoundTripOverLoopback() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket* accepted = server.nextPendingConnection();
        // The accepted side writes back whatever it reads, so the client should get the same 5
        // bytes.
        connect(accepted, &QTcpSocket::readyRead, accepted,
                [accepted] { accepted->write(accepted->readAll()); });
        client.write("echo\r");
        QTRY_COMPARE(client.bytesAvailable(), qint64(5));
        QCOMPARE(client.readAll(), QByteArray("echo\r"));
        client.disconnectFromHost();
        // The client's disconnect must reach the accepted socket through the dispatcher.
        QTRY_COMPARE(accepted->state(), QAbstractSocket::UnconnectedState);
    }

    void anotherThreadCanEndAWaitingLoop() {
        QEventLoop loop;
        std::thread other(
            [&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); });
        loop.exec();
        other.join();
    }
};

int main(int argc, char** argv) {
    // The dispatcher has to be set before QCoreApplication is constructed, so that it becomes the
    // main thread's dispatcher.
    QCoreApplication::setEventDispatcher(new EpollEventDispatcher);
    QCoreApplication app(argc, argv);
    TestEpollDispatcher test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_epolldispatcher.moc"
