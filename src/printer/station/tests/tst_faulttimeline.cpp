// printer
#include "printer/station/faulttimeline.h"

// Qt
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// std
#include <cmath>

// system
#include <sys/stat.h>

using qv::printer::FaultEvent;
using qv::printer::FaultTimeline;
using Fault = qv::printer::PrinterStatus::Fault;
using Trigger = FaultEvent::Trigger;

// Both enums serve as column types in the tables below. Qt's meta-type system has to know a type
// before addColumn and QFETCH can store it and check that both name the same one.
Q_DECLARE_METATYPE(Trigger)
Q_DECLARE_METATYPE(Fault)

class TestFaultTimeline : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the slots in the order they are declared. It calls a slot ending in _data
    // first, to fill the table, and then the slot of the same name once per row.
    void readsAnEvent_data();
    void readsAnEvent();
    void refusesWhatIsNoEvent_data();
    void refusesWhatIsNoEvent();
    void startListKeepsTheOldForm();
    void fileNamesTheLineOfAMistake();
    void fileThatIsNoSmallFileIsRefusedAtOnce_data();
    void fileThatIsNoSmallFileIsRefusedAtOnce();
    void eventsComeDueOnTheirCount();
    void lookupsCostLogarithmicallyInTheEvents();
};

// Each row holds a text and the fields it must parse to. The values after newRow are streamed in
// the order of the columns, so a new column needs a value in every row.
void TestFaultTimeline::readsAnEvent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("on");
    QTest::addColumn<qint64>("forMs"); // -1: for ever
    // With no "after" or "at" the event belongs to Trigger::Start with a count of 0, and with no
    // "set" or "clear" it sets its fault.
    QTest::newRow("a fault alone: at start")
        << "paper-end" << Trigger::Start << 0LL << Fault::PaperEnd << true << -1LL;
    QTest::newRow("after receipts") << "after 2 receipts paper-near-end" << Trigger::Receipts << 2LL
                                    << Fault::PaperNearEnd << true << -1LL;
    QTest::newRow("after one receipt")
        << "after 1 receipt offline" << Trigger::Receipts << 1LL << Fault::Offline << true << -1LL;
    // The count is in the trigger's own unit: 5000 here is bytes, while the window is in
    // milliseconds whatever unit was written, so 2s gives 2000.
    QTest::newRow("at byte, for seconds")
        << "at byte 5000 cover-open for 2s" << Trigger::Byte << 5000LL << Fault::CoverOpen << true << 2000LL;
    QTest::newRow("after seconds, for ms")
        << "after 3 s offline for 500ms" << Trigger::Time << 3000LL << Fault::Offline << true << 500LL;
    // A unit may follow its number with or without a blank, and fractions are scaled before they
    // become whole milliseconds: 1.5 × 1000 = 1500 and 0.25 × 1000 = 250.
    QTest::newRow("glued units, decimals") << "after 1.5s cutter-error for 0.25 s" << Trigger::Time << 1500LL
                                           << Fault::CutterError << true << 250LL;
    QTest::newRow("at a time, minutes") << "at 2 min set recoverable-error" << Trigger::Time << 120000LL
                                        << Fault::RecoverableError << true << -1LL;
    // "clear" only turns the on flag off. Trigger, count and fault are read as they are for a
    // fault that is set.
    QTest::newRow("clear") << "after 10 s clear paper-end" << Trigger::Time << 10000LL << Fault::PaperEnd
                           << false << -1LL;
    // 2^32 ms and a bit: beyond 32 bits, kept whole in 64.
    QTest::newRow("beyond 32-bit milliseconds")
        << "after 71582.8 min paper-end" << Trigger::Time << 4294968000LL << Fault::PaperEnd << true << -1LL;
    // 71582.8 × 60000 = 4294968000, which is 704 more than 2^32. A window cut to 32 bits would
    // shrink to 704 ms. The row above checks the same number as a trigger's count.
    QTest::newRow("a window beyond 32-bit milliseconds")
        << "paper-end for 71582.8 min" << Trigger::Start << 0LL << Fault::PaperEnd << true << 4294968000LL;
    // A count of zero is valid and stays a Receipts event. It is not turned into Trigger::Start.
    QTest::newRow("after 0 receipts") << "after 0 receipts paper-near-end" << Trigger::Receipts << 0LL
                                      << Fault::PaperNearEnd << true << -1LL;
    QTest::newRow("upper case and blanks") << "  AFTER 3   Receipts   Paper-End  " << Trigger::Receipts << 3LL
                                           << Fault::PaperEnd << true << -1LL;
}

