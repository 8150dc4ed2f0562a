// The command line of the real program, run as a process in a scratch working directory with a scratch
// configuration folder: what it prints, its exit code, and that answering it makes no file and opens no
// window (no display is reachable: a window system connection would end the program with an error).

// platform
#include "platform/comm/portmap.h"
#include "platform/comm/printerportprobe.h"

// program
#include "program/commandline.h"
#include "program/portlisting.h"

// Qt
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// system
#include <sys/stat.h>

// Makes the report a meta type, so that it can be a column of test data and be read back with
// QFETCH.
Q_DECLARE_METATYPE(qv::PrinterPortProbe::Report)

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function, and again before each row of a data-driven
    // one.
    void init();
    // A slot whose name ends in _data fills a table; the slot of the same name without the ending
    // then runs once per row.
    void answersWithoutWindowOrFile_data();
    void answersWithoutWindowOrFile();
    void listsPortsWithTheirSources();
    void portsFileThatIsNoFileIsPassedOver_data();
    void portsFileThatIsNoFileIsPassedOver();
    void formatsTheListing();
    void printerPortsSayWhatTheyAre_data();
    void printerPortsSayWhatTheyAre();
    void realProbeOnWhatIsNoPrinterPort();
    void findsPrinterPorts();
    void logFileFromTheOptionOrTheEnvironment_data();
    void logFileFromTheOptionOrTheEnvironment();

private:
    struct Run {
        // Stays -1 when the program did not end by itself, a value none of the tests expects.
        int code = -1;
        QString out;
        QString err;
    };
    Run run(const QStringList& arguments, const QProcessEnvironment& extra = {});
    // Every entry below the folder, relative to it.
    static QStringList entriesBelow(const QString& folder);

    std::unique_ptr<QTemporaryDir> cwd_;
    std::unique_ptr<QTemporaryDir> config_;
};

// New folders for each run: files left by one row cannot make the next one fail, and replacing the
// pointers removes the previous folders.
void TestCommandLine::init()
{
    cwd_ = std::make_unique<QTemporaryDir>();
    config_ = std::make_unique<QTemporaryDir>();
    QVERIFY(cwd_->isValid() && config_->isValid());
}

// Starts the program, waits for its end and collects both output streams. The environment is the
// caller's own with the display and the port settings taken out; extra is laid over it last, so a
// test can set again what was removed.
TestCommandLine::Run TestCommandLine::run(const QStringList& arguments, const QProcessEnvironment& extra)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set outright, not inherited: under a platform plugin that needs no display, a window opened
    // by mistake would go unnoticed.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_->path());
    // Port settings of whoever runs the tests would otherwise override ports.conf and change the
    // expected listing.
    for (const char* name : qv::PortMap::kNames)
        env.remove(QStringLiteral("QUORVANE_") + QLatin1String(name));
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(cwd_->path());
    process.start(QStringLiteral(QV_PROGRAM), arguments);
    Run result;
    // Also false when the program could not be started. A program that hangs is killed after 20
    // seconds, and the second wait lets it be gone before the QProcess is destroyed. The result
    // then has code -1 and no texts, so the caller's check of the code fails.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // exitCode() means something only after a normal exit; a crash is reported as -1, with
    // whatever the program had printed until then.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// Goes down folder by folder and puts the folder's name before what the inner call returns: a file
// quorvane/ports.conf gives the two entries quorvane and quorvane/ports.conf.
QStringList TestCommandLine::entriesBelow(const QString& folder)
{
    QStringList entries;
    const QDir root(folder);
    // Hidden and System count dot files, sockets and FIFOs too, so that an unexpected file of such
    // a kind also shows up.
    const auto filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QFileInfo& info : root.entryInfoList(filters)) {
        entries << info.fileName();
        if (info.isDir()) {
            for (const QString& inner : entriesBelow(info.filePath()))
                entries << info.fileName() + QLatin1Char('/') + inner;
        }
    }
    return entries;
}

