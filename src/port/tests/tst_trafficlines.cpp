// The traffic log's lines: bytes gathered by burst (16 a line, one direction, one port, no gap over 10 ms),
// each line's time and its distance from the port's line before, and status answers told in words after the
// requests that asked for them.

// port
#include "port/trafficlines.h"

// Qt
#include <QTest>

using qv::TrafficDirection;
using qv::TrafficLines;

namespace
{

// 2026-12-22T09:14:03.118Z.
constexpr qint64 kT0 = 1797930843118;

// One thing that happens, as a test writes it: "> 10 04 01" sent, "< 12" received, "open", "close", "note",
// each at kT0 plus ms, on port (COM1 unless given).
struct Step {
    // Counted from kT0, not from the step before.
    qint64 ms = 0;
    QString what;
    QString port = QStringLiteral("COM1");
};

// The lines with the day and the hour cut off: "03.120Z COM1 > +2 10 04 01  |...|".
QStringList run(const QList<Step>& steps, bool finish = true)
{
    TrafficLines lines;
    QList<QByteArray> out;
    for (const Step& s : steps) {
        const qint64 ms = kT0 + s.ms;
        const QString what = s.what;
        if (what.startsWith(QLatin1Char('>')) || what.startsWith(QLatin1Char('<'))) {
            // fromHex() skips what is no hex digit, so the space after the arrow does no harm, and
            // "10 04 01" and "100401" give the same bytes.
            const QByteArray data = QByteArray::fromHex(what.mid(1).toLatin1());
            lines.bytes(s.port,
                        what.startsWith(QLatin1Char('>')) ? TrafficDirection::Sent
                                                          : TrafficDirection::Received,
                        data, ms, &out);
        } else if (what == u"open") {
            lines.opened(s.port, QStringLiteral("/dev/ttyUSB0"), ms, &out);
        } else if (what == u"close") {
            lines.closed(s.port, QStringLiteral("/dev/ttyUSB0"), ms, &out);
        } else if (what == u"expire") {
            lines.expire(ms, &out);
        } else {
            // Whatever is no known word is logged as a note with its own text: the step "the end"
            // gives the line "03.122Z the end".
            lines.text(what, ms, &out);
        }
    }
    // The last line is still being gathered, since more bytes could join it. finish() ends it;
    // without it the last burst would be missing from the result.
    if (finish)
        lines.finish(&out);
    QStringList shown;
    for (const QByteArray& line : out) {
        // Every line is whole: one stamp, one line feed at its end.
        if (!line.endsWith('\n') || line.count('\n') != 1 || !line.startsWith("2026-12-22T09:14:"))
            return {QStringLiteral("malformed: ") + QString::fromUtf8(line)};
        // The first 17 characters are "2026-12-22T09:14:", checked just above, so the rest begins
        // with the seconds. chopped(1) takes off the line feed. Steps have to stay within the
        // minute that kT0 lies in.
        shown << QString::fromUtf8(line.mid(17).chopped(1));
    }
    return shown;
}

} // namespace

// Times are handed in with each call, so the tests never wait and give the same result on a slow
// machine. Most tables go through run(); the tests of deadlines, line counts and the gap call
// TrafficLines directly.
class TestTrafficLines : public QObject
{
    Q_OBJECT
private slots:
    void stampsInUtcToTheMillisecond_data();
    void stampsInUtcToTheMillisecond();
    void bytesShareALineByBurst_data();
    void bytesShareALineByBurst();
    void statusAnswersInWords_data();
    void statusAnswersInWords();
    void aLineNoByteFollowsEndsAfterItsGap();
    void aMebibyteReceivedIsAtMost65536Lines();
    void theGapCanBeSet();
};

void TestTrafficLines::stampsInUtcToTheMillisecond_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QByteArray>("stamp");
    QTest::newRow("the example") << kT0 << QByteArray("2026-12-22T09:14:03.118Z");
    // The milliseconds keep their three digits when they are zero, so every stamp has the same
    // width and the log's columns stay in line.
    QTest::newRow("a whole second") << qint64(1797930843000) << QByteArray("2026-12-22T09:14:03.000Z");
    QTest::newRow("the epoch") << qint64(0) << QByteArray("1970-01-01T00:00:00.000Z");
    // One millisecond before zero has to go back to the last second of 1969. A division that
    // rounds toward zero would give second 0 and a negative remainder.
    QTest::newRow("before the epoch") << qint64(-1) << QByteArray("1969-12-31T23:59:59.999Z");
    QTest::newRow("a leap day") << qint64(1709164800123) << QByteArray("2024-02-29T00:00:00.123Z");
}

