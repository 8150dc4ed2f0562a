// check
#include "check/checkfile.h"

// Qt
#include <QtTest>

using qv::check::CheckFile;
using qv::check::CheckStep;
using Kind = CheckStep::Kind;
using Word = qv::status::PrinterState::Word;

namespace
{

// Gives the parsed file or ends the whole test program with the refusal, so callers use the result
// without checking it. The name "t.check" is also what the expected errors in malformed_data()
// begin with.
CheckFile readOk(const QByteArray& text)
{
    QString error;
    const auto file = CheckFile::read(QStringLiteral("t.check"), text, &error);
    if (!file)
        qFatal("refused: %s", qPrintable(error));
    return *file;
}

} // namespace

// Checks how CheckFile turns text into steps: one file with most kinds of step, tables of single
// lines for bytes, times and patterns, and a table of refusals with their messages. Nearly all of
// it goes through read() on text in memory; only unreadableFile() goes through load().
class TestCheckFile : public QObject
{
    Q_OBJECT
private slots:
    void aWholeFile();
    void sendAsPrintingWritesIt_data();
    void sendAsPrintingWritesIt();
    void withinAndDefaults_data();
    void withinAndDefaults();
    void statusWords();
    void portsFollowPortSteps();
    void malformed_data();
    void malformed();
    void unreadableFile();
};

void TestCheckFile::aWholeFile()
{
    // The first line ends in CR LF and the others in LF alone, so both endings must be accepted
    // within one file.
    const CheckFile file = readOk("# a ready printer\r\n"
                                  "\n"
                                  "settings 115200,N,8,1   # fast\n"
                                  "flow rtscts\n"
                                  "send 10 04 01\n"
                                  "expect 12 within 500\n"
                                  "wait 2s\n"
                                  "expect nothing within 100ms\n"
                                  "status ready !paper-end\n");
    QCOMPARE(file.name(), QStringLiteral("t.check"));
    const auto& steps = file.steps();
    // Nine lines, of which the comment and the blank one make no step.
    QCOMPARE(int(steps.size()), 7);
    QCOMPARE(steps[0].kind, Kind::Settings);
    QCOMPARE(steps[0].settings, QStringLiteral("115200,N,8,1"));
    QCOMPARE(steps[0].line, 3);
    // The source is cut before the comment, along with the blanks that led up to it.
    QCOMPARE(steps[0].source, QStringLiteral("settings 115200,N,8,1"));
    // The word after flow is turned into the number that CheckDevice::open() and setLine() take as
    // handshaking.
    QCOMPARE(steps[1].handshaking, 2);
    QCOMPARE(steps[2].kind, Kind::Send);
    QCOMPARE(steps[2].bytes, QByteArray("\x10\x04\x01"));
    QCOMPARE(steps[3].kind, Kind::Expect);
    // A pattern's text() is its hex form, whichever way it was written.
    QCOMPARE(steps[3].pattern->text(), QStringLiteral("12"));
    QCOMPARE(steps[3].ms, qint64(500));
    QCOMPARE(steps[3].source, QStringLiteral("expect 12 within 500"));
    QCOMPARE(steps[4].kind, Kind::Wait);
    QCOMPARE(steps[4].ms, qint64(2000));
    QCOMPARE(steps[5].kind, Kind::ExpectNothing);
    QCOMPARE(steps[5].ms, qint64(100));
    QCOMPARE(steps[6].kind, Kind::Status);
    // Only expect, expect nothing and status count as checks; settings, flow, send and wait do
    // not.
    QCOMPARE(file.checkCount(), 3);
    // No port line stands in the file, so each step falls to COM1.
    for (const auto& step : steps)
        QCOMPARE(step.port, QStringLiteral("COM1"));
}

