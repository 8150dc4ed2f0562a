// platform
#include "platform/comm/receivequeue.h"

// Qt
#include <QRandomGenerator>
#include <QTest>

using qv::ReceiveQueue;

namespace
{

// Runs a script against the queue and against one plain buffer, and compares every take and every size.
// "+N" appends a read of N bytes, "-N" takes N bytes, "*N" takes N bytes as the receive loop does, reading
// each run where it lies and dropping it, "clear" empties. The bytes count up (mod 251), so a
// byte taken out of order, twice or not at all shows.
class Checker
{
public:
    bool step(const QString& op)
    {
        if (op == QLatin1String("clear")) {
            queue_.clear();
            model_.clear();
            return queue_.size() == 0 && queue_.isEmpty();
        }
        const qsizetype n = op.mid(1).toLongLong();
        if (op.startsWith(QLatin1Char('+'))) {
            QByteArray read(n, Qt::Uninitialized);
            for (char& c : read)
                c = static_cast<char>(next_++ % 251);
            queue_.append(read);
            model_.append(read);
        } else if (op.startsWith(QLatin1Char('*'))) {
            QByteArray out;
            while (out.size() < n) {
                const QByteArrayView run = queue_.front();
                if (run.isEmpty() != queue_.isEmpty()) {
                    failure_ = QStringLiteral("%1: a run of %2 with %3 waiting")
                                   .arg(op)
                                   .arg(run.size())
                                   .arg(queue_.size());
                    return false;
                }
                if (run.isEmpty())
                    break;
                const qsizetype part = std::min(run.size(), n - out.size());
                out.append(run.first(part));
                queue_.drop(part);
            }
            const qsizetype m = std::min(n, model_.size());
            if (out != model_.left(m)) {
                failure_ = QStringLiteral("%1 read the wrong bytes").arg(op);
                return false;
            }
            model_.remove(0, m);
        } else {
            // Appended to what the caller already holds, as the serial component hands bytes on.
            QByteArray out("held");
            queue_.take(n, &out);
            const qsizetype m = std::min(n, model_.size());
            if (out != QByteArray("held") + model_.left(m)) {
                failure_ = QStringLiteral("%1 took the wrong bytes").arg(op);
                return false;
            }
            model_.remove(0, m);
        }
        if (queue_.size() != model_.size() || queue_.isEmpty() != model_.isEmpty()) {
            failure_ = QStringLiteral("after %1 the size is %2, not %3")
                           .arg(op)
                           .arg(queue_.size())
                           .arg(model_.size());
            return false;
        }
        return true;
    }
    QString failure() const { return failure_; }

private:
    ReceiveQueue queue_;
    QByteArray model_;
    std::uint64_t next_ = 0;
    QString failure_;
};

} // namespace

class TestReceiveQueue : public QObject
{
    Q_OBJECT
private slots:
    void script_data();
    void script();
    void randomScripts();
};

void TestReceiveQueue::script_data()
{
    QTest::addColumn<QStringList>("ops");
    const auto ops = [](const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    QTest::newRow("nothing waits") << ops("-1 -0 +0 -5");
    QTest::newRow("one read taken byte by byte") << ops("+3 -1 -1 -1 -1");
    QTest::newRow("take more than waits") << ops("+10 -11 +2 -100");
    // Small reads gather into blocks of 64 KiB: takes that straddle where one block ends and the next begins.
    QTest::newRow("small reads past a block") << ops("+40000 +40000 +40000 -65535 -2 -1 -54462");
    QTest::newRow("reads while the front is taken")
        << ops("+60000 -59999 +5535 -1 +1 -5535 -1 +70000 -3 +4 -70001");
    QTest::newRow("a read larger than a block") << ops("+1 +200000 +1 -2 -199999 -1");
    QTest::newRow("a read exactly a block") << ops("+65536 +1 -65536 -1 +65536 -65537");
    QTest::newRow("clear while blocks wait") << ops("+70000 -10 +5 clear -1 +3 -3");
    QTest::newRow("clear with a front half taken") << ops("+100 -50 clear +100 -100");
    QTest::newRow("runs read in place across blocks")
        << ops("+40000 +40000 +70000 *1 *65535 *1 -3 *100000 *10");
    QTest::newRow("runs and takes by turns") << ops("+5 *2 -1 *1 +65536 *65537 *1");
}

void TestReceiveQueue::script()
{
    QFETCH(QStringList, ops);
    Checker checker;
    for (const QString& op : ops)
        QVERIFY2(checker.step(op), qPrintable(checker.failure()));
}

// Reads and takes of every size a line gives (one byte, a kernel buffer, a backlog), in random order.
void TestReceiveQueue::randomScripts()
{
    for (quint32 seed = 1; seed <= 60; ++seed) {
        QRandomGenerator random(seed);
        Checker checker;
        QStringList done;
        for (int i = 0; i < 200; ++i) {
            const int kind = random.bounded(20);
            const qsizetype sizes[] = {1, 2, 4095, 4096, 65535, 65536, 65537, 300000};
            const qsizetype n = random.bounded(3) == 0 ? sizes[random.bounded(8)] : random.bounded(5000);
            const QString op = kind == 0   ? QStringLiteral("clear")
                               : kind < 10 ? QStringLiteral("+%1").arg(n)
                               : kind < 15 ? QStringLiteral("-%1").arg(n)
                                           : QStringLiteral("*%1").arg(n);
            done << op;
            QVERIFY2(checker.step(op), qPrintable(QStringLiteral("seed %1: %2 (steps: %3)")
                                                      .arg(seed)
                                                      .arg(checker.failure(), done.join(QLatin1Char(' ')))));
        }
    }
}

QTEST_GUILESS_MAIN(TestReceiveQueue)
#include "tst_receivequeue.moc"
