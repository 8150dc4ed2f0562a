// platform
#include "platform/comm/portmap.h"
#include "platform/comm/porttarget.h"

// Qt
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// std
#include <climits>

// system
#include <sys/stat.h>

using qv::PortMap;
using qv::PortTarget;

// Checks how port names such as COM1 and LPT1 are mapped to device paths or tcp addresses.
// PortTarget::parse turns a text into a target or an error. PortMap starts with built-in targets,
// which a file, the environment and an option then replace port by port, and a malformed entry
// leaves the port with the target it had. The readers return their complaints as text, so the
// tests compare exact messages as well as targets. The lookups in qv::portmap use a map shared by
// the process once install() has been called, so that state outlives the test that sets it.
class TestPortMap : public QObject
{
    Q_OBJECT
private slots:
    void parsesTargets_data();
    void parsesTargets();
    void laterSourcesOverride();
    void malformedFileEntriesKeepThePortAndNameTheLine_data();
    void malformedFileEntriesKeepThePortAndNameTheLine();
    void unreadableOrMissingFile_data();
    void unreadableOrMissingFile();
    void malformedEnvironmentAndOption();
    void describeSaysWhetherTheTargetIsThere();
    void currentFollowsTheEnvironmentUntilAMapIsInstalled();
    void userFileFollowsXdgConfigHome();
};