// Exit code 0 goes with the options that only print something, 2 with a command line that is
// refused. The texts are parts to be found in the output, not the whole of it.
void TestCommandLine::answersWithoutWindowOrFile_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out"); // a part of stdout
    QTest::addColumn<QString>("err"); // a part of stderr

    QTest::newRow("--help") << QStringList{"--help"} << 0 << "--lpt1 <TARGET>"
                            << "";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << "--list-ports"
                        << "";
    QTest::newRow("--help names the program")
        << QStringList{"--help"} << 0 << "Usage: " QV_PROGRAM " [options]"
        << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "quorvane " QV_VERSION "\n"
                               << "";
    QTest::newRow("--help beats a bad target") << QStringList{"--com1", "tcp://", "--help"} << 0 << "--com2"
                                               << "";
    QTest::newRow("--list-ports") << QStringList{"--list-ports"} << 0 << "Port names:"
                                  << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "quorvane: Unknown option 'bogus'.\nTry '--help' for the options.\n";
    QTest::newRow("missing value") << QStringList{"--lpt1"} << 2 << ""
                                   << "Missing value after '--lpt1'";
    QTest::newRow("argument") << QStringList{"script.txt"} << 2 << ""
                              << "Unexpected argument 'script.txt'";
    QTest::newRow("empty target") << QStringList{"--com1", ""} << 2 << ""
                                  << "--com1 '': empty target";
    QTest::newRow("tcp://") << QStringList{"--com2", "tcp://"} << 2 << ""
                            << "--com2 'tcp://': no host";
    // Ports run from 1 to 65535; this row and the next try a value below and one above. The next
    // also uses the --option=value form.
    QTest::newRow("port 0") << QStringList{"--lpt1", "tcp://host:0"} << 2 << ""
                            << "port 0 is out of range";
    QTest::newRow("port 99999") << QStringList{"--lpt1=tcp://host:99999"} << 2 << ""
                                << "port 99999 is out of range";
    // An IPv6 address stands in brackets because its own colons could not be told from the one
    // before the port.
    QTest::newRow("unclosed IPv6") << QStringList{"--com1", "tcp://[::1"} << 2 << ""
                                   << "closing ]";
    QTest::newRow("newline in a path") << QStringList{"--com1", "/dev/ttyUSB0\n"} << 2 << ""
                                       << "control character";
    // What the user gave is echoed on one line, its control characters escaped: no raw escape sequence
    // reaches the terminal.
    QTest::newRow("an escape sequence in a target")
        << QStringList{"--com1", "/dev/tty\x1b[2J"} << 2 << ""
        << "quorvane: --com1 '/dev/tty\\x1b[2J': a control character (a line break?) in the target";
    // The doubled backslash is what the user must see: a backslash and an n in place of the line
    // break. The line break after the message is the program's own.
    QTest::newRow("a line break in an unknown option") << QStringList{"--bo\ngus"} << 2 << ""
                                                       << "quorvane: Unknown option 'bo\\ngus'.\nTry";
    QTest::newRow("a carriage return in an argument") << QStringList{"a\rb"} << 2 << ""
                                                      << "quorvane: Unexpected argument 'a\\rb'.\nTry";
    // Four dotted numbers are held to be an address and not looked up as a host name; 999 is above
    // the 255 that one part can hold.
    QTest::newRow("not an IPv4 address") << QStringList{"--lpt1", "tcp://999.1.1.1"} << 2 << ""
                                         << "\"999.1.1.1\" is not an IPv4 address";
    // /dev/ is 5 bytes and the x's are 5000, which makes the 5005 bytes the message names.
    QTest::newRow("a path longer than the system allows")
        << QStringList{"--com1", QStringLiteral("/dev/").append(QString(5000, QLatin1Char('x')))} << 2 << ""
        << "a path of 5005 bytes, longer than the system allows (4095)";
    QTest::newRow("--log without a name") << QStringList{"--log="} << 2 << ""
                                          << "--log needs a file name";
    // Targets are checked before anything is listed, so nothing reaches stdout; --help, in
    // contrast, wins over a bad target.
    QTest::newRow("bad target with --list-ports")
        << QStringList{"--list-ports", "--com1", "tcp://"} << 2 << ""
        << "no host";
}

// Runs one row and checks the exit code, both outputs and the two folders. The output itself is
// shown when a text is not found.
void TestCommandLine::answersWithoutWindowOrFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run result = run(arguments);
    QCOMPARE(result.code, code);
    QVERIFY2(result.out.contains(out), qPrintable(result.out));
    QVERIFY2(result.err.contains(err), qPrintable(result.err));
    // A refusal goes to stderr alone, so that a script reading stdout never takes an error for an
    // answer.
    if (code != 0)
        QVERIFY(result.out.isEmpty());
    // Line breaks are the only control characters allowed. On failure the whole text is shown as
    // hex bytes, since a control character would be invisible or would act on the terminal.
    for (const QChar c : result.err)
        QVERIFY2(c == QLatin1Char('\n') || c.category() != QChar::Other_Control,
                 qPrintable(result.err.toUtf8().toHex(' ')));
    QCOMPARE(entriesBelow(cwd_->path()), QStringList());
    QCOMPARE(entriesBelow(config_->path()), QStringList());
}

