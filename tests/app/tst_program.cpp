/*
 * Runs the built emulator as a child process with the display variables removed and checks its
 * command line. --help and --version must exit 0 and print the expected text, and a bad bind
 * address must exit with code 2. A plain start must bind, answer a control command on TCP port
 * 10003, and end normally with code 0 when terminated. The path comes from the ORVIK_EMULATOR_PATH
 * environment variable, falling back to the compiled-in value.
 */
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

// The program as its users start it: options, headless start-up, serving, ending.
class TestProgram : public QObject {
    Q_OBJECT

    // The desktop program unless the test names another, such as the headless one.
    static QString program() {
        return qEnvironmentVariable("ORVIK_EMULATOR_PATH", QStringLiteral(ORVIK_EMULATOR_PATH));
    }

    // The headless program is headless always, so it has nothing to say about a display.
    static int displayNotes() { return program().endsWith(QLatin1String("-headless")) ? 0 : 1; }

    static QProcessEnvironment withoutDisplay() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing these three variables makes a desktop build find no display and fall back to
        // headless.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(name));
        }
        return environment;
    }

private slots:
    void helpAndVersionEndAtOnce_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("printed");
        // The text checked is only a fragment that must appear in standard output: the --bind
        // option in the help, the version number for --version.
        QTest::newRow("help") << "--help" << "--bind";
        QTest::newRow("version") << "--version" << "2.0.0";
    }

    void helpAndVersionEndAtOnce() {
        QFETCH(QString, option);
        QFETCH(QString, printed);
        QProcess process;
        process.setProcessEnvironment(withoutDisplay());
        process.start(program(), {option});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(process.readAllStandardOutput().contains(printed.toUtf8()));
    }

    void badBindAddressIsRefused() {
        QProcess process;
        process.setProcessEnvironment(withoutDisplay());
        process.start(program(), {"--headless", "--bind", "not-an-address"});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 2);
    }

    void withoutDisplayItStartsHeadlessServesAndStopsCleanly() {
        QProcess process;
        process.setProcessEnvironment(withoutDisplay());
        process.start(program(), {"--bind", "127.0.17.1"});
        QVERIFY(process.waitForStarted(20000));
        QTcpSocket controller;
        // The port opens some time after the process starts, so each attempt aborts the previous
        // one and retries with a 200 ms connect wait.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                controller.abort();
                controller.connectToHost(QHostAddress("127.0.17.1"), 10003);
                return controller.waitForConnected(200);
            }(),
            20000);
        controller.write("%ssystemdelay,5\r");
        QByteArray reply;
        // Reads accumulate because the reply may arrive in several pieces; it must match the whole
        // reply exactly, terminated by "\r".
        QTRY_VERIFY_WITH_TIMEOUT((reply += controller.readAll()) == ":ssystemdelay,0,5\r", 10000);
        // terminate() sends SIGTERM, so a normal exit with code 0 shows the program handles the
        // signal and shuts down.
        process.terminate();
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QList<QByteArray> errors = process.readAllStandardError().split('\n');
        // The note must be printed exactly once by the desktop program and never by the headless
        // one.
        QCOMPARE(errors.count("orvik-emulator: no display found, running headless"), displayNotes());
    }
};

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