void TestPortMap::parsesTargets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("canonical"); // text() of a valid target, part of the error otherwise
    // The kinds go through the table as int, matching the column type, and are cast back for the
    // comparison.
    const int invalid = int(PortTarget::Kind::Invalid);
    const int device = int(PortTarget::Kind::Device);
    const int tcp = int(PortTarget::Kind::Tcp);

    QTest::newRow("empty") << "" << invalid << "empty";
    QTest::newRow("tcp:// alone") << "tcp://" << invalid << "no host";
    QTest::newRow("port 0") << "tcp://host:0" << invalid << "port 0 is out of range";
    // The range must be checked before the number is narrowed to 16 bits: 99999 would wrap to
    // 34463, which looks like a usable port, and 65536 in the next row would wrap to 0.
    QTest::newRow("port 99999") << "tcp://host:99999" << invalid << "port 99999 is out of range";
    QTest::newRow("port 65536") << "tcp://host:65536" << invalid << "out of range";
    QTest::newRow("port not a number") << "tcp://host:91a" << invalid << "not a number";
    QTest::newRow("port sign") << "tcp://host:+91" << invalid << "not a number";
    QTest::newRow("colon without port") << "tcp://host:" << invalid << "no port number";
    QTest::newRow("unclosed IPv6") << "tcp://[::1" << invalid << "closing ]";
    // Without brackets the text is ambiguous: ::1:9100 is a complete IPv6 address by itself, so
    // the last group cannot be told from a port.
    QTest::newRow("IPv6 without brackets") << "tcp://::1:9100" << invalid << "needs brackets";
    QTest::newRow("not IPv6 in brackets") << "tcp://[printer]:9100" << invalid << "not an IPv6 address";
    QTest::newRow("junk after IPv6") << "tcp://[::1]9100" << invalid << "not :PORT";
    QTest::newRow("bad host name") << "tcp://my_printer:9100" << invalid << "not a host name";
    QTest::newRow("IPv4 with a part above 255") << "tcp://999.1.1.1" << invalid << "not an IPv4 address";
    QTest::newRow("IPv4 with three parts") << "tcp://10.0.5:9100" << invalid << "not an IPv4 address";
    QTest::newRow("IPv4 with five parts") << "tcp://1.2.3.4.5" << invalid << "not an IPv4 address";
    QTest::newRow("all digits") << "tcp://3232235777" << invalid << "not an IPv4 address";
    QTest::newRow("IPv4 with a final dot") << "tcp://10.0.0.5." << invalid << "not an IPv4 address";
    // PATH_MAX counts the terminating NUL, so the longest usable path is one byte shorter. Where
    // it is 4096, 5 bytes of /dev/ and 4091 of x make 4096 and are refused. The next row reaches
    // 4096 bytes with 1366 characters: the slash and 1365 syllables of three bytes.
    QTest::newRow("path of PATH_MAX bytes")
        << QStringLiteral("/dev/").append(QString(PATH_MAX - 5, QLatin1Char('x'))) << invalid
        << QStringLiteral("a path of %1 bytes, longer than the system allows (%2)")
               .arg(PATH_MAX)
               .arg(PATH_MAX - 1);
    // Counted in the bytes the system is given: three a Hangul syllable.
    QTest::newRow("Korean path of PATH_MAX bytes")
        << QStringLiteral("/").append(QString(PATH_MAX / 3, QChar(0xD55C))) << invalid
        << "longer than the system allows";
    QTest::newRow("path with a newline") << "/dev/ttyUSB0\n" << invalid << "control character";
    QTest::newRow("path with a tab") << "/dev/tty\tS0" << invalid << "control character";
    QTest::newRow("other scheme") << "udp://host:9100" << invalid << "unknown scheme";
    // Blanks are refused at the edge of the text rather than trimmed; inside a path they are kept,
    // as the row with "/tmp/pty b" shows.
    QTest::newRow("blank around path") << " /dev/ttyS0" << invalid << "blanks";

    QTest::newRow("host name, default port") << "tcp://printer.local" << tcp << "tcp://printer.local:9100";
    QTest::newRow("host name and port") << "tcp://printer:6001" << tcp << "tcp://printer:6001";
    QTest::newRow("IPv4") << "tcp://10.0.0.5:9100" << tcp << "tcp://10.0.0.5:9100";
    QTest::newRow("IPv4 default port") << "tcp://127.0.0.1" << tcp << "tcp://127.0.0.1:9100";
    QTest::newRow("IPv6") << "tcp://[::1]:9101" << tcp << "tcp://[::1]:9101";
    QTest::newRow("IPv6 default port") << "tcp://[fe80::1]" << tcp << "tcp://[fe80::1]:9100";
    // The scheme is matched without regard to case, and text() gives it back in lower case.
    QTest::newRow("scheme in capitals") << "TCP://host:1" << tcp << "tcp://host:1";
    QTest::newRow("highest port") << "tcp://host:65535" << tcp << "tcp://host:65535";
    QTest::newRow("serial device") << "/dev/ttyUSB0" << device << "/dev/ttyUSB0";
    QTest::newRow("USB printer") << "/dev/usb/lp0" << device << "/dev/usb/lp0";
    QTest::newRow("path with a blank") << "/tmp/pty b" << device << "/tmp/pty b";
    // Text without a scheme is taken as a path, and a relative one is accepted unchanged.
    QTest::newRow("relative file") << "printer.out" << device << "printer.out";
    QTest::newRow("Korean file name") << "/tmp/프린터" << device << "/tmp/프린터";
    // The longest path still accepted: with a PATH_MAX of 4096 this is 5 + 4090 = 4095 bytes.
    QTest::newRow("path of PATH_MAX - 1 bytes")
        << QStringLiteral("/dev/").append(QString(PATH_MAX - 6, QLatin1Char('x'))) << device
        << QStringLiteral("/dev/").append(QString(PATH_MAX - 6, QLatin1Char('x')));
    QTest::newRow("host name with digits") << "tcp://printer2.lan:9100" << tcp << "tcp://printer2.lan:9100";
    // Leading digits do not make an address: the letters that follow let this pass as a host name,
    // unlike the digits-and-dots rows above.
    QTest::newRow("host name beginning with digits")
        << "tcp://3com.example" << tcp << "tcp://3com.example:9100";
}

void TestPortMap::parsesTargets()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, canonical);
    const PortTarget target = PortTarget::parse(text);
    QCOMPARE(int(target.kind()), kind);
    if (kind == int(PortTarget::Kind::Invalid)) {
        // The column holds a fragment here, so the wording around it may change without touching
        // the table.
        QVERIFY2(target.error().contains(canonical), qPrintable(target.error()));
        QVERIFY(target.text().isEmpty());
        // An invalid target has no canonical text, so the round trip below does not apply to it.
        return;
    }
    QVERIFY(target.error().isEmpty());
    QCOMPARE(target.text(), canonical);
    // What text() gives reads back as the same target.
    QCOMPARE(PortTarget::parse(target.text()), target);
}