// Gives the three ports three different sources at once: COM1 comes from the file, COM2 from the
// option and LPT1 from the environment, the last two over a line in the file for the same port.
void TestCommandLine::listsPortsWithTheirSources()
{
    QVERIFY(QDir(config_->path()).mkpath(QStringLiteral("quorvane")));
    const QString conf = config_->filePath(QStringLiteral("quorvane/ports.conf"));
    QFile file(conf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // COM2 is on the third line, which is the 3 in the message expected below. Its bad port number
    // spoils that line only: COM1 before it still counts.
    file.write("[ports]\nCOM1=/dev/null\nCOM2=tcp://host:0\nLPT1=tcp://printer\n");
    file.close();
    QProcessEnvironment env;
    env.insert(QStringLiteral("QUORVANE_LPT1"), QStringLiteral("tcp://10.0.0.5"));
    const Run result =
        run({QStringLiteral("--list-ports"), QStringLiteral("--com2"), QStringLiteral("tcp://[::1]")}, env);
    QCOMPARE(result.code, 0);
    // /dev/null stands in for a serial device because it exists on any such system, so the listing
    // can be expected to say present.
    QVERIFY2(result.out.contains(QStringLiteral("  COM1: /dev/null (present), from %1\n").arg(conf)),
             qPrintable(result.out));
    // Neither this address nor the one for LPT1 was given a port; the listing shows 9100 filled
    // in.
    QVERIFY2(result.out.contains(QStringLiteral("  COM2: tcp://[::1]:9100 (network address), from --com2\n")),
             qPrintable(result.out));
    QVERIFY2(result.out.contains(QStringLiteral("  LPT1: tcp://10.0.0.5:9100 (network address), from "
                                                "QUORVANE_LPT1\n")),
             qPrintable(result.out));
    // Only the headings are checked here, as the devices below them depend on the machine that
    // runs the test.
    QVERIFY(result.out.startsWith(QStringLiteral("Serial devices:\n")));
    QVERIFY(result.out.contains(QStringLiteral("\nPrinter ports:\n")));
    // The malformed line is named, and the program goes on.
    QCOMPARE(result.err, QStringLiteral("quorvane: %1:3: COM2=\"tcp://host:0\": port 0 is out of range (1 to "
                                        "65535); COM2 keeps /dev/ttyS1\n")
                             .arg(conf));
    // The configuration folder is not checked: this test has put ports.conf there itself.
    QCOMPARE(entriesBelow(cwd_->path()), QStringList());
}

void TestCommandLine::portsFileThatIsNoFileIsPassedOver_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    // Read as before, the first held the program for good before any window, the second until its memory
    // ran out.
    QTest::newRow("a FIFO with no writer") << "fifo"
                                           << "not a regular file: a FIFO";
    QTest::newRow("a link to /dev/zero") << "zero"
                                         << "not a regular file: a character device";
}

// Puts something other than a regular file where ports.conf belongs and expects one message and
// the default ports. Should the program block on it, run() gives up after its time limit and the
// comparison of the code fails.
void TestCommandLine::portsFileThatIsNoFileIsPassedOver()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QVERIFY(QDir(config_->path()).mkpath(QStringLiteral("quorvane")));
    const QString conf = config_->filePath(QStringLiteral("quorvane/ports.conf"));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(conf).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), conf));
    const Run result = run({QStringLiteral("--list-ports")});
    QCOMPARE(result.code, 0);
    // The text stops at the space after the path because what follows depends on whether the
    // machine has that port.
    QVERIFY2(result.out.contains(QStringLiteral("  COM1: /dev/ttyS0 ")), qPrintable(result.out));
    // The whole of stderr is compared, so a second message would fail the test as well.
    QCOMPARE(
        result.err,
        QStringLiteral("quorvane: %1: cannot be read (%2); its ports keep their targets\n").arg(conf, why));
}