void TestFaultTimeline::readsAnEvent()
{
    QFETCH(QString, text);
    QFETCH(Trigger, trigger);
    QFETCH(qint64, count);
    QFETCH(Fault, fault);
    QFETCH(bool, on);
    QFETCH(qint64, forMs);
    QString error;
    const auto event = FaultTimeline::parse(text, &error);
    // On a refusal the parser's own message becomes the failure text, and the test returns here
    // before the empty result is dereferenced below.
    QVERIFY2(event, qPrintable(error));
    QCOMPARE(event->trigger, trigger);
    QCOMPARE(event->count, count);
    QCOMPARE(event->fault, fault);
    QCOMPARE(event->on, on);
    // An event without a window has no value in forMs, and the table writes that as -1.
    QCOMPARE(event->forMs.value_or(-1), forMs);
    // The event keeps its text trimmed and with runs of blanks reduced to one, but in its original
    // case: the last row must give "AFTER 3 Receipts Paper-End".
    QCOMPARE(event->text, text.simplified());
}

// The error column is the whole message, compared exactly. It begins with the refused text and a
// colon, so any rewording in the parser has to be repeated here.
void TestFaultTimeline::refusesWhatIsNoEvent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown fault") << "after 2 receipts jam"
                                   << "after 2 receipts jam: no such fault: jam (faults: paper-near-end, "
                                      "paper-end, cover-open, offline, cutter-error, mechanical-error)";
    QTest::newRow("no fault") << "after 3 s"
                              << "after 3 s: no fault named (faults: paper-near-end, paper-end, "
                                 "cover-open, offline, cutter-error, mechanical-error)";
    QTest::newRow("no unit")
        << "after 3 offline"
        << "after 3 offline: expected \"after N receipts\", \"at byte N\" or a time such "
           "as \"after 3 s\"";
    QTest::newRow("unknown unit")
        << "after 3 h offline"
        << "after 3 h offline: expected \"after N receipts\", \"at byte N\" or a time "
           "such as \"after 3 s\"";
    // The sign makes the number invalid, and the message speaks of the number of bytes rather than
    // listing the forms an event can take.
    QTest::newRow("negative byte") << "at byte -5 offline"
                                   << "at byte -5 offline: \"at byte\" needs a number of bytes";
    QTest::newRow("for without time") << "offline for ever"
                                      << "offline for ever: \"for\" needs a time such as \"2s\" or \"500ms\"";
    // The tail shared by the rows of the loop below. It is the same message that a missing or
    // unknown unit gets.
    const QString noTime = QStringLiteral("expected \"after N receipts\", \"at byte N\" or a time such as "
                                          "\"after 3 s\"");
    // These amounts look like numbers but give no usable time. 1000000001 ms is refused although
    // 71582.8 min, a longer time, is read above, so a single bound on the milliseconds does not
    // explain both.
    for (const char* text : {"after nan s offline", "after inf s offline", "after -inf ms offline",
                             "after 1e10 min offline", "after 1000000001 ms offline"})
        QTest::newRow(text) << text << QStringLiteral("%1: %2").arg(QLatin1String(text), noTime);
    // A window refuses nan as a trigger's time does, but with the message of "for".
    QTest::newRow("for nan") << "offline for nan s"
                             << "offline for nan s: \"for\" needs a time such as \"2s\" or \"500ms\"";
    // Twenty nines exceed the largest signed 64-bit value, 9223372036854775807. The number must be
    // refused, not wrapped or clamped to some other byte.
    QTest::newRow("byte beyond 64 bits")
        << "at byte 99999999999999999999 offline"
        << "at byte 99999999999999999999 offline: \"at byte\" needs a number of bytes";
    // The event is complete after "paper-end". A word left over is an error and is not ignored.
    QTest::newRow("trailing words") << "paper-end now"
                                    << "paper-end now: unexpected \"now\"";
}