// Applies the sources in order: defaults, file, environment, option. After each step the ports
// that the new source does not name must still have their earlier target, and source() must tell
// where the current one came from.
void TestPortMap::laterSourcesOverride()
{
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("ports.conf"));
    QFile file(conf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[ports]\nCOM1=/dev/ttyUSB0\nCOM2=tcp://[::1]:9100\n");
    // Closing flushes the buffered bytes; readFile opens the file by its name and could otherwise
    // find it empty.
    file.close();

    PortMap map;
    QCOMPARE(map.target(QStringLiteral("COM1")).text(), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(map.target(QStringLiteral("COM2")).text(), QStringLiteral("/dev/ttyS1"));
    QCOMPARE(map.target(QStringLiteral("LPT1")).text(), QStringLiteral("/dev/lp0"));
    QCOMPARE(map.source(QStringLiteral("LPT1")), QStringLiteral("default"));
    // A name outside the known ports gives an invalid target instead of a default.
    QVERIFY(!map.target(QStringLiteral("COM3")).isValid());

    QCOMPARE(map.readFile(conf), QStringList());
    QCOMPARE(map.target(QStringLiteral("COM1")).text(), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(map.target(QStringLiteral("COM2")).text(), QStringLiteral("tcp://[::1]:9100"));
    QCOMPARE(map.source(QStringLiteral("COM1")), conf);

    QProcessEnvironment env;
    env.insert(QStringLiteral("QUORVANE_COM1"), QStringLiteral("/dev/ttyACM0"));
    env.insert(QStringLiteral("QUORVANE_LPT1"), QStringLiteral("/dev/usb/lp0"));
    env.insert(QStringLiteral("QUORVANE_COM2"), QString()); // set but empty: not a target
    QCOMPARE(map.readEnvironment(env), QStringList());
    QCOMPARE(map.target(QStringLiteral("COM1")).text(), QStringLiteral("/dev/ttyACM0"));
    // The empty QUORVANE_COM2 neither replaced the file's target nor caused a message.
    QCOMPARE(map.target(QStringLiteral("COM2")).text(), QStringLiteral("tcp://[::1]:9100"));
    QCOMPARE(map.source(QStringLiteral("LPT1")), QStringLiteral("QUORVANE_LPT1"));

    // setOption handles one port and returns one message, which is empty on success, while the two
    // readers return a list. The source is then named after the option in lower case, --lpt1.
    QCOMPARE(map.setOption(QStringLiteral("LPT1"), QStringLiteral("tcp://10.0.0.5")), QString());
    QCOMPARE(map.target(QStringLiteral("LPT1")).text(), QStringLiteral("tcp://10.0.0.5:9100"));
    QCOMPARE(map.source(QStringLiteral("LPT1")), QStringLiteral("--lpt1"));
    QCOMPARE(map.target(QStringLiteral("COM1")).text(), QStringLiteral("/dev/ttyACM0"));
}

void TestPortMap::malformedFileEntriesKeepThePortAndNameTheLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected"); // each message, after "FILE:"
    QTest::addColumn<QString>("com1");
    QTest::addColumn<QString>("lpt1");

    QTest::newRow("port 0") << QByteArray("[ports]\nCOM1=tcp://host:0\nLPT1=/dev/usb/lp0\n")
                            << QStringList{"2: COM1=\"tcp://host:0\": port 0 is out of range (1 to 65535); "
                                           "COM1 keeps /dev/ttyS0"}
                            << "/dev/ttyS0"
                            << "/dev/usb/lp0";
    QTest::newRow("empty value") << QByteArray("[ports]\n\nLPT1=\n")
                                 << QStringList{"3: LPT1=\"\": empty target; LPT1 keeps /dev/lp0"}
                                 << "/dev/ttyS0"
                                 << "/dev/lp0";
    // The file holds a backslash and an n inside quotes, which the reader turns into a real
    // newline. The target is refused for that control character, and the message escapes it again
    // so that it stays on one line.
    QTest::newRow("quoted newline") << QByteArray("[ports]\nCOM1=\"/dev/ttyUSB0\\n\"\n")
                                    << QStringList{"2: COM1=\"/dev/ttyUSB0\\n\": a control character (a line "
                                                   "break?) in the target; COM1 keeps /dev/ttyS0"}
                                    << "/dev/ttyS0"
                                    << "/dev/lp0";
    // Comment lines starting with ; or # are skipped but counted, and blanks around the name and
    // the value are dropped before the target is parsed.
    QTest::newRow("unclosed IPv6, comments and blanks")
        << QByteArray("; my printers\n[ports]\n# the adapter\n  COM1 = tcp://[::1\nLPT1 = tcp://printer\n")
        << QStringList{"4: COM1=\"tcp://[::1\": an IPv6 address without its closing ]; COM1 keeps /dev/ttyS0"}
        << "/dev/ttyS0"
        << "tcp://printer:9100";
    QTest::newRow("a line without =")
        << QByteArray("[ports]\nCOM1 /dev/ttyUSB0\nLPT1=/dev/usb/lp1\n")
        << QStringList{"2: not a NAME=TARGET line: \"COM1 /dev/ttyUSB0\""} << "/dev/ttyS0"
        << "/dev/usb/lp1";
    QTest::newRow("unknown port") << QByteArray("[ports]\nCOM3=/dev/ttyUSB0\n")
                                  << QStringList{"2: unknown port \"COM3\" (COM1, COM2 or LPT1); ignored"}
                                  << "/dev/ttyS0"
                                  << "/dev/lp0";
    // Entries count under [ports] alone: the first line here stands before any section and the
    // third under another one.
    QTest::newRow("outside the section") << QByteArray("COM1=/dev/ttyUSB0\n[other]\nLPT1=/dev/x\n")
                                         << QStringList{"1: COM1 stands outside the [ports] section; ignored",
                                                        "3: LPT1 stands outside the [ports] section; ignored"}
                                         << "/dev/ttyS0"
                                         << "/dev/lp0";
    QTest::newRow("the last of two lines counts")
        << QByteArray("[ports]\nCOM1=/dev/ttyUSB0\nCOM1=tcp://host:99999\n")
        << QStringList{"3: COM1 is given again (first on line 2); the last one counts",
                       "3: COM1=\"tcp://host:99999\": port 99999 is out of range (1 to 65535); COM1 keeps "
                       "/dev/ttyS0"}
        << "/dev/ttyS0"
        << "/dev/lp0";
    QTest::newRow("a port given three times")
        << QByteArray("[ports]\nLPT1=/dev/usb/lp0\nCOM1=/dev/ttyUSB0\nLPT1=/dev/usb/lp1\nLPT1=/dev/usb/lp2\n")
        << QStringList{"4: LPT1 is given again (first on line 2); the last one counts",
                       "5: LPT1 is given again (first on line 4); the last one counts"}
        << "/dev/ttyUSB0"
        << "/dev/usb/lp2";
    // A CP949 name: read as UTF-8 it would become U+FFFD, a path that is not there.
    QTest::newRow("a value that is not UTF-8")
        << QByteArray("[ports]\nCOM1=/tmp/\xc7\xc1\xb8\xb0\xc5\xcd\nLPT1=/tmp/프린터\n")
        << QStringList{"2: COM1=\"/tmp/\\xc7\\xc1\\xb8\\xb0\\xc5\\xcd\": not UTF-8 text; COM1 keeps "
                       "/dev/ttyS0"}
        << "/dev/ttyS0"
        << "/tmp/프린터";
    // E2 82 begins a sequence of three bytes, but an S follows in place of the third. The message
    // shows the bad bytes as hex escapes, so it stays readable.
    QTest::newRow("a lone byte of a sequence")
        << QByteArray("[ports]\nCOM1=/dev/tty\xe2\x82S0\n")
        << QStringList{"2: COM1=\"/dev/tty\\xe2\\x82S0\": not UTF-8 text; COM1 keeps /dev/ttyS0"}
        << "/dev/ttyS0"
        << "/dev/lp0";
    // The comma belongs to the path; a reader such as QSettings would split an unquoted value
    // there into a list.
    QTest::newRow("unquoted comma") << QByteArray("[ports]\nLPT1=/tmp/a,b\n") << QStringList() << "/dev/ttyS0"
                                    << "/tmp/a,b";
}

void TestPortMap::malformedFileEntriesKeepThePortAndNameTheLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QFETCH(QString, com1);
    QFETCH(QString, lpt1);
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("ports.conf"));
    QFile file(conf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    PortMap map;
    QStringList messages = map.readFile(conf);
    for (QString& message : messages) {
        // The temporary folder has another name in each run, so the file name is checked here and
        // then cut off with its colon, leaving text that the table can state exactly.
        QVERIFY2(message.startsWith(conf + QLatin1Char(':')), qPrintable(message));
        message.remove(0, conf.size() + 1);
    }
    QCOMPARE(messages, expected);
    QCOMPARE(map.target(QStringLiteral("COM1")).text(), com1);
    QCOMPARE(map.target(QStringLiteral("LPT1")).text(), lpt1);
    // No row names COM2, so complaints about other entries must leave it at its default.
    QCOMPARE(map.target(QStringLiteral("COM2")).text(), QStringLiteral("/dev/ttyS1"));
}

