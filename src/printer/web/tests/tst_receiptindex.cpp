/*
 * Checks the index against real files in a temporary folder and against entries added by hand. The
 * first case writes pictures, logs and facts files, then compares what scan() made of them; paging
 * and waiting go through add() alone and need no files. The log helpers and the JSON form are
 * tested without an index, as they are static or belong to the entry.
 */
#include "printer/web/receiptindex.h"

// Qt
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// std
#include <thread>

using qv::printer::ReceiptIndex;
using Entry = ReceiptIndex::Entry;
using namespace std::chrono_literals;

namespace
{

// QVERIFY and QCOMPARE return from the function they stand in: a failure here is recorded, but the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A receipt as a run without the server leaves it: its picture and log only.
void plainReceipt(const QDir& dir, int number, QSize size, const QByteArray& log = "TEXT \"x\"\n")
{
    QImage paper(size, QImage::Format_Grayscale8);
    paper.fill(Qt::white);
    const QString stem = QStringLiteral("receipt-%1").arg(number, 3, 10, QLatin1Char('0'));
    QVERIFY(paper.save(dir.filePath(stem + ".png")));
    writeFile(dir.filePath(stem + ".log"), log);
}

QList<int> numbers(const std::vector<Entry>& entries)
{
    QList<int> out;
    for (const Entry& e : entries)
        out << e.number;
    return out;
}

} // namespace

class TestReceiptIndex : public QObject
{
    Q_OBJECT

private slots:
    // A restart lists what is already in the folder: from the facts file where there is one, otherwise
    // from the picture itself; other files are not receipts.
    void scanFindsTheFolder()
    {
        QTemporaryDir tmp;
        QDir dir(tmp.path());
        plainReceipt(dir, 1, QSize(640, 120));
        plainReceipt(dir, 2, QSize(640, 300));
        // Four digits: the name is longer than the padding, and the number must still sort last.
        plainReceipt(dir, 1000, QSize(640, 80));
        Entry facts;
        facts.number = 2;
        facts.client = "127.0.0.1:5000";
        facts.bytes = 77;
        facts.durationMs = 12;
        facts.width = 640;
        facts.height = 300;
        facts.compare = Entry::Compare::Differ;
        facts.dots = 9;
        writeFile(dir.filePath("receipt-002.json"), facts.toJson());
        // Receipt 1 has no facts file, so its byte count has to come from the size of this one.
        writeFile(dir.filePath("receipt-001.bin"), QByteArray(5, 'a'));
        // Only a picture makes a receipt; a log alone adds none.
        writeFile(dir.filePath("receipt-003.log"), "TEXT \"no picture\"\n");
        // Passes the receipt-*.png glob, and only the stricter pattern in scan() keeps it out.
        writeFile(dir.filePath("receipt-004.diff.png"), "not a receipt");
        writeFile(dir.filePath("printer.log"), "[fault paper-end set]\n");
        // A facts file of another receipt is not taken for this one's.
        facts.number = 7;
        writeFile(dir.filePath("receipt-1000.json"), facts.toJson());

        ReceiptIndex index(tmp.path());
        index.scan();
        QCOMPARE(index.count(), 3);
        QCOMPARE(index.lastNumber(), 1000);
        const auto first = index.find(1);
        QVERIFY(first);
        QCOMPARE(first->width, 640);
        QCOMPARE(first->height, 120);
        QCOMPARE(first->bytes, 5);
        QVERIFY(first->timeMs > 0);
        QCOMPARE(first->compare, Entry::Compare::None);
        const auto second = index.find(2);
        QVERIFY(second);
        QCOMPARE(second->client, QString("127.0.0.1:5000"));
        QCOMPARE(second->durationMs, 12);
        QCOMPARE(second->compare, Entry::Compare::Differ);
        QCOMPARE(second->dots, 9);
        // 80 is the picture's own height; the facts file beside it says 300.
        QCOMPARE(index.find(1000)->height, 80);
        QVERIFY(!index.find(3));
    }

