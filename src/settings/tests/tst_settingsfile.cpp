// platform
#include "platform/errorcodes.h"

// settings
#include "settings/settingsfile.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// std
#include <functional>

// system
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using qv::SettingsFile;

namespace
{

// Expected values as their seven digits, or empty for a failure.
QByteArray digitsOf(const std::optional<SettingsFile::Values>& values)
{
    // A formatted value has seven characters, so an empty array cannot be mistaken for a success.
    // Comparing digits also makes a failed QCOMPARE readable.
    return values ? SettingsFile::format(*values) : QByteArray();
}

// A second reading of the line rule, as plainly as it can be written: split the whole content into lines,
// take the last, check its first seven characters.
QByteArray modelDigits(const QByteArray& content)
{
    // Collects whole lines where the real reader works piece by piece, so that the two are
    // unlikely to share a mistake. Example: "0512000\r\n\r\n" gives the lines "0512000" and "",
    // the last one is empty, and the result is a failure.
    QList<QByteArray> lines;
    QByteArray current;
    for (qsizetype i = 0; i < content.size(); ++i) {
        // Only CR ends a line. An LF without a CR before it falls into the else branch and becomes
        // an ordinary character of the line.
        if (content[i] == '\r') {
            lines.append(current);
            current.clear();
            // Takes the LF of a CR LF pair along with the CR. Left in place, it would start a new
            // line, and "0512000\r\n" would end in a line holding just "\n".
            if (i + 1 < content.size() && content[i + 1] == '\n')
                ++i;
        } else {
            current.append(content[i]);
        }
    }
    // Text after the final line end is a line only if there is some. Adding an empty one would
    // make "0512000\r" fail.
    if (!current.isEmpty())
        lines.append(current);
    const QByteArray last = lines.isEmpty() ? QByteArray() : lines.constLast();
    // Must come before the loop, which reads seven characters without checking the length.
    if (last.size() < 7)
        return {};
    for (int i = 0; i < 7; ++i) {
        // Each position has its own limit: "3512000" fails at the first character because 3 is
        // above 2, while a 9 is fine in the second place.
        if (last[i] < '0' || last[i] > '9' || last[i] - '0' > SettingsFile::largest[i])
            return {};
    }
    // Whatever follows the seventh character is ignored, even if it is not a digit.
    return last.left(7);
}

// A sparse file: `head`, then zero bytes up to `size`, then `tail`.
bool makeLargeFile(const QString& path, const QByteArray& head, qint64 size, const QByteArray& tail)
{
    QFile f(path);
    // The final size is size plus the length of tail, not size itself. Opening for writing empties
    // an earlier file, so one path can be used repeatedly; the seek puts the tail after the zeros,
    // as resize() does not move the write position.
    if (!f.open(QIODevice::WriteOnly) || f.write(head) != head.size() || !f.resize(size) || !f.seek(size))
        return false;
    // The tail may still be in QFile's buffer at this point; it reaches the disk when f is
    // destroyed on return, before the caller reads the file.
    return f.write(tail) == tail.size();
}

} // namespace

// Checks the settings file at three levels with largely the same rows: parse() on a whole content,
// LastLine fed in pieces, and read() on a real file. A plain model and random contents back up the
// hand-written rows. The write tests then look at what remains on disk after success and after
// failure, including links, FIFOs and folders with restricted rights.
class TestSettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void readsTheLastLine_data();
    void readsTheLastLine();
    // Same rows as the whole-content test, so a new row there is tried at each cut as well.
    void piecesGiveTheSameResult_data() { readsTheLastLine_data(); }
    void piecesGiveTheSameResult();
    void agreesWithPlainReading();
    void everyValidValueRoundTrips();
    void formatJoinsNumbersWithoutLineEnd();

    void readsFromDisk_data();
    void readsFromDisk();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void readsUpToItsBoundByTheLastLine();

    void writeReplacesTheWholeFile();
    void writeFailureLeavesTheOldContent();
    void writeCreatesTheTargetOfADanglingLink();
    void writeInAFolderThatTakesNoNewFile_data();
    void writeInAFolderThatTakesNoNewFile();
};