void TestPortMap::unreadableOrMissingFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why"); // in the one message; none for a missing file
    // A missing file is a normal case and gives no message; the other kinds exist but cannot be
    // used, and give one each.
    QTest::newRow("missing") << "missing" << QString();
    QTest::newRow("a folder") << "folder" << QStringLiteral("not a regular file: a folder");
    // Read as the old reader did, these never ended: a blocking open, endless zeros.
    QTest::newRow("a FIFO with no writer") << "fifo" << QStringLiteral("not a regular file: a FIFO");
    // The link is followed and what it points to is judged, so a link to a device is refused
    // although the link itself has an ordinary name.
    QTest::newRow("a link to /dev/zero")
        << "zero" << QStringLiteral("not a regular file: a character device");
    QTest::newRow("one line of 64 MB")
        << "large" << QStringLiteral("67108864 bytes, over the limit of 65536 bytes");
}

void TestPortMap::unreadableOrMissingFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("ports.conf"));
    if (kind == QLatin1String("folder")) {
        path = dir.path();
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("large")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file starts like a valid one, so its size is the reason left for refusing it.
        QVERIFY(file.write("[ports]\nCOM1=/dev/") > 0);
        // Growing the file by resize avoids writing 64 MB from memory; the added bytes read as
        // zeros. 64 * 1024 * 1024 is the 67108864 in the expected message.
        QVERIFY(file.resize(64 * 1024 * 1024));
    }
    PortMap map;
    const QStringList messages = map.readFile(path);
    if (why.isEmpty()) {
        QCOMPARE(messages, QStringList());
    } else {
        // The message has no line number because it concerns the file as a whole. Passing both
        // values to one arg() call keeps a percent sign in the path from being taken as a
        // placeholder.
        QCOMPARE(messages,
                 QStringList{
                     QStringLiteral("%1: cannot be read (%2); its ports keep their targets").arg(path, why)});
    }
    QCOMPARE(map.target(QStringLiteral("COM1")).text(), QStringLiteral("/dev/ttyS0"));
}