void TestTrafficLines::stampsInUtcToTheMillisecond()
{
    QFETCH(qint64, ms);
    QFETCH(QByteArray, stamp);
    QCOMPARE(TrafficLines::stamp(ms), stamp);
    // The same as the stamp of a line at that time.
    TrafficLines lines;
    QList<QByteArray> out;
    // A note is complete at once and needs no finish() to reach the list.
    lines.text(QStringLiteral("x"), ms, &out);
    QCOMPARE(out, QList<QByteArray>{stamp + " x\n"});
}

void TestTrafficLines::bytesShareALineByBurst_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QStringList>("expected");

    // Bytes 00 to 0f fill the first line and 10 to 14 go on the next. Both came in one read, so
    // the second line has the same stamp and a distance of +0.
    QTest::newRow("one read of 20 bytes: 16, then 4 at the same time")
        << QList<Step>{{0, "< 000102030405060708090a0b0c0d0e0f1011121314"}}
        << QStringList{
               "03.118Z COM1 < +0 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f  |................|",
               "03.118Z COM1 < +0 10 11 12 13 14  |.....|"};
    // The gap is counted from the byte before, not from the start of the line: 4869 comes 14 ms
    // after 1b but only 10 after 40, so it still joins.
    QTest::newRow("reads within the gap share a line, stamped by the first")
        << QList<Step>{{0, "> 1b"}, {4, "> 40"}, {14, "> 4869"}}
        << QStringList{"03.118Z COM1 > +0 1b 40 48 69  |.@Hi|"};
    // The limit itself belongs to the line: 10 ms joins, 11 ms in the next row does not.
    QTest::newRow("exactly the gap still continues the line")
        << QList<Step>{{0, "> 41"}, {10, "> 42"}} << QStringList{"03.118Z COM1 > +0 41 42  |AB|"};
    // Each distance runs from the stamp of the line before: 11 - 0 = 11, then 40 - 11 = 29.
    QTest::newRow("a gap over 10 ms starts a line, +MS from the one before")
        << QList<Step>{{0, "> 41"}, {11, "> 42"}, {40, "> 43"}}
        << QStringList{"03.118Z COM1 > +0 41  |A|", "03.129Z COM1 > +11 42  |B|",
                       "03.158Z COM1 > +29 43  |C|"};
    // An open counts as the port's line before, so the first bytes show +2. The answer then shows
    // 53 - 2 = 51.
    QTest::newRow("the answer's delay is its +MS")
        << QList<Step>{{0, "open"}, {2, "> 1b40"}, {53, "< 7e"}}
        << QStringList{"03.118Z COM1 open /dev/ttyUSB0", "03.120Z COM1 > +2 1b 40  |.@|",
                       "03.171Z COM1 < +51 7e  |~|"};
    // These bytes lie 1 ms apart, well within the gap. Only the direction separates them, and a
    // line never mixes both.
    QTest::newRow("a change of direction ends the line at once")
        << QList<Step>{{0, "> 41"}, {1, "< 42"}, {2, "> 43"}}
        << QStringList{"03.118Z COM1 > +0 41  |A|", "03.119Z COM1 < +1 42  |B|", "03.120Z COM1 > +1 43  |C|"};
    // 42 shows +1 because it is measured from the open at 2, not from the byte at 0. Neither an
    // open, a close nor a note shows a distance itself.
    QTest::newRow("an open, a close and a note end the line")
        << QList<Step>{{0, "> 41"}, {1, "close"}, {2, "open"}, {3, "> 42"}, {4, "the end"}}
        << QStringList{"03.118Z COM1 > +0 41  |A|", "03.119Z COM1 close /dev/ttyUSB0",
                       "03.120Z COM1 open /dev/ttyUSB0", "03.121Z COM1 > +1 42  |B|", "03.122Z the end"};
    // LPT1 has no line before and starts at +0. The second COM1 line counts 7 ms from its own
    // port's first line, although LPT1 wrote 2 ms before it.
    QTest::newRow("each port counts its own +MS; another port ends the line")
        << QList<Step>{{0, "> 41", "COM1"}, {5, "> 42", "LPT1"}, {7, "> 43", "COM1"}}
        << QStringList{"03.118Z COM1 > +0 41  |A|", "03.123Z LPT1 > +0 42  |B|", "03.125Z COM1 > +7 43  |C|"};
    // The text column shows 20 to 7e as they are. The neighbours on both sides, 1f and 7f, become
    // dots, and so do 80 and ff.
    QTest::newRow("every byte value as hex and text")
        << QList<Step>{{0, "< 001f207e7f80ff"}}
        << QStringList{"03.118Z COM1 < +0 00 1f 20 7e 7f 80 ff  |.. ~...|"};
    // 0f comes within the gap and is the 16th byte, so it closes the line. 10 is from the same
    // read but starts a new line, with that read's time; the +1 runs from the first line's stamp
    // at 0.
    QTest::newRow("a line ends at its 16th byte, also across reads")
        << QList<Step>{{0, "> 000102030405060708090a0b0c0d0e"}, {1, "> 0f10"}}
        << QStringList{
               "03.118Z COM1 > +0 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f  |................|",
               "03.119Z COM1 > +1 10  |.|"};
}

