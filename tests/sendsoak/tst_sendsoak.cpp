// A long random send script (digit pairs with skipped characters between and around them, quoted texts
// with Korean and with characters the code page lacks, line breaks, digits waiting across a text) sent
// through the whole program to a pseudo-terminal read by a thread, and to a plain file behind LPT1: the
// bytes on the far end are exactly those the script was made of. The seed is printed on a mismatch;
// QV_SENDSOAK_SEED and QV_SENDSOAK_CHARS run another seed or length.

// platform
#include "platform/controls/combolist.h"

// sendsoak
#include "sendsoak/drainedline.h"
#include "sendsoak/soakscript.h"

// support
#include "support/programrig.h"

// Qt
#include <QCheckBox>

using namespace qv;

namespace
{

quint32 seed()
{
    bool ok = false;
    const quint32 value = qEnvironmentVariable("QV_SENDSOAK_SEED").toUInt(&ok);
    return ok ? value : 20240607u;
}

qsizetype length()
{
    bool ok = false;
    const qsizetype value = qEnvironmentVariable("QV_SENDSOAK_CHARS").toLongLong(&ok);
    return ok && value > 0 ? value : qsizetype(4) * 1024 * 1024;
}

// Empty when equal; otherwise where and how the two differ first.
QString firstDifference(const SoakScript& soak, const QByteArray& got, quint32 seed)
{
    const QByteArray& want = soak.expected;
    qsizetype at = 0;
    const qsizetype common = std::min(want.size(), got.size());
    while (at < common && want.at(at) == got.at(at))
        ++at;
    if (at == want.size() && at == got.size())
        return QString();
    const qsizetype from = std::max<qsizetype>(0, at - 8);
    const qsizetype near = soak.scriptPositionOf(std::min(at, want.size() - 1));
    return QStringLiteral("seed %1: %2 bytes expected, %3 received, first difference at byte %4 "
                          "(script near character %5: \"%6\")\nexpected from %7: %8\nreceived from %7: %9")
        .arg(seed)
        .arg(want.size())
        .arg(got.size())
        .arg(at)
        .arg(near)
        .arg(soak.script.mid(std::max<qsizetype>(0, near - 10), 40)
                 .replace(QLatin1String("\r\n"), QLatin1String("\\r\\n")))
        .arg(from)
        .arg(QString::fromLatin1(want.mid(from, 24).toHex(' ')))
        .arg(QString::fromLatin1(got.mid(from, 24).toHex(' ')));
}

} // namespace

class TestSendSoak : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void scriptReachesTheLine_data();
    void scriptReachesTheLine();

private:
    SoakScript soak_;
    quint32 seed_ = 0;
};

void TestSendSoak::initTestCase()
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    seed_ = seed();
    QElapsedTimer clock;
    clock.start();
    soak_ = SoakScript::generate(seed_, length());
    qInfo("seed %u: %lld characters, %lld bytes expected, made in %lld ms", seed_,
          qlonglong(soak_.script.size()), qlonglong(soak_.expected.size()), clock.elapsed());
    QVERIFY(soak_.expected.size() > soak_.script.size() / 8);
}

void TestSendSoak::scriptReachesTheLine_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("keepOpen");
    QTest::newRow("COM1, link per send") << "COM1" << false;
    QTest::newRow("COM1, keep-open mode") << "COM1" << true;
    QTest::newRow("LPT1, link per send") << "LPT1" << false;
    QTest::newRow("LPT1, keep-open mode") << "LPT1" << true;
}

void TestSendSoak::scriptReachesTheLine()
{
    QFETCH(QString, port);
    QFETCH(bool, keepOpen);

    DrainedLine line;
    QVERIFY(line.isValid());
    ProgramRig rig;
    QVERIFY(rig.isValid());
    const QString lpt1 = rig.filePath(QStringLiteral("lpt1.out"));
    qputenv("QUORVANE_COM1", QFile::encodeName(line.path()));
    qputenv("QUORVANE_LPT1", QFile::encodeName(lpt1));
    QByteArray settings = port == QLatin1String("LPT1") ? "2912000" : "0912000";
    if (keepOpen)
        settings[6] = '1';
    QVERIFY(rig.writeSettings(settings));
    rig.start();
    FrmSerial& w = rig.w();
    QVERIFY(w.isVisible());
    QCOMPARE(w.Combo1->currentText(), port);
    QCOMPARE(w.Check1->isChecked(), keepOpen);

    w.OutputTextBox->setText(soak_.script);
    // The walk reads what the pane gives back.
    const QString inPane = w.OutputTextBox->text();
    if (inPane != soak_.script) {
        qsizetype at = 0;
        while (at < std::min(inPane.size(), soak_.script.size()) && inPane.at(at) == soak_.script.at(at))
            ++at;
        QFAIL(qPrintable(
            QStringLiteral("seed %1: the pane changed the script at character %2").arg(seed_).arg(at)));
    }

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(w.cmdPrinting, Qt::LeftButton);
    const qint64 sendMs = clock.elapsed();

    // The send ran to its end.
    QVERIFY2(rig.dialogs().records.isEmpty(), qPrintable(rig.shown()));
    QVERIFY(!w.unloaded());
    QCOMPARE(w.state().sending, std::int16_t(0));
    QVERIFY(w.cmdPrinting->isEnabled());
    QCOMPARE(w.state().linkOpen, keepOpen ? 1 : 0);

    QByteArray got;
    if (port == QLatin1String("LPT1")) {
        // In keep-open mode the device file is still open; everything written is in it.
        QFile file(lpt1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        got = file.readAll();
    } else {
        // The close drained the port: the thread has, or soon will have, every byte.
        QTRY_VERIFY_WITH_TIMEOUT(line.size() >= soak_.expected.size(), 30000);
        QTest::qWait(100);
        got = line.received();
    }
    qInfo("%s: %lld characters sent in %lld ms (%lld bytes)", qPrintable(port),
          qlonglong(soak_.script.size()), sendMs, qlonglong(got.size()));
    const QString difference = firstDifference(soak_, got, seed_);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

QTEST_MAIN(TestSendSoak)
#include "tst_sendsoak.moc"