// Each row is one send line and the exact bytes it must produce.
void TestCheckFile::sendAsPrintingWritesIt_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("hex pairs") << QByteArray("send 1B 40") << QByteArray("\x1b\x40");
    QTest::newRow("no blanks needed") << QByteArray("send 1b40") << QByteArray("\x1b\x40");
    // The length is given because the NUL would otherwise end the expected bytes before they
    // begin.
    QTest::newRow("NUL") << QByteArray("send 00 41") << QByteArray("\x00\x41", 2);
    // The file is UTF-8, but the text goes out in CP949: each syllable becomes two bytes, C7 D1
    // and B1 DB. The 0A outside the quotes is a hex pair.
    QTest::newRow("text in CP949") << QByteArray("send \"한글\" 0A") << QByteArray("\xc7\xd1\xb1\xdb\x0a");
    QTest::newRow("commas and tabs separate")
        << QByteArray("send 1D,56\t00") << QByteArray("\x1d\x56\x00", 3);
    // 41 and 42 are the pairs for A and B; the quotes part them from the text without any blank,
    // and the blank inside the text is sent.
    QTest::newRow("a text between pairs") << QByteArray("send 41\"b c\"42") << QByteArray("Ab cB");
    // The hash in quotes is sent, the one outside starts a comment, so the 41 after it must not be
    // sent.
    QTest::newRow("a hash in a text stays") << QByteArray("send \"#1\" # comment 41") << QByteArray("#1");
}

void TestCheckFile::sendAsPrintingWritesIt()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, bytes);
    const CheckFile file = readOk(line);
    QCOMPARE(file.steps().front().bytes, bytes);
}

// The pattern column holds the hex text, and is empty for steps that have no pattern.
void TestCheckFile::withinAndDefaults_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("default within") << QByteArray("expect 12") << int(Kind::Expect) << qint64(1000) << "12";
    QTest::newRow("within in seconds")
        << QByteArray("expect 12 34 within 2s") << int(Kind::Expect) << qint64(2000) << "12 34";
    // The quoted words must not be read as a time: all ten characters are the pattern and the time
    // stays at the default.
    QTest::newRow("within inside a text is text") << QByteArray("expect \"a within 5\"") << int(Kind::Expect)
                                                  << qint64(1000) << "61 20 77 69 74 68 69 6E 20 35";
    QTest::newRow("nothing, default")
        << QByteArray("expect nothing") << int(Kind::ExpectNothing) << qint64(1000) << "";
    // Only the bare word asks for silence; in quotes it is seven bytes to wait for.
    QTest::newRow("the text \"nothing\" is a pattern")
        << QByteArray("expect \"nothing\"") << int(Kind::Expect) << qint64(1000) << "6E 6F 74 68 69 6E 67";
    QTest::newRow("status default") << QByteArray("status online") << int(Kind::Status) << qint64(1000) << "";
    QTest::newRow("status within") << QByteArray("status online within 300ms") << int(Kind::Status)
                                   << qint64(300) << "";
    QTest::newRow("a blank before ms")
        << QByteArray("expect 12 within 500 ms") << int(Kind::Expect) << qint64(500) << "12";
    QTest::newRow("a blank before s")
        << QByteArray("expect nothing within 2 s") << int(Kind::ExpectNothing) << qint64(2000) << "";
    // Without the word within, 12 is one more byte of the pattern, and the time stays 1000 ms.
    QTest::newRow("the pair 12 after a pattern is no time")
        << QByteArray("expect 34 12") << int(Kind::Expect) << qint64(1000) << "34 12";
}

void TestCheckFile::withinAndDefaults()
{
    QFETCH(QByteArray, line);
    QFETCH(int, kind);
    QFETCH(qint64, ms);
    QFETCH(QString, pattern);
    const CheckStep step = readOk(line).steps().front();
    QCOMPARE(int(step.kind), kind);
    QCOMPARE(step.ms, ms);
    // Steps without a pattern compare as a null QString, which equals the empty text of their
    // rows.
    QCOMPARE(step.pattern ? step.pattern->text() : QString(), pattern);
}

