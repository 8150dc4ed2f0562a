// platform
#include "platform/comm/parityunmarker.h"

// Qt
#include <QTest>

using qv::ParityUnmarker;

// Feeds byte sequences marked for parity errors through one ParityUnmarker and compares what comes
// out read by read. In the input FF FF stands for one FF, and FF 00 X for a byte X received with
// an error. A sequence may be cut between reads, so the object carries the unfinished part over to
// the next call, and reset() drops it.
class TestParityUnmarker : public QObject
{
    Q_OBJECT
private slots:
    void unmark_data();
    void unmark();
};

void TestParityUnmarker::unmark_data()
{
    QTest::addColumn<QByteArrayList>("reads"); // as the kernel hands them over, one after another
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QByteArrayList>("expected"); // what each read gives

    const QByteArray q("?");
    const auto b = [](const char* hex) { return QByteArray::fromHex(hex); };
    QTest::newRow("plain bytes") << QByteArrayList{b("41 00 7f 80 fe")} << q
                                 << QByteArrayList{b("41 00 7f 80 fe")};
    QTest::newRow("escaped FF is one FF")
        << QByteArrayList{b("41 ff ff 42")} << q << QByteArrayList{b("41 ff 42")};
    QTest::newRow("parity error replaced")
        << QByteArrayList{b("41 ff 00 c1 42")} << q << QByteArrayList{b("41 3f 42")};
    // The byte after FF 00 is the damaged one whatever its value, so the second 00 is used up here
    // and does not reach the output.
    QTest::newRow("error on a byte 00 (a break)")
        << QByteArrayList{b("ff 00 00")} << q << QByteArrayList{b("3f")};
    // The second FF is the damaged byte and must not begin a new escape, otherwise the 41 after it
    // would be judged as part of a sequence.
    QTest::newRow("error on a byte FF")
        << QByteArrayList{b("ff 00 ff 41")} << q << QByteArrayList{b("3f 41")};
    QTest::newRow("no replacement keeps the byte")
        << QByteArrayList{b("41 ff 00 c1 42")} << QByteArray() << QByteArrayList{b("41 c1 42")};
    QTest::newRow("replacement of two bytes")
        << QByteArrayList{b("ff 00 c1")} << b("a1 a1") << QByteArrayList{b("a1 a1")};
    // The FF at the end of the first read is held back, so that read gives 41 alone. The next FF
    // completes the pair, giving one FF before 42.
    QTest::newRow("escape split across reads")
        << QByteArrayList{b("41 ff"), b("ff 42")} << q << QByteArrayList{b("41"), b("ff 42")};
    QTest::newRow("marker split after FF")
        << QByteArrayList{b("ff"), b("00 c1")} << q << QByteArrayList{QByteArray(), b("3f")};
    QTest::newRow("marker split before its byte")
        << QByteArrayList{b("41 ff 00"), b("c1")} << q << QByteArrayList{b("41"), b("3f")};
    // Held state grows over several reads: FF and 00 give nothing, C1 completes the marker and
    // gives 3F. The next FF is held again and the last one completes the pair.
    QTest::newRow("marker at the end of every read")
        << QByteArrayList{b("ff"), b("00"), b("c1"), b("ff"), b("ff")} << q
        << QByteArrayList{QByteArray(), QByteArray(), b("3f"), QByteArray(), b("ff")};
    // FF followed by neither FF nor 00 is no known sequence, so both bytes are kept.
    QTest::newRow("FF then another byte stands as it is")
        << QByteArrayList{b("ff 41")} << q << QByteArrayList{b("ff 41")};
    QTest::newRow("empty read holds the marker") << QByteArrayList{b("ff 00"), QByteArray(), b("55")} << q
                                                 << QByteArrayList{QByteArray(), QByteArray(), b("3f")};
}

void TestParityUnmarker::unmark()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(QByteArray, replacement);
    QFETCH(QByteArrayList, expected);
    ParityUnmarker unmarker;
    unmarker.setReplacement(replacement);
    QByteArrayList got;
    // The same object takes the reads in order; a new one for each read would lose the held bytes
    // and break the split rows.
    for (const QByteArray& read : reads)
        got << unmarker.unmark(read);
    QCOMPARE(got, expected);
    // A fresh open forgets a marker held at the end.
    (void)unmarker.unmark(QByteArray::fromHex("ff"));
    // Without this the held FF would come out before the next byte, giving FF 41 as in the table,
    // not a plain A.
    unmarker.reset();
    QCOMPARE(unmarker.unmark(QByteArray::fromHex("41")), QByteArray("A"));
}

QTEST_GUILESS_MAIN(TestParityUnmarker)
#include "tst_parityunmarker.moc"