void TestCommandLine::formatsTheListing()
{
    // The values follow the order of the fields in SerialDevice: path, description, maker, vendor
    // id, product id, serial number.
    qv::PortListing::SerialDevice adapter{QStringLiteral("/dev/ttyUSB0"),
                                          QStringLiteral("FT232R USB UART"),
                                          QStringLiteral("FTDI"),
                                          0x0403,
                                          0x6001,
                                          QStringLiteral("A10K3XYZ")};
    // Everything but the path is left out, to see a dash in place of each missing detail.
    qv::PortListing::SerialDevice uart{QStringLiteral("/dev/ttyS0"), {}, {}, {}, {}, {}};
    qv::PortMap map;
    QCOMPARE(map.setOption(QStringLiteral("COM1"), QStringLiteral("/dev/ttyUSB0")), QString());
    const QString text = qv::PortListing::format({adapter, uart}, {QStringLiteral("/dev/usb/lp0")}, map);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("Serial devices:"));
    QCOMPARE(lines.value(1), QStringLiteral("  /dev/ttyUSB0  description: FT232R USB UART  maker: FTDI  USB: "
                                            "0403:6001  serial: A10K3XYZ"));
    QCOMPARE(lines.value(2), QStringLiteral("  /dev/ttyS0  description: -  maker: -  USB: -  serial: -"));
    QCOMPARE(lines.value(3), QStringLiteral("Printer ports:"));
    QCOMPARE(lines.value(4), QStringLiteral("  /dev/usb/lp0"));
    QCOMPARE(lines.value(5), QStringLiteral("Port names:"));
    // What stands between the parentheses is not compared: it depends on whether the machine has a
    // /dev/ttyUSB0.
    QVERIFY(lines.value(6).startsWith(QStringLiteral("  COM1: /dev/ttyUSB0 (")));
    QVERIFY(lines.value(6).endsWith(QStringLiteral("), from --com1")));
    QCOMPARE(qv::PortListing::format({}, {}, map).split(QLatin1Char('\n')).value(1),
             QStringLiteral("  none found"));
}

namespace
{

// Printer ports as the kernel's drivers answer, by path.
class FakeProbe : public qv::PrinterPortProbe
{
public:
    // A path that was not entered here gets a default report, so a test must use the same path as
    // key and as port.
    QMap<QString, Report> reports;
    Report probe(const QString& path) const override { return reports.value(path); }
};

} // namespace

// Each row pairs a report with the lines it must produce, the first being the port's own line. The
// four rows cover three of the answers about reads and a port that does not open.
void TestCommandLine::printerPortsSayWhatTheyAre_data()
{
    using Probe = qv::PrinterPortProbe;
    QTest::addColumn<Probe::Report>("report");
    QTest::addColumn<QStringList>("lines");
    Probe::Report usb;
    usb.deviceId = QByteArray("MFG:EPSON;CMD:ESC/POS;MDL:TM-T20II;CLS:PRINTER;");
    // 0x10 is select and 0x08 is no error, together 0x18. The second bit works the other way round
    // from what one might expect: it is set when all is well.
    usb.status = 0x18; // select, not error
    usb.reads = Probe::Reads::Nothing;
    QTest::newRow("a USB printer, ready")
        << usb
        << QStringList{"  /dev/usb/lp0",
                       "    device ID: maker EPSON, model TM-T20II, command set ESC/POS "
                       "(MFG:EPSON;CMD:ESC/POS;MDL:TM-T20II;CLS:PRINTER;)",
                       "    status: selected, paper present, no error (0x18)",
                       "    reads: takes reads, nothing waits now"};
    Probe::Report oneWay;
    // The long key names must be understood like MFG and MDL above. There is no command set in
    // this ID, so its place shows a dash.
    oneWay.deviceId = QByteArray("MANUFACTURER:Generic;MODEL:POS-58;");
    oneWay.status = 0x20; // paper empty, not selected, error
    oneWay.reads = Probe::Reads::OneWay;
    QTest::newRow("a one-way printer out of paper")
        << oneWay
        << QStringList{"  /dev/usb/lp0",
                       "    device ID: maker Generic, model POS-58, command set - "
                       "(MANUFACTURER:Generic;MODEL:POS-58;)",
                       "    status: not selected, paper out, error (0x20)",
                       "    reads: one-way: the driver refuses reads"};
    Probe::Report answering;
    // deviceId itself stays unset, which makes format() print this reason instead.
    answering.deviceIdError = QStringLiteral("none (only USB printers report one)");
    // 0xd8 is 0x18 with 0x80 and 0x40 added; these two do not appear in the words, which are
    // therefore the same as for the ready USB printer.
    answering.status = 0xd8; // a parallel port's register: not busy, no acknowledge, selected, no error
    answering.reads = Probe::Reads::Answered;
    answering.answered = QByteArray("\x12", 1);
    QTest::newRow("a parallel port that answers")
        << answering
        << QStringList{"  /dev/usb/lp0", "    device ID: none (only USB printers report one)",
                       "    status: selected, paper present, no error (0xd8)",
                       "    reads: answers (1 bytes waited)"};
    Probe::Report closed;
    // Nothing else is filled in: after an open error format() goes on to the next port, so one
    // line is all there is.
    closed.openError = QStringLiteral("permission denied: the user is not in the group that owns it (lp)");
    QTest::newRow("a port the user may not open")
        << closed
        << QStringList{"  /dev/usb/lp0  cannot be opened: permission denied: the user is not in the group "
                       "that owns it (lp)"};
}