void TestFaultTimeline::refusesWhatIsNoEvent()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QString got;
    QVERIFY(!FaultTimeline::parse(text, &got));
    QCOMPARE(got, error);
    // add() has to refuse the same text and leave the timeline as it was, so that a bad option
    // cannot plan half an event.
    FaultTimeline timeline;
    QVERIFY(!timeline.add(text, &got));
    QVERIFY(timeline.events().empty());
}

void TestFaultTimeline::startListKeepsTheOldForm()
{
    FaultTimeline timeline;
    QString error;
    // add() also takes fault names separated by commas and makes one Start event of each, in the
    // order written.
    QVERIFY(timeline.add(QStringLiteral("paper-near-end, cover-open"), &error));
    QCOMPARE(timeline.events().size(), size_t(2));
    QCOMPARE(timeline.events()[0].fault, Fault::PaperNearEnd);
    QCOMPARE(timeline.events()[1].fault, Fault::CoverOpen);
    QVERIFY(timeline.events()[1].trigger == Trigger::Start);
    // One unknown name fails the whole call. Here the message starts with the reason, without the
    // refused text before it as parse() has it, and the list of faults that follows is left
    // unchecked.
    QVERIFY(!timeline.add(QStringLiteral("paper-end,jam"), &error));
    QVERIFY2(error.startsWith(QStringLiteral("no such fault: jam")), qPrintable(error));
}

void TestFaultTimeline::fileNamesTheLineOfAMistake()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("faults"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "# paper runs out, then is refilled\n\nafter 2 receipts paper-end\n  after 5 s clear paper-end\n"
        "at byte 10 cover-opn\n");
    // Closing flushes the buffered bytes. load() opens the path by itself and could otherwise find
    // the file short.
    file.close();
    FaultTimeline timeline;
    QString error;
    QVERIFY(!timeline.load(path, &error));
    QCOMPARE(error, path + QStringLiteral(":5: at byte 10 cover-opn: no such fault: cover-opn (faults: "
                                          "paper-near-end, paper-end, cover-open, offline, cutter-error, "
                                          "mechanical-error)"));
    // A failed load does not roll back: the two events read before the mistake stay in the
    // timeline.
    QCOMPARE(timeline.events().size(), size_t(2));
    QVERIFY(!FaultTimeline().load(dir.filePath(QStringLiteral("missing")), &error));
    QVERIFY2(error.startsWith(QStringLiteral("cannot read ")), qPrintable(error));
}

// The kind is a path or the name of something the test makes in its scratch folder. Reading
// /dev/zero never reaches an end, and opening a FIFO for reading normally blocks until a writer
// comes, so load() has to look at the type before it reads.
void TestFaultTimeline::fileThatIsNoSmallFileIsRefusedAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("endless device") << "/dev/zero"
                                    << "not a regular file: a character device";
    QTest::newRow("FIFO nobody writes") << "fifo"
                                        << "not a regular file: a FIFO";
    QTest::newRow("folder") << "folder"
                            << "not a regular file: a folder";
    // One byte past the limit of 4194304, so a file of exactly the limit is not covered by this
    // row.
    QTest::newRow("too large") << "large"
                               << "4194305 bytes, over the limit of 4194304 bytes";
}

void TestFaultTimeline::fileThatIsNoSmallFileIsRefusedAtOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir dir;
    // Right for the three kinds made below. For the device, the last branch replaces it with the
    // absolute path.
    QString path = dir.filePath(kind);
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(kind));
    } else if (kind == QLatin1String("large")) {
        // Valid lines all through: only the size is wrong with it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray lines;
        // Runs until the text is longer than the limit, so that left() below surely has
        // MaxFileBytes + 1 bytes to take. The cut may fall inside a comment line.
        while (lines.size() <= FaultTimeline::MaxFileBytes)
            lines += "# a comment line of the timeline, nothing planned on it\n";
        QVERIFY(file.write(lines.left(FaultTimeline::MaxFileBytes + 1)) == FaultTimeline::MaxFileBytes + 1);
    } else {
        path = kind;
    }
    FaultTimeline timeline;
    QString error;
    QVERIFY(!timeline.load(path, &error));
    QCOMPARE(error, QStringLiteral("cannot read %1: %2").arg(path, why));
    QVERIFY(timeline.events().empty());
}