// A malformed value falls back to the target in force, which need not be the default: COM1 was set
// to /dev/ttyUSB0 before the bad option and keeps that, while COM2 had no earlier setting and
// keeps /dev/ttyS1.
void TestPortMap::malformedEnvironmentAndOption()
{
    PortMap map;
    QCOMPARE(map.setOption(QStringLiteral("COM1"), QStringLiteral("/dev/ttyUSB0")), QString());
    QProcessEnvironment env;
    env.insert(QStringLiteral("QUORVANE_COM2"), QStringLiteral("tcp://"));
    // The message starts with the word environment and names the port as COM2, without the prefix
    // of the variable.
    QCOMPARE(map.readEnvironment(env),
             QStringList{"environment: COM2=\"tcp://\": no host (tcp://HOST:PORT); COM2 keeps /dev/ttyS1"});
    QCOMPARE(map.setOption(QStringLiteral("COM1"), QStringLiteral("tcp://host:0")),
             QStringLiteral("--com1: COM1=\"tcp://host:0\": port 0 is out of range (1 to 65535); COM1 keeps "
                            "/dev/ttyUSB0"));
    QCOMPARE(map.target(QStringLiteral("COM1")).text(), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(map.target(QStringLiteral("COM2")).text(), QStringLiteral("/dev/ttyS1"));
}

// A path is reported as present or missing by looking at the file system, so an empty ordinary
// file is enough here. A tcp target is labelled as a network address instead.
void TestPortMap::describeSaysWhetherTheTargetIsThere()
{
    QTemporaryDir dir;
    const QString present = dir.filePath(QStringLiteral("printer"));
    QFile file(present);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    PortMap map;
    QCOMPARE(map.setOption(QStringLiteral("COM1"), present), QString());
    QCOMPARE(map.setOption(QStringLiteral("COM2"), dir.filePath(QStringLiteral("gone"))), QString());
    QCOMPARE(map.setOption(QStringLiteral("LPT1"), QStringLiteral("tcp://10.0.0.5")), QString());
    QCOMPARE(map.describe(),
             QStringLiteral("COM1: %1 (present)\nCOM2: %2 (missing)\nLPT1: tcp://10.0.0.5:9100 "
                            "(network address)")
                 .arg(present, dir.filePath(QStringLiteral("gone"))));
}

// Until a map is installed the lookups see changes of the environment between two calls. After
// install() they answer from the installed map. Nothing here takes that map out again, so a test
// relying on the first behaviour has to run before this one; Qt Test runs the slots in the order
// of their declaration.
void TestPortMap::currentFollowsTheEnvironmentUntilAMapIsInstalled()
{
    qputenv("QUORVANE_COM2", "/tmp/pty-b");
    QCOMPARE(qv::portmap::deviceForComPort(2), QStringLiteral("/tmp/pty-b"));
    qputenv("QUORVANE_COM2", "tcp://");
    // The malformed value gives the default, not the /tmp/pty-b of the earlier call: nothing is
    // remembered between the two.
    QCOMPARE(qv::portmap::deviceForComPort(2), QStringLiteral("/dev/ttyS1"));
    qunsetenv("QUORVANE_COM2");
    QCOMPARE(qv::portmap::deviceForName(QStringLiteral("LPT1")), QStringLiteral("/dev/lp0"));
    QCOMPARE(qv::portmap::deviceForComPort(3), QString());

    PortMap map;
    QCOMPARE(map.setOption(QStringLiteral("LPT1"), QStringLiteral("tcp://[::1]:9101")), QString());
    PortMap::install(map);
    qputenv("QUORVANE_LPT1", "/tmp/other");
    // The variable set after install() has no effect; without the installed map it would have
    // given /tmp/other.
    QCOMPARE(qv::portmap::deviceForName(QStringLiteral("LPT1")), QStringLiteral("tcp://[::1]:9101"));
    qunsetenv("QUORVANE_LPT1");
}

// The path is worked out anew at each call, so changing the variable is enough to move it. With
// XDG_CONFIG_HOME unset, .config in the home folder takes its place. The file need not exist, as
// the temporary folder is empty.
void TestPortMap::userFileFollowsXdgConfigHome()
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    QCOMPARE(PortMap::userFile(), dir.path() + QStringLiteral("/quorvane/ports.conf"));
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(PortMap::userFile(), QDir::homePath() + QStringLiteral("/.config/quorvane/ports.conf"));
}

QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_portmap.moc"