// Also feeds piecesGiveTheSameResult() and readsFromDisk(). A row must therefore hold for a
// content in memory, in pieces and on disk.
void TestSettingsFile::readsTheLastLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected"); // seven digits, or empty: failure (start-up falls back)

    QTest::newRow("defaults") << QByteArray("0512000") << QByteArray("0512000");
    QTest::newRow("CR LF after the line") << QByteArray("0512000\r\n") << QByteArray("0512000");
    QTest::newRow("CR after the line") << QByteArray("0512000\r") << QByteArray("0512000");
    QTest::newRow("second line wins") << QByteArray("1111111\r\n0512000") << QByteArray("0512000");
    QTest::newRow("second line wins, CR only") << QByteArray("1111111\r0512000\r\n") << QByteArray("0512000");
    QTest::newRow("largest values") << QByteArray("2911131") << QByteArray("2911131");
    QTest::newRow("all zero") << QByteArray("0000000") << QByteArray("0000000");
    QTest::newRow("characters after the seventh ignored")
        << QByteArray("05120009999") << QByteArray("0512000");
    QTest::newRow("letters after the seventh ignored") << QByteArray("0512000abc") << QByteArray("0512000");
    QTest::newRow("empty line before") << QByteArray("\r\n0512000") << QByteArray("0512000");
    QTest::newRow("LF alone is inside the line") << QByteArray("0512000\n") << QByteArray("0512000");
    // The LF is the eighth character of a single line, so the first seven win and the second set
    // of digits is never looked at.
    QTest::newRow("LF alone does not end a line") << QByteArray("1111111\n0512000") << QByteArray("1111111");
    // The line is "0512000\n", ended by the CR; its eighth character is ignored.
    QTest::newRow("LF CR ends after the LF") << QByteArray("0512000\n\r") << QByteArray("0512000");
    // The length is given because a QByteArray built from a plain literal stops at the first NUL:
    // three NULs, the CR and seven digits make 11.
    QTest::newRow("NUL bytes in an earlier line")
        << QByteArray("\0\0\0\r0512000", 11) << QByteArray("0512000");
    QTest::newRow("NUL after the seventh") << QByteArray("0512000\0\0", 9) << QByteArray("0512000");

    QTest::newRow("empty file") << QByteArray() << QByteArray();
    // The second CR LF ends an empty line, which is then the last one. The reader does not go back
    // to the digits before it.
    QTest::newRow("blank line at the end") << QByteArray("0512000\r\n\r\n") << QByteArray();
    QTest::newRow("CR CR at the end") << QByteArray("0512000\r\r") << QByteArray();
    QTest::newRow("only a line end") << QByteArray("\r\n") << QByteArray();
    // CR LF ends the first line, and the remaining LF is a new line of one character, too short.
    QTest::newRow("LF after the line end starts a line") << QByteArray("0512000\r\n\n") << QByteArray();
    QTest::newRow("LF before the digits") << QByteArray("\n0512000") << QByteArray();
    QTest::newRow("six digits") << QByteArray("051200") << QByteArray();
    QTest::newRow("six digits and CR LF") << QByteArray("051200\r\n") << QByteArray();
    QTest::newRow("last line short") << QByteArray("0512000\r\n1") << QByteArray();
    // The last line is "2000"; digits are not joined across a line end.
    QTest::newRow("split by CR") << QByteArray("051\r2000") << QByteArray();
    QTest::newRow("letter second") << QByteArray("0a12000") << QByteArray();
    // Leading blanks are not trimmed, although seven good digits follow.
    QTest::newRow("blank first") << QByteArray(" 0512000") << QByteArray();
    QTest::newRow("blank inside") << QByteArray("05 2000") << QByteArray();
    QTest::newRow("sign") << QByteArray("+512000") << QByteArray();
    // The literal is split because an octal escape takes up to three digits: "\02000" would be
    // read as the character \020 followed by "00". With the split it is 05, a NUL and 2000, seven
    // bytes.
    QTest::newRow("NUL inside") << QByteArray("05\0"
                                              "2000",
                                              7)
                                << QByteArray();
    // Long enough to pass the length check, so it is the NUL itself that must be refused.
    QTest::newRow("NUL only") << QByteArray(16, '\0') << QByteArray();
    // Split for a similar reason: a hex escape takes all the hex digits after it, so the 5 would
    // become part of \x90.
    QTest::newRow("full-width digit") << QByteArray("\xef\xbc\x90"
                                                    "512000")
                                      << QByteArray();
    QTest::newRow("CP949 text first") << QByteArray("\xc7\xd1"
                                                    "0512000")
                                      << QByteArray();
    // From here each row is one above the limit of a single position. The baud rate has no such
    // row, since its limit is 9 and no larger digit exists.
    QTest::newRow("port 3") << QByteArray("3512000") << QByteArray();
    QTest::newRow("data bits 2") << QByteArray("0522000") << QByteArray();
    QTest::newRow("parity 3") << QByteArray("0513000") << QByteArray();
    QTest::newRow("stop bits 2") << QByteArray("0512200") << QByteArray();
    QTest::newRow("flow 4") << QByteArray("0512040") << QByteArray();
    QTest::newRow("keep-open 2") << QByteArray("0512002") << QByteArray();
    QTest::newRow("all nines") << QByteArray("9999999") << QByteArray();
    // A bad last line is a failure even when an earlier line is good.
    QTest::newRow("good line then bad last line") << QByteArray("0512000\r\n3512000") << QByteArray();
}