// The events are added out of order and with mixed triggers, to show that lookups depend neither
// on the order of adding nor on the counts of other triggers.
void TestFaultTimeline::eventsComeDueOnTheirCount()
{
    FaultTimeline timeline;
    QString error;
    for (const char* text : {"at byte 300 offline", "at byte 100 cover-open", "after 2 receipts paper-end",
                             "at byte 100 clear paper-near-end", "after 1 s offline"})
        QVERIFY2(timeline.add(QString::fromLatin1(text), &error), qPrintable(error));
    // nextByte() looks strictly beyond its argument and at Byte events alone: the answer is 100,
    // not the 2 of the receipts event. That is why 100 leads to 300, and 300 to nothing.
    QCOMPARE(timeline.nextByte(0), std::optional<qint64>(100));
    QCOMPARE(timeline.nextByte(99), std::optional<qint64>(100));
    QCOMPARE(timeline.nextByte(100), std::optional<qint64>(300));
    QCOMPARE(timeline.nextByte(300), std::nullopt);
    // due() matches the count exactly and returns every event planned there: cover-open and the
    // clearing of paper-near-end at 100, none at 101.
    QCOMPARE(timeline.due(Trigger::Byte, 100).size(), size_t(2));
    QCOMPARE(timeline.due(Trigger::Byte, 101).size(), size_t(0));
    QCOMPARE(timeline.due(Trigger::Receipts, 2).size(), size_t(1));
    QCOMPARE(timeline.due(Trigger::Receipts, 3).size(), size_t(0));
    QCOMPARE(timeline.withTrigger(Trigger::Time).size(), size_t(1));
}

void TestFaultTimeline::lookupsCostLogarithmicallyInTheEvents()
{
    // As the printer walks the bytes: the next planned byte, then what is due there, for every event. N
    // events in random order (with some on the same byte); what the lookups compare is counted per event.
    const auto perEvent = [](int n) {
        FaultTimeline timeline;
        QString error;
        // Seeded with n, so each run of the test draws the same bytes and counts the same
        // comparisons.
        QRandomGenerator random(n);
        for (int i = 0; i < n; ++i) {
            // The bytes run from 1 to n. Byte 0 must not occur, because the walk starts with
            // nextByte(0), which would pass over it.
            const QString event = QStringLiteral("at byte %1 %2 offline")
                                      .arg(1 + random.bounded(n))
                                      .arg(i % 2 ? "set" : "clear");
            if (!timeline.add(event, &error))
                return -1.0;
        }
        qint64 byte = 0;
        qint64 due = 0;
        // Each answer is greater than the byte before, so the walk ends, and it visits a byte
        // shared by several events once.
        while (const auto next = timeline.nextByte(byte)) {
            byte = *next;
            due += qint64(timeline.due(Trigger::Byte, byte).size());
        }
        // A sum of n means that no event was missed or returned twice. The -1 marks a failure,
        // which the check for values above 0 catches outside the lambda.
        if (due != n)
            return -1.0;
        return double(timeline.examined()) / n;
    };
    // For 40000 events the bound below is 4 × (15.3 + 1), about 65 comparisons each. The expected
    // ratio is 16.3 / 13.3, about 1.2, so the limit of 1.5 leaves some room.
    const double small = perEvent(5000);
    const double large = perEvent(40000);
    QVERIFY2(small > 0 && large > 0, "every event came due once");
    // Four binary searches per byte looked at: within 4 (log2 n + 1) comparisons each, where a scan of
    // the events would take n.
    QVERIFY2(large <= 4 * (std::log2(40000.0) + 1), qPrintable(QString::number(large)));
    // Eight times the events: about 1.2 times the cost per event (log), not 8 (linear).
    QVERIFY2(large / small < 1.5, qPrintable(QStringLiteral("%1 / %2").arg(large).arg(small)));
}

QTEST_GUILESS_MAIN(TestFaultTimeline)
#include "tst_faulttimeline.moc"