void TestCheckFile::statusWords()
{
    const CheckStep step = readOk("status ready !cover-open paper-near-end within 2s").steps().front();
    // The flag is the truth each word must have: a leading "!" makes it false. The words keep the
    // order they were written in, and the time after within is not among them.
    const std::vector<CheckStep::WordTest> expected{
        {Word::Ready, true}, {Word::CoverOpen, false}, {Word::PaperNearEnd, true}};
    QVERIFY(step.words == expected);
}

// A port line is no step of its own; it sets the port of the steps after it until the next one.
// The eight lines here give five steps.
void TestCheckFile::portsFollowPortSteps()
{
    const CheckFile file = readOk("send 41\n"
                                  "port COM2\n"
                                  "settings 9600,E,7,1\n"
                                  "expect 41\n"
                                  "port lpt1\n"
                                  "send 1B 40\n"
                                  "port COM1\n"
                                  "expect nothing\n");
    QStringList ports;
    for (const auto& step : file.steps())
        ports << step.port;
    // The first step comes before any port line and gets COM1, and "lpt1" is stored in upper case.
    QCOMPARE(ports, (QStringList{"COM1", "COM2", "COM2", "LPT1", "COM1"}));
    // COM1 is used at both ends of the file but listed once.
    QCOMPARE(file.ports(), (QStringList{"COM1", "COM2", "LPT1"}));
}