void TestSettingsFile::readsTheLastLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    QCOMPARE(digitsOf(SettingsFile::parse(content)), expected);
}

// The reader keeps state between pieces (a CR at the end of one piece joins an LF at the start of the next).
void TestSettingsFile::piecesGiveTheSameResult()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    // Runs up to and including the size, so the first and the last round feed an empty piece,
    // which must change nothing.
    for (qsizetype cut = 0; cut <= content.size(); ++cut) {
        SettingsFile::LastLine reader;
        reader.feed(QByteArrayView(content).first(cut));
        reader.feed(QByteArrayView(content).sliced(cut));
        // The cut position is the message, as the row name alone would not tell which split
        // failed.
        QVERIFY2(digitsOf(SettingsFile::valuesOf(reader.head())) == expected,
                 qPrintable(QString::number(cut)));
    }
    // One byte at a time separates each CR from its LF. The view points at the loop variable, so
    // the reader must not hold on to a piece after feed() returns.
    SettingsFile::LastLine bytewise;
    for (char c : content)
        bytewise.feed(QByteArrayView(&c, 1));
    QCOMPARE(digitsOf(SettingsFile::valuesOf(bytewise.head())), expected);
}

void TestSettingsFile::agreesWithPlainReading()
{
    // A new seed for each run, printed on failure; putting that number here repeats the run.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    // Few characters, chosen so that line ends and near misses are frequent. 5 and 9 fit only the
    // second place, 3 fits the second and the sixth. The braces add no terminating NUL, so sizeof
    // counts exactly the listed characters.
    static const char alphabet[] = {'0', '1', '2', '3', '5', '9', '\r', '\n', '\0', 'a', ' '};
    for (int round = 0; round < 5000; ++round) {
        QByteArray content;
        // 0 to 39 characters, so empty contents occur as well.
        const int length = random.bounded(40);
        for (int i = 0; i < length; ++i)
            content.append(alphabet[random.bounded(int(sizeof alphabet))]);
        const QByteArray expected = modelDigits(content);

        SettingsFile::LastLine reader;
        for (qsizetype at = 0; at < content.size();) {
            // Between 1 and 8 bytes, cut to what is left. It is at least 1, so the loop moves on.
            const qsizetype piece = qMin<qsizetype>(1 + random.bounded(8), content.size() - at);
            reader.feed(QByteArrayView(content).sliced(at, piece));
            at += piece;
        }
        const QByteArray whole = digitsOf(SettingsFile::parse(content));
        const QByteArray pieces = digitsOf(SettingsFile::valuesOf(reader.head()));
        if (whole != expected || pieces != expected) {
            // The content is printed in hex because it may hold CR, LF and NUL.
            QFAIL(qPrintable(
                QStringLiteral("seed %1 round %2: content %3 gives %4 (whole) / %5 (pieces), model %6")
                    .arg(seed)
                    .arg(round)
                    .arg(QString::fromLatin1(content.toHex()), QString::fromLatin1(whole),
                         QString::fromLatin1(pieces), QString::fromLatin1(expected))));
        }
    }
}

void TestSettingsFile::everyValidValueRoundTrips()
{
    SettingsFile::Values v{};
    int seen = 0;
    // The limits are written out instead of taken from SettingsFile::largest. If one shrinks
    // there, parse() refuses a value here; if one grows, the rows one above the limit in
    // readsTheLastLine_data() fail.
    for (v[0] = 0; v[0] <= 2; ++v[0])
        for (v[1] = 0; v[1] <= 9; ++v[1])
            for (v[2] = 0; v[2] <= 1; ++v[2])
                for (v[3] = 0; v[3] <= 2; ++v[3])
                    for (v[4] = 0; v[4] <= 1; ++v[4])
                        for (v[5] = 0; v[5] <= 3; ++v[5])
                            for (v[6] = 0; v[6] <= 1; ++v[6]) {
                                const QByteArray bytes = SettingsFile::format(v);
                                QCOMPARE(bytes.size(), 7);
                                const auto back = SettingsFile::parse(bytes);
                                QVERIFY(back);
                                QVERIFY(*back == v);
                                ++seen;
                            }
    // Makes sure that the loops ran in full: 2880 combinations.
    QCOMPARE(seen, 3 * 10 * 2 * 3 * 2 * 4 * 2);
}