// Lets format() question the fake probe about a single port and compares the block it writes for
// it.
void TestCommandLine::printerPortsSayWhatTheyAre()
{
    QFETCH(qv::PrinterPortProbe::Report, report);
    QFETCH(QStringList, lines);
    FakeProbe probe;
    // The path is both the key in the fake and the port handed to format(); if they differed, the
    // fake would answer with a default report.
    report.path = QStringLiteral("/dev/usb/lp0");
    probe.reports.insert(report.path, report);
    const qv::PortMap map;
    const QStringList text = qv::PortListing::format({}, {report.path}, map, &probe).split(QLatin1Char('\n'));
    const qsizetype at = text.indexOf(QStringLiteral("Printer ports:"));
    QVERIFY(at >= 0);
    QCOMPARE(text.mid(at + 1, lines.size()), lines);
    // The next heading must follow directly. Without this check, extra lines after the expected
    // ones would pass.
    QCOMPARE(text.value(at + 1 + lines.size()), QStringLiteral("Port names:"));
}

// The real probe on what is no printer port: the drivers' requests are refused, and said so.
void TestCommandLine::realProbeOnWhatIsNoPrinterPort()
{
    const qv::PrinterPortProbe probe;
    // /dev/null opens like any device but knows none of the printer requests, and a read from it
    // ends at once with no data, hence Nothing and not OneWay.
    const qv::PrinterPortProbe::Report null = probe.probe(QStringLiteral("/dev/null"));
    QVERIFY(null.openError.isEmpty());
    QVERIFY(!null.deviceId);
    QCOMPARE(null.deviceIdError, QStringLiteral("none (only USB printers report one)"));
    QVERIFY(!null.status);
    QCOMPARE(null.statusError, QStringLiteral("not a printer port"));
    QCOMPARE(null.reads, qv::PrinterPortProbe::Reads::Nothing);
    const qv::PrinterPortProbe::Report missing = probe.probe(QStringLiteral("/dev/usb/no-such-lp"));
    QCOMPARE(missing.openError, QStringLiteral("no such device"));
}

// Ordinary files in a scratch folder take the place of device nodes; they are found because the
// search takes regular files as well as system ones. ttyS0 and usb/hiddev0 are there to be left
// out, as their names do not begin with lp.
void TestCommandLine::findsPrinterPorts()
{
    QTemporaryDir dev;
    QVERIFY(QDir(dev.path()).mkpath(QStringLiteral("usb")));
    for (const char* name : {"usb/lp0", "usb/lp1", "lp0", "ttyS0", "usb/hiddev0"}) {
        QFile file(dev.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The order counts: the usb folder comes before its parent, although lp0 was created after
    // both USB entries.
    QCOMPARE(qv::PortListing::printerPorts(dev.path()),
             (QStringList{dev.filePath(QStringLiteral("usb/lp0")), dev.filePath(QStringLiteral("usb/lp1")),
                          dev.filePath(QStringLiteral("lp0"))}));
}

void TestCommandLine::logFileFromTheOptionOrTheEnvironment_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("variable"); // QUORVANE_LOG
    QTest::addColumn<QString>("file");
    QTest::newRow("none") << QStringList() << ""
                          << "";
    QTest::newRow("option") << QStringList{"--log", "a.log"} << ""
                            << "a.log";
    QTest::newRow("environment") << QStringList() << "/tmp/b.log"
                                 << "/tmp/b.log";
    QTest::newRow("the option wins") << QStringList{"--log=a.log"} << "/tmp/b.log"
                                     << "a.log";
}

// Works on the parser within the test's own process. logFile() is given an environment made here,
// so a QUORVANE_LOG set for the test run plays no part.
void TestCommandLine::logFileFromTheOptionOrTheEnvironment()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, variable);
    QFETCH(QString, file);
    qv::CommandLine commandLine;
    // The first entry is the program's name, as in argv; the options start after it.
    QCOMPARE(commandLine.parse(QStringList{QStringLiteral("quorvane")} + arguments),
             qv::CommandLine::Action::Run);
    QProcessEnvironment env;
    // A row without a value leaves the variable out altogether, which is not the same as setting
    // it to an empty text.
    if (!variable.isEmpty())
        env.insert(QStringLiteral("QUORVANE_LOG"), variable);
    QCOMPARE(commandLine.logFile(env), file);
}

// Creates a QCoreApplication only, so the test itself needs no display; only the program it starts
// could ask for one.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