void TestTrafficLines::bytesShareALineByBurst()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QStringList, expected);
    QCOMPARE(run(steps), expected);
}

void TestTrafficLines::statusAnswersInWords_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QStringList>("expected");

    // The words follow directly on the bytes they explain, with the same time and a # in place of
    // the direction.
    QTest::newRow("DLE EOT 1, answered")
        << QList<Step>{{0, "> 100401"}, {51, "< 12"}}
        << QStringList{"03.118Z COM1 > +0 10 04 01  |...|", "03.169Z COM1 < +51 12  |.|",
                       "03.169Z COM1 # status: online"};
    // Each request is queued where its last byte is found, and each answer takes the oldest one
    // from the queue. The read is cut after every byte, because each one completes an answer and
    // its words must stand right below it.
    QTest::newRow("DLE EOT 1 to 4 in one send, the answers in one read, in the order asked")
        << QList<Step>{{0, "> 100401100402100403100404"}, {20, "< 12321e72"}}
        << QStringList{"03.118Z COM1 > +0 10 04 01 10 04 02 10 04 03 10 04 04  |............|",
                       "03.138Z COM1 < +20 12  |.|",
                       "03.138Z COM1 # status: online",
                       "03.138Z COM1 < +0 32  |2|",
                       "03.138Z COM1 # status: cover closed, stopped by paper end",
                       "03.138Z COM1 < +0 1e  |.|",
                       "03.138Z COM1 # status: mechanical error, cutter error",
                       "03.138Z COM1 < +0 72  |r|",
                       "03.138Z COM1 # status: paper end"};
    // Of the first write, the last two bytes (40 10) are kept. Put before 04 02 they make 40 10 04
    // 02, and the request 10 04 02 is found one byte in. Without the kept end neither write would
    // hold a request.
    QTest::newRow("a request split over two writes")
        << QList<Step>{{0, "> 1b4010"}, {1, "> 0402"}, {30, "< 16"}}
        << QStringList{"03.118Z COM1 > +0 1b 40 10 04 02  |.@...|", "03.148Z COM1 < +30 16  |.|",
                       "03.148Z COM1 # status: cover open"};
    // ff is no valid answer but still uses up the request it came after. If it did not, the next
    // byte on the line would be taken for that answer.
    QTest::newRow("GS r 1 and an answer that is none")
        << QList<Step>{{0, "> 1d7231"}, {5, "< 0c"}, {20, "> 100401"}, {25, "< ff"}}
        << QStringList{"03.118Z COM1 > +0 1d 72 31  |.r1|", "03.123Z COM1 < +5 0c  |.|",
                       "03.123Z COM1 # status: paper end",  "03.138Z COM1 > +15 10 04 01  |...|",
                       "03.143Z COM1 < +5 ff  |.|",         "03.143Z COM1 # status: not a status answer"};
    // 30 has the bits that begin an automatic status back, so the first two bytes are held until
    // the other two arrive. The byte line keeps the time of its first byte, 218; the words have
    // the time at which the answer was complete, 219.
    QTest::newRow("automatic status back after GS a, split over reads")
        << QList<Step>{{0, "> 1d61ff"}, {100, "< 3000"}, {101, "< 0000"}}
        << QStringList{"03.118Z COM1 > +0 1d 61 ff  |.a.|", "03.218Z COM1 < +100 30 00 00 00  |0...|",
                       "03.219Z COM1 # status: automatic status back: online, cover open, paper present"};
    // The first byte, 23, gives a length of nine bytes, so the whole read is used and nothing is
    // left over for another line.
    QTest::newRow("ESC ACK SOH, the Star block in one read")
        << QList<Step>{{0, "> 1b0601"}, {40, "< 238620000000000000"}}
        << QStringList{"03.118Z COM1 > +0 1b 06 01  |...|",
                       "03.158Z COM1 < +40 23 86 20 00 00 00 00 00 00  |#. ......|",
                       "03.158Z COM1 # status: online, cover open, paper present"};
    // Two of the nine bytes are held from the first read, so seven of the next eight belong to the
    // block. The 41 left over starts a line of its own. It shows +0, not +1, because the words at
    // 159 count as the port's line before.
    QTest::newRow("a Star block split over reads, its length from its first byte")
        << QList<Step>{{0, "> 1b0601"}, {40, "< 2386"}, {41, "< 0000000800000041"}}
        << QStringList{"03.118Z COM1 > +0 1b 06 01  |...|",
                       "03.158Z COM1 < +40 23 86 00 00 00 08 00 00 00  |#........|",
                       "03.159Z COM1 # status: online, cover closed, paper end", "03.159Z COM1 < +0 41  |A|"};
    // 22 gives no usable length, so it alone is told as no answer and the request is dropped. The
    // other eight bytes then have no request to answer and are logged as plain bytes.
    QTest::newRow("a Star block without Star's mark is none")
        << QList<Step>{{0, "> 1b0601"}, {40, "< 228620000000000000"}}
        << QStringList{"03.118Z COM1 > +0 1b 06 01  |...|", "03.158Z COM1 < +40 22  |\"|",
                       "03.158Z COM1 # status: not a status answer",
                       "03.158Z COM1 < +0 86 20 00 00 00 00 00 00  |. ......|"};
    // Three of nine bytes came before the next request went out. That request drops the unfinished
    // block; otherwise 12 would be added to it as its fourth byte and DLE EOT 1 would stay
    // unanswered.
    QTest::newRow("a Star block cut short, then DLE EOT 1 answered")
        << QList<Step>{{0, "> 1b0601"}, {40, "< 238620"}, {100, "> 100401"}, {120, "< 12"}}
        << QStringList{"03.118Z COM1 > +0 1b 06 01  |...|", "03.158Z COM1 < +40 23 86 20  |#. |",
                       "03.218Z COM1 > +60 10 04 01  |...|", "03.238Z COM1 < +20 12  |.|",
                       "03.238Z COM1 # status: online"};
    // The block takes nine of the ten bytes and removes its request from the queue. What is left,
    // 16, is then looked at again and answers DLE EOT 1.
    QTest::newRow("ESC ACK SOH and DLE EOT 1 in one send, answered in order")
        << QList<Step>{{0, "> 1b0601100401"}, {40, "< 23860000000400000016"}}
        << QStringList{"03.118Z COM1 > +0 1b 06 01 10 04 01  |......|",
                       "03.158Z COM1 < +40 23 86 00 00 00 04 00 00 00  |#........|",
                       "03.158Z COM1 # status: online, cover closed, paper near end",
                       "03.158Z COM1 < +0 16  |.|", "03.158Z COM1 # status: online, drawer open"};
    // The first byte looks like an automatic status back, but nothing has switched that on, so the
    // four bytes get no words.
    QTest::newRow("no automatic status back without GS a")
        << QList<Step>{{0, "< 30000000"}} << QStringList{"03.118Z COM1 < +0 30 00 00 00  |0...|"};
    // 2500 ms is over the 2000 that a request waits, so it is dropped before the byte is looked
    // at, and 12 gets no words.
    QTest::newRow("a request nobody answered claims nothing two seconds later")
        << QList<Step>{{0, "> 100401"}, {2500, "< 12"}}
        << QStringList{"03.118Z COM1 > +0 10 04 01  |...|", "05.618Z COM1 < +2500 12  |.|"};
    // Requests are kept for each port apart. COM2 never asked, and as it has no line before, its
    // byte shows +0.
    QTest::newRow("an answer on another port is not this one's")
        << QList<Step>{{0, "> 100401", "COM1"}, {5, "< 12", "COM2"}}
        << QStringList{"03.118Z COM1 > +0 10 04 01  |...|", "03.123Z COM2 < +0 12  |.|"};
}