void TestSettingsFile::formatJoinsNumbersWithoutLineEnd()
{
    QCOMPARE(SettingsFile::format(SettingsFile::defaults), QByteArray("0512000"));
    // The order is port, baud rate, data bits, parity, stop bits, flow control, keep-open, so
    // index 6 in the second place gives 0612001.
    QCOMPARE(SettingsFile::format({0, 6, 1, 2, 0, 0, 1}), QByteArray("0612001"));
    QCOMPARE(SettingsFile::format({2, 9, 1, 1, 1, 3, 1}), QByteArray("2911131"));
}

void TestSettingsFile::readsFromDisk_data()
{
    readsTheLastLine_data();
}

void TestSettingsFile::readsFromDisk()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Serial.cfg"));
    QFile f(path);
    // Opened without QIODevice::Text, so that CR and LF reach the disk as they are in the row.
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), content.size());
    // Flushes the content; read() opens the file on its own and would otherwise miss what is still
    // buffered.
    f.close();
    QCOMPARE(digitsOf(SettingsFile::read(path)), expected);
}

void TestSettingsFile::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why"); // what skipped says; nothing for a file that is not there
    // Nothing at the path is an ordinary case, not a refusal, so there is no reason to report. A
    // link to nowhere counts the same.
    QTest::newRow("missing") << "missing" << QString();
    QTest::newRow("a link to nowhere") << "link-nowhere" << QString();
    QTest::newRow("a folder") << "folder" << QStringLiteral("not a regular file: a folder");
    // Reading these would never end (no writer; endless zeros).
    QTest::newRow("a FIFO with no writer") << "fifo" << QStringLiteral("not a regular file: a FIFO");
    QTest::newRow("a link to /dev/zero")
        << "link-zero" << QStringLiteral("not a regular file: a character device");
}

// read() has to judge what the path leads to before reading from it. The link to /dev/zero shows
// that the target of a link decides, not the link.
void TestSettingsFile::refusesWhatIsNotARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Serial.cfg"));
    if (kind == QLatin1String("link-nowhere"))
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere/missing")), path));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Serial.cfg")));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("link-zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    QString skipped;
    QVERIFY(!SettingsFile::read(path, &skipped));
    QCOMPARE(skipped, why);
}

// Up to its bound a file is read by its last line; beyond it, it is not read at all.
void TestSettingsFile::readsUpToItsBoundByTheLastLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Serial.cfg"));
    constexpr qint64 bound = SettingsFile::kMaxBytes;
    QString skipped;

    // 11 bytes, taken off the bound below so that the file is exactly at the limit. The zeros in
    // between belong to an earlier line, which the CR LF at the start of the tail ends.
    const QByteArray tail("\r\n2911131\r\n");
    QVERIFY(makeLargeFile(path, QByteArray("1111111\r\n"), bound - tail.size(), tail));
    QCOMPARE(QFileInfo(path).size(), bound);
    QCOMPARE(digitsOf(SettingsFile::read(path, &skipped)), QByteArray("2911131"));
    // A successful read reports no reason.
    QCOMPARE(skipped, QString());

    // One line as long as the bound: only its first seven characters count.
    QVERIFY(makeLargeFile(path, QByteArray("2911130"), bound - 1, QByteArray("x")));
    QCOMPARE(digitsOf(SettingsFile::read(path, &skipped)), QByteArray("2911130"));

    // One byte more, and 100 MB of NUL bytes: not read, and said why.
    QVERIFY(makeLargeFile(path, QByteArray("2911130"), bound, QByteArray("x")));
    QVERIFY(!SettingsFile::read(path, &skipped));
    // The limit is inclusive: 1048576 bytes are read, 1048577 are not, although the first seven
    // characters would be valid.
    QCOMPARE(skipped, QStringLiteral("1048577 bytes, over the limit of 1048576 bytes"));
    // The file is sparse, so the 100 MB take hardly any disk space. The message must give the new
    // size, as skipped still holds the previous reason.
    QVERIFY(makeLargeFile(path, QByteArray(), 100 * 1024 * 1024, QByteArray()));
    QVERIFY(!SettingsFile::read(path, &skipped));
    QCOMPARE(skipped, QStringLiteral("104857600 bytes, over the limit of 1048576 bytes"));
}

void TestSettingsFile::writeReplacesTheWholeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Serial.cfg"));

    QCOMPARE(SettingsFile::write(path, SettingsFile::defaults), qv::err::Ok); // created
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("0512000"));
    f.close();

    QVERIFY(f.open(QIODevice::WriteOnly));
    // Longer than the seven bytes written next, so anything left of the old content would show.
    f.write("1111111\r\n1111111\r\n");
    f.close();
    QCOMPARE(SettingsFile::write(path, {0, 6, 1, 2, 0, 0, 1}), qv::err::Ok);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("0612001"));
    // Hidden files are counted too, since a temporary file may have a name starting with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary file left
}

