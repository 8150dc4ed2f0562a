/*
 * Checks what the hub promises its readers: order, replay after a reconnect, the byte and stream
 * limits, and waking on publish and close. Where events are published first, a zero timeout is
 * enough to collect them; two cases start a second thread to act on a reader that is already
 * waiting. The hub is declared before its streams in each case, since a stream's destructor calls
 * back into the hub.
 */
#include "printer/web/eventhub.h"

// Qt
#include <QTest>

// std
#include <thread>

using qv::printer::EventHub;
using namespace std::chrono_literals;

class TestEventHub : public QObject
{
    Q_OBJECT

private:
    static std::vector<quint64> ids(const std::vector<EventHub::Event>& events)
    {
        std::vector<quint64> out;
        for (const auto& e : events)
            out.push_back(e.id);
        return out;
    }

private slots:
    void everyStreamGetsEveryEventInOrder()
    {
        EventHub hub;
        auto a = hub.open();
        auto b = hub.open();
        QVERIFY(a && b);
        QCOMPARE(hub.publish("receipt", R"({"n":1})"), 1U);
        QCOMPARE(hub.publish("state", R"({"n":2})"), 2U);
        for (auto* stream : {a.get(), b.get()}) {
            std::vector<EventHub::Event> got;
            QVERIFY(stream->wait(0ms, &got));
            QCOMPARE(ids(got), (std::vector<quint64>{1, 2}));
            QCOMPARE(got[0].type, QByteArray("receipt"));
            QCOMPARE(got[1].data, QByteArray(R"({"n":2})"));
        }
        // A new stream without an id starts from now on, and says where that is.
        auto c = hub.open();
        QCOMPARE(c->startId(), 2U);
        std::vector<EventHub::Event> none;
        QVERIFY(c->wait(0ms, &none));
        QVERIFY(none.empty());
    }

    void aWaitingReaderWakesOnPublish()
    {
        EventHub hub;
        auto stream = hub.open();
        // The pause lets the reader reach wait() first; were it slower, the queued event would
        // still end the wait.
        std::thread publisher([&hub] {
            std::this_thread::sleep_for(50ms);
            hub.publish("receipt", "{}");
        });
        std::vector<EventHub::Event> got;
        QVERIFY(stream->wait(10s, &got));
        publisher.join();
        // wait() returns true on a timeout too, so this count is what shows that the event
        // arrived.
        QCOMPARE(got.size(), size_t(1));
    }

    // A reader that reconnects with the last id it saw gets what it missed; one whose id is gone (too old,
    // or from before a restart) is told to start over.
    void reconnectReplaysOrResets_data()
    {
        QTest::addColumn<int>("published");
        QTest::addColumn<quint64>("lastSeen");
        QTest::addColumn<QList<quint64>>("replayed");
        QTest::addColumn<bool>("reset");
        QTest::newRow("missed two") << 5 << quint64(3) << QList<quint64>{4, 5} << false;
        QTest::newRow("missed none") << 5 << quint64(5) << QList<quint64>{} << false;
        QTest::newRow("from the start") << 5 << quint64(0) << QList<quint64>{1, 2, 3, 4, 5} << false;
        // Id 9 is above the last one given, 5, so it cannot have come from this hub.
        QTest::newRow("id from before a restart") << 5 << quint64(9) << QList<quint64>{} << true;
        // 4106 events are published and the last 4096 kept, ids 11 to 4106. A reader at 10 needs
        // 11 next and loses nothing; one at 9 would miss 10 and is reset.
        const int many = int(EventHub::ReplayEvents) + 10;
        QTest::newRow("oldest kept is the next") << many << quint64(10) << QList<quint64>{} << false;
        QTest::newRow("older than kept") << many << quint64(9) << QList<quint64>{} << true;
    }
    void reconnectReplaysOrResets()
    {
        QFETCH(int, published);
        QFETCH(quint64, lastSeen);
        QFETCH(QList<quint64>, replayed);
        QFETCH(bool, reset);
        EventHub hub;
        for (int i = 0; i < published; ++i)
            hub.publish("receipt", QByteArray::number(i));
        auto stream = hub.open(lastSeen);
        std::vector<EventHub::Event> got;
        QVERIFY(stream->wait(0ms, &got));
        if (reset) {
            QCOMPARE(got.size(), size_t(1));
            QCOMPARE(got[0].type, QByteArray("reset"));
            return;
        }
        // An empty list is meant literally only when the reader had seen the last event; otherwise
        // it stands for a replay too long to write out, which is checked by its count and ends.
        if (!replayed.isEmpty() || lastSeen == quint64(published)) {
            const std::vector<quint64> gotIds = ids(got);
            QCOMPARE(QList<quint64>(gotIds.begin(), gotIds.end()), replayed);
        } else {
            // All those kept, without a gap, up to the last.
            QCOMPARE(got.size(), EventHub::ReplayEvents);
            QCOMPARE(got.front().id, lastSeen + 1);
            QCOMPARE(got.back().id, quint64(published));
        }
    }

    // A reader that stops reading is dropped once its queue is full: publishing never waits for it, and
    // the others go on getting everything.
    void aReaderThatFallsBehindIsDropped()
    {
        EventHub hub;
        auto stuck = hub.open();
        auto reading = hub.open();
        const QByteArray data(4096, 'x');
        std::vector<EventHub::Event> got;
        // 1048576 / 4096 is 256, plus 10 makes 266 events. With the 7 bytes of the type each
        // counts 4103, so 255 fit and the 256th drops the reader that never waits.
        const int events = int(EventHub::MaxQueuedBytes / data.size()) + 10;
        for (int i = 0; i < events; ++i) {
            hub.publish("receipt", data);
            // Emptied after each event, this queue never holds more than one.
            QVERIFY(reading->wait(0ms, &got));
        }
        QCOMPARE(got.size(), size_t(events));
        std::vector<EventHub::Event> late;
        QVERIFY(!stuck->wait(0ms, &late));
        // Dropping cleared the queue, so nothing of it is handed over.
        QVERIFY(late.empty());
        // Still counted until its reader lets go of it; then its place is free.
        QCOMPARE(hub.streams(), 2);
        stuck.reset();
        QCOMPARE(hub.streams(), 1);
    }

    void streamsAreBounded()
    {
        EventHub hub;
        std::vector<std::unique_ptr<EventHub::Stream>> open;
        for (int i = 0; i < EventHub::MaxStreams; ++i) {
            open.push_back(hub.open());
            QVERIFY(open.back());
        }
        QVERIFY(!hub.open());
        // Destroying the stream is what gives its place back.
        open.pop_back();
        QVERIFY(hub.open());
    }

    void closingWakesEveryReader()
    {
        EventHub hub;
        auto stream = hub.open();
        std::thread closer([&hub] {
            std::this_thread::sleep_for(50ms);
            hub.close();
        });
        std::vector<EventHub::Event> got;
        // Only a drop makes wait() return false, so a timeout that ran out would fail here.
        QVERIFY(!stream->wait(30s, &got));
        closer.join();
        QVERIFY(!hub.open());
    }
};

QTEST_GUILESS_MAIN(TestEventHub)
#include "tst_eventhub.moc"
