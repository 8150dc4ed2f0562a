// The X session the end-to-end tests stand on: its server outlives every client that leaves (a server that
// resets when its last client goes refuses the program that connects next), and the wait for a window tells a
// program that ended before showing one, with what it wrote, from one that hangs.

// e2e
#include "e2e/xsession.h"

// Qt
#include <QTemporaryDir>

class TestXSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void serverKeepsItsStateWhenTheLastClientLeaves();
    void windowWaitTellsAProgramThatEnded_data();
    void windowWaitTellsAProgramThatEnded();

private:
    XSession x_;
};

void TestXSession::initTestCase()
{
    const QStringList missing = XSession::missingTools();
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing.join(QLatin1Char(' ')) + QStringLiteral(" not installed")));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty(),
             "xprop not installed (make test installs x11-utils)");
    QVERIFY(x_.start());
}

// A property on the root window lives as long as the server's state: a reset clears it. Each xprop is the
// only client while it runs, so each one leaving is a last client leaving.
void TestXSession::serverKeepsItsStateWhenTheLastClientLeaves()
{
    int code = -1;
    x_.run(QStringLiteral("xprop"),
           {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("QV_MARK"), QStringLiteral("8s"),
            QStringLiteral("-set"), QStringLiteral("QV_MARK"), QStringLiteral("kept")},
           &code);
    QCOMPARE(code, 0);
    for (int client = 0; client < 3; ++client) {
        const QString shown =
            x_.run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("QV_MARK")}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(shown.trimmed(), QStringLiteral("QV_MARK(STRING) = \"kept\""));
    }
}

void TestXSession::windowWaitTellsAProgramThatEnded_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");   // the session's display, or none at all
    QTest::addColumn<QString>("ending"); // as the report tells it
    QTest::addColumn<QString>("said");   // a part of what the program wrote on stderr

    // Qt aborts when it cannot reach the display, as it did when it met a server in its reset.
    QTest::newRow("no display to connect to")
        << QStringList() << false << QStringLiteral("the program crashed, signal 6")
        << QStringLiteral("could not connect to display");
    QTest::newRow("a malformed option")
        << QStringList{QStringLiteral("--com1"), QStringLiteral("tcp://127.0.0.1:0")} << true
        << QStringLiteral("the program ended, exit code 2") << QStringLiteral("port 0 is out of range");
}

void TestXSession::windowWaitTellsAProgramThatEnded()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(QString, ending);
    QFETCH(QString, said);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QProcess program;
    QProcessEnvironment env = x_.programEnvironment();
    if (!display)
        env.insert(QStringLiteral("DISPLAY"), QString());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("config")));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work.path());
    program.start(QStringLiteral(QV_PROGRAM), arguments);
    QVERIFY(program.waitForStarted());

    QString report;
    QVERIFY(!x_.findWindow(&report, &program));
    // The wait ended with the program, which QProcess knows of only through a wait of its own.
    QCOMPARE(program.state(), QProcess::NotRunning);
    QVERIFY2(report.contains(ending), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("its stderr:")) && report.contains(said), qPrintable(report));
}

QTEST_GUILESS_MAIN(TestXSession)
#include "tst_xsession.moc"