void TestTrafficLines::statusAnswersInWords()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QStringList, expected);
    QCOMPARE(run(steps), expected);
}

void TestTrafficLines::aLineNoByteFollowsEndsAfterItsGap()
{
    TrafficLines lines;
    QList<QByteArray> out;
    // Nothing is being gathered yet, so there is no line whose end would have to be waited for.
    QVERIFY(!lines.deadline());
    lines.bytes(QStringLiteral("COM1"), TrafficDirection::Received, "ab", kT0, &out);
    QVERIFY(out.isEmpty());
    // The first millisecond at which no byte can join any more: the gap of 10 still joins, so the
    // line ends at 11.
    QCOMPARE(lines.deadline(), std::optional<qint64>(kT0 + 11));
    // One millisecond early must change nothing, because a byte arriving now would still belong to
    // the line.
    lines.expire(kT0 + 10, &out);
    QVERIFY(out.isEmpty());
    lines.expire(kT0 + 11, &out);
    QCOMPARE(out, QList<QByteArray>{"2026-12-22T09:14:03.118Z COM1 < +0 61 62  |ab|\n"});
    // With the line written out, nothing is left to wait for and a timer can rest.
    QVERIFY(!lines.deadline());
}

void TestTrafficLines::aMebibyteReceivedIsAtMost65536Lines()
{
    TrafficLines lines;
    QList<QByteArray> out;
    // 4093 is 255 lines of 16 and 13 bytes more, so a line is mostly left open at the end of a
    // read and has to be filled from the next.
    QByteArray read(4093, 'x'); // reads that do not fall on line ends
    qint64 total = 0;
    qint64 ms = kT0;
    while (total < (1 << 20)) {
        // 256 full reads make 1047808 bytes. The last one is cut to the 768 still wanted, so the
        // total comes to exactly 1048576.
        const QByteArray part = read.left(int(std::min<qint64>(read.size(), (1 << 20) - total)));
        // The reads come 1 ms apart, within the gap, so only the 16-byte limit ends a line.
        lines.bytes(QStringLiteral("COM1"), TrafficDirection::Received, part, ms++, &out);
        total += part.size();
    }
    lines.finish(&out);
    // 1048576 / 16 = 65536, so every line is full. If each read began a new line, its 13 odd bytes
    // would get one of their own and the count would be higher.
    QCOMPARE(out.size(), 65536);
}

void TestTrafficLines::theGapCanBeSet()
{
    TrafficLines lines;
    // Set before any byte comes, so the whole test runs with the wider gap.
    lines.setGapMs(100);
    QList<QByteArray> out;
    lines.bytes(QStringLiteral("COM1"), TrafficDirection::Sent, "a", kT0, &out);
    lines.bytes(QStringLiteral("COM1"), TrafficDirection::Sent, "b", kT0 + 90, &out);
    // 191 - 90 = 101 ms after the byte before, just over the gap of 100, so a new line begins. Its
    // distance is +191, because that is counted from the stamp of the line before, not from its
    // last byte.
    lines.bytes(QStringLiteral("COM1"), TrafficDirection::Sent, "c", kT0 + 191, &out);
    lines.finish(&out);
    QCOMPARE(out, (QList<QByteArray>{"2026-12-22T09:14:03.118Z COM1 > +0 61 62  |ab|\n",
                                     "2026-12-22T09:14:03.309Z COM1 > +191 63  |c|\n"}));
}

QTEST_GUILESS_MAIN(TestTrafficLines)
#include "tst_trafficlines.moc"