void TestSettingsFile::writeFailureLeavesTheOldContent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Serial.cfg"));

    // A folder that is not empty cannot be replaced by renaming a file over it, so both the folder
    // and its content must survive.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Serial.cfg/inside")));
    QVERIFY(SettingsFile::write(path, SettingsFile::defaults) != qv::err::Ok);
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(QFileInfo::exists(path + QStringLiteral("/inside")));

    QVERIFY(SettingsFile::write(dir.filePath(QStringLiteral("missing/Serial.cfg")), SettingsFile::defaults) !=
            qv::err::Ok);
    // write() does not create missing folders on the way to the file.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));

    // A FIFO, directly or behind a link, is not replaced by a regular file.
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Nobody reads from this FIFO, so write() must also return instead of waiting for a reader.
    QVERIFY(SettingsFile::write(fifo, SettingsFile::defaults) != qv::err::Ok);
    const QString link = dir.filePath(QStringLiteral("link.cfg"));
    QVERIFY(QFile::link(fifo, link));
    QVERIFY(SettingsFile::write(link, SettingsFile::defaults) != qv::err::Ok);
    // The keyword struct is needed, because stat is also the name of the function called below.
    struct stat st {
    };
    // Looks at the FIFO after both attempts, the direct one and the one through the link.
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

void TestSettingsFile::writeCreatesTheTargetOfADanglingLink()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Serial.cfg"));
    const QString target = dir.filePath(QStringLiteral("target.cfg"));
    QVERIFY(QFile::link(target, path));
    QCOMPARE(SettingsFile::write(path, SettingsFile::defaults), qv::err::Ok);
    // Renaming a new file over the path would turn the link into a regular file. The link has to
    // stay, and the content has to appear in its target.
    QVERIFY(QFileInfo(path).isSymLink());
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("0512000"));
}

namespace
{

// Runs action as a user without special rights and returns its result (0 to 255). The superuser may write
// into any folder, so under root the action runs in a child process that has given its rights up.
int asPlainUser(const std::function<int()>& action)
{
    // Without root rights the folder's mode already applies, and no child is needed.
    if (::geteuid() != 0)
        return action();
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        // The group is changed first: after setuid() the process no longer has the right to change
        // it.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(254);
        ::_exit(action() & 0xFF);
    }
    int status = 0;
    // The order matters: with a failed fork child is -1, and waitpid(-1) would wait for any child.
    // A child ended by a signal has no exit status and also gives 255.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 255;
    return WEXITSTATUS(status);
}

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

void TestSettingsFile::writeInAFolderThatTakesNoNewFile_data()
{
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("content");

    // Replacing the file through a new one is impossible in such a folder, so its content must be
    // overwritten directly.
    QTest::newRow("a writable file is written in place") << true << qv::err::Ok << QByteArray("1912131");
    QTest::newRow("a read-only file is refused")
        << false << qv::err::PermissionDenied << QByteArray("0512000");
}

void TestSettingsFile::writeInAFolderThatTakesNoNewFile()
{
    QFETCH(bool, fileWritable);
    QFETCH(int, code);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A subfolder is used so that its rights can be taken away while the temporary folder around
    // it stays under the test's control.
    const QString folder = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Serial.cfg");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write("0512000\r\n"), 9);
    f.close();
    // QTemporaryDir makes its folder accessible to the owner only; the plain user could not even
    // reach the file through it.
    QVERIFY(setMode(dir.path(), 0755));
    QVERIFY(setMode(path, fileWritable ? 0666 : 0444));
    // Last of the three modes, after the file exists: with 0555 the folder can be entered and
    // listed, but takes no new entry.
    QVERIFY(setMode(folder, 0555));

    const int result = asPlainUser([&] { return SettingsFile::write(path, {1, 9, 1, 2, 1, 3, 1}); });
    // Given back before the comparisons, because a failed one returns from the test and
    // QTemporaryDir could not remove the file from a read-only folder.
    QVERIFY(setMode(folder, 0755));
    QCOMPARE(result, code);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A refused write leaves the original nine bytes, CR LF included. After a write in place only
    // the seven new digits remain, so the two old bytes at the end must be cut off.
    QCOMPARE(f.readAll(), fileWritable ? content : QByteArray("0512000\r\n"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Creates a QCoreApplication only: nothing here shows a window, so the test runs without a
// display.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