// The error column holds only the start of the message, so a row may stop before wording it does
// not care about.
void TestCheckFile::malformed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    // The first line is sound: the message must name the line of the fault, counted from 1.
    QTest::newRow("unknown step")
        << QByteArray("send 41\nsned 41\n")
        << "t.check:2: 'sned' is not a step (port, settings, flow, send, expect, wait, status)";
    QTest::newRow("unknown port") << QByteArray("port COM3")
                                  << "t.check:1: 'COM3' is not a port: COM1, COM2 or LPT1";
    QTest::newRow("port without name") << QByteArray("port") << "t.check:1: port takes one name";
    QTest::newRow("bad settings") << QByteArray("settings 9600,X,8,1")
                                  << "t.check:1: settings takes baud,parity,databits,stopbits";
    QTest::newRow("1.5 stop bits need five data bits")
        << QByteArray("settings 9600,N,8,1.5") << "t.check:1: settings takes";
    // The port line decides what the next lines may hold, so it is the settings line that is
    // refused.
    QTest::newRow("settings on LPT1")
        << QByteArray("port LPT1\nsettings 9600,N,8,1") << "t.check:2: LPT1 has no line settings";
    QTest::newRow("bad flow") << QByteArray("flow hardware")
                              << "t.check:1: flow takes none, rtscts or xonxoff";
    QTest::newRow("open quote in send") << QByteArray("send \"abc") << "t.check:1: the quote is not closed";
    // The quotes are closed properly, but a send must give at least one byte.
    QTest::newRow("send of nothing") << QByteArray("send \"\"") << "t.check:1: the script gives no byte";
    // The pane would skip what is not a pair and send other bytes: a test refuses it and says what it saw.
    QTest::newRow("send of 0x") << QByteArray("send 0x10 0x04 0x01")
                                << "t.check:1: 'x' in '0x10' is neither a hex digit nor a separator";
    QTest::newRow("send of a lone digit")
        << QByteArray("send 10 04 0") << "t.check:1: '0' ends in a lone hex digit: a byte is two";
    // A blank ends a pair, so "1 0" is not joined to 10.
    QTest::newRow("send of a pair cut by a blank")
        << QByteArray("send 1 0") << "t.check:1: '1' ends in a lone hex digit";
    // The message quotes both the character and its word, since a letter O is easily taken for a
    // zero.
    QTest::newRow("send of a letter O")
        << QByteArray("send 10 04 O1") << "t.check:1: 'O' in 'O1' is neither a hex digit nor a separator";
    QTest::newRow("send of a bare word")
        << QByteArray("send hello") << "t.check:1: 'h' in 'hello' is neither a hex digit";
    QTest::newRow("within forgotten after nothing")
        << QByteArray("expect nothing 200ms")
        << "t.check:1: '200ms' is a time without within before it (expect nothing within 200ms)";
    // 2s cannot be a hex pair, so it is recognised as a time; a bare 12 in this place would belong
    // to the pattern, as withinAndDefaults_data() shows.
    QTest::newRow("within forgotten after a pattern")
        << QByteArray("expect 12 34 2s")
        << "t.check:1: '2s' is a time without within before it (expect PATTERN within 2s)";
    // Status words are never numbers, so here even a time without a unit is recognised.
    QTest::newRow("within forgotten after status words")
        << QByteArray("status ready 500") << "t.check:1: '500' is a time without within before it";
    // The message gives the start of the line and its full length, which keeps it readable however
    // long the line is.
    QTest::newRow("a long junk line is quoted in part")
        << QByteArray(100000, 'x')
        << "t.check:1: 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... (100000 characters)' is not a step";
    // ED opens a sequence of three bytes and only two are there; the line's end must not pass for
    // the third.
    QTest::newRow("a UTF-8 sequence cut at the end of a line")
        << QByteArray("send \"\xed\x95\n") << "t.check:1: the line is not UTF-8";
    // The bad bytes stand in a comment and are refused all the same: the encoding is checked on
    // the line as a whole.
    QTest::newRow("a UTF-8 sequence cut at the end of the file")
        << QByteArray("send 41 # \xed\x95") << "t.check:1: the line is not UTF-8";
    QTest::newRow("bad pattern") << QByteArray("expect 1G") << "t.check:1: '1G' is not a hex pair";
    // within comes straight after expect, so no pattern is left.
    QTest::newRow("expect of nothing at all") << QByteArray("expect within 5") << "t.check:1: expect needs";
    QTest::newRow("within without a time")
        << QByteArray("expect 12 within") << "t.check:1: within needs a time";
    QTest::newRow("bad time") << QByteArray("expect 12 within soon") << "t.check:1: 'soon' is not a time";
    QTest::newRow("wait without time") << QByteArray("wait") << "t.check:1: wait takes one time";
    QTest::newRow("expect on LPT1") << QByteArray("port LPT1\nexpect 12")
                                    << "t.check:2: LPT1 only takes bytes";
    QTest::newRow("status on LPT1") << QByteArray("port LPT1\nstatus ready")
                                    << "t.check:2: LPT1 only takes bytes";
    QTest::newRow("unknown status word")
        << QByteArray("status ready hungry") << "t.check:1: 'hungry' is not a status word";
    QTest::newRow("status without words")
        << QByteArray("status within 5s") << "t.check:1: status needs a word";
    // C7 D1 is a syllable in CP949, but in UTF-8 D1 cannot follow C7. The text must be stored as
    // UTF-8 even though it is sent as CP949.
    QTest::newRow("not UTF-8") << QByteArray("send 41\nsend \"\xc7\xd1\"\n")
                               << "t.check:2: the line is not UTF-8";
    QTest::newRow("the first error counts")
        << QByteArray("wait 1\nwait x\nwait y") << "t.check:2: 'x' is not a time";
}

void TestCheckFile::malformed()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QString got;
    QVERIFY(!CheckFile::read(QStringLiteral("t.check"), text, &got));
    // Compares the start only and prints the full message when it differs.
    QVERIFY2(got.startsWith(error), qPrintable(got));
}

void TestCheckFile::unreadableFile()
{
    QString error;
    // The path leads the message; the reason after it is left open.
    QVERIFY(!CheckFile::load("/nonexistent/x.check", &error));
    QVERIFY2(error.startsWith(QStringLiteral("/nonexistent/x.check: ")), qPrintable(error));
    // An endless file is cut at the bound and refused, not read until the memory runs out.
    QVERIFY(!CheckFile::load("/dev/zero", &error));
    // The device supplies zero bytes without end, so the refusal has to come from counting what
    // was read.
    QCOMPARE(error, QStringLiteral("/dev/zero: larger than 16 MiB: not a check file"));
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestCheckFile)
#include "tst_checkfile.moc"