    void pages()
    {
        QTemporaryDir tmp;
        ReceiptIndex index(tmp.path());
        // Added out of order, so that the ascending pages below show add() sorting them in.
        for (int n : {5, 1, 3, 2, 4}) {
            Entry e;
            e.number = n;
            index.add(e);
        }
        QCOMPARE(numbers(index.after(0, 100)), (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(numbers(index.after(2, 2)), (QList<int>{3, 4}));
        QCOMPARE(numbers(index.after(5, 10)), QList<int>{});
        QCOMPARE(numbers(index.before(0, 2)), (QList<int>{5, 4}));
        QCOMPARE(numbers(index.before(4, 10)), (QList<int>{3, 2, 1}));
        QCOMPARE(numbers(index.before(1, 10)), QList<int>{});
        QCOMPARE(numbers(index.before(0, 0)), QList<int>{});
        // The same number again replaces its entry.
        Entry again;
        again.number = 3;
        again.bytes = 42;
        index.add(again);
        QCOMPARE(index.count(), 5);
        QCOMPARE(index.find(3)->bytes, 42);
    }

    void waitingEndsWithTheReceipt()
    {
        QTemporaryDir tmp;
        ReceiptIndex index(tmp.path());
        std::atomic<bool> stop{false};
        // With no time left the loop is not entered, so this only looks and returns.
        QVERIFY(!index.waitAfter(0, 0ms, stop));
        std::thread writer([&index] {
            std::this_thread::sleep_for(50ms);
            Entry e;
            e.number = 1;
            index.add(e);
        });
        QElapsedTimer timer;
        timer.start();
        QVERIFY(index.waitAfter(0, 30s, stop));
        writer.join();
        // Well under the 30 seconds allowed, so a wait that ran to its end would fail.
        QVERIFY(timer.elapsed() < 20000);
        // Already there: no wait at all; asked for a later one, a stopping server ends the wait.
        QVERIFY(index.waitAfter(0, 30s, stop));
        stop = true;
        // The highest number is 1, so there is nothing above it, and the stop already set ends the
        // wait before it begins.
        QVERIFY(!index.waitAfter(1, 30s, stop));
    }

    void textAndUnknownFromTheLog()
    {
        const QStringList log = {
            "ESC @ (initialize)",
            "TEXT \"<script>alert(1)</script>\"",
            "LF",
            "TEXT \"a \\\"quoted\\\" back\\\\slash\"",
            "unknown 1B 7F",
            "TEXT \"\"",
            "[fault paper-end set]",
        };
        // The fault, LF and ESC lines are passed over, while an empty TEXT still counts as a run.
        QCOMPARE(ReceiptIndex::textRuns(log),
                 (QStringList{"<script>alert(1)</script>", "a \"quoted\" back\\slash", ""}));
        QCOMPARE(ReceiptIndex::unknownCommands(log), QStringList{"1B 7F"});
        // Runs of one line in two code pages are one line of the paper.
        QCOMPARE(ReceiptIndex::printedLines(
                     {"TEXT \"Caf\xc3\xa9 \"", "TEXT \"\xe2\x82\xac 4\"", "LF", "LF", "TEXT \"next\""}),
                 (QStringList{"Caf\xc3\xa9 \xe2\x82\xac 4", "next"}));
    }

    void factsRoundTrip()
    {
        Entry e;
        e.number = 12;
        // Too large for 32 bits, so a cut to int would show.
        e.timeMs = 1798502400123;
        e.client = "[::1]:4000";
        e.bytes = 1 << 20;
        e.durationMs = 3;
        e.width = 640;
        e.height = 9000;
        e.compare = Entry::Compare::Match;
        const auto back = Entry::fromJson(e.toJson());
        QVERIFY(back);
        // Entry has no comparison of its own; comparing the JSON covers all its fields, "dots"
        // included because compare is not None.
        QCOMPARE(back->toJson(), e.toJson());
        QVERIFY(!Entry::fromJson("not json"));
        // A valid object, refused for its number alone.
        QVERIFY(!Entry::fromJson("{\"number\": 0}"));
    }
};

QTEST_GUILESS_MAIN(TestReceiptIndex)
#include "tst_receiptindex.moc"
