// platform
#include "platform/controls/combolist.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/pane/textpane.h"
#include "platform/yield.h"

// app
#include "app/frmserial.h"

// program
#include "program/program.h"
#include "program/qttranslations.h"
#include "program/sessionend.h"

// support
#include "support/scratch.h"

// Qt
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// std
#include <csignal>
#include <memory>

using qv::Program;
using qv::ScriptedDialogs;

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startShowsWindowCentredWithOutputFocused();
    void closeFromNestedHandlerEndsEventLoop_data();
    void closeFromNestedHandlerEndsEventLoop();
    void signalClosesThroughUnload_data();
    void signalClosesThroughUnload();
    void secondSignalEndsAnUnansweredQuestion();
    void signalEndsTheBoxOfAFailedStartUpOpen();
    void iconLoads();
    void qtTranslations();

private:
    std::unique_ptr<Scratch> scratch_;
    ScriptedDialogs* dialogs_ = nullptr;
};

void TestProgram::init()
{
    scratch_ = std::make_unique<Scratch>();
    QVERIFY(scratch_->isValid());
    dialogs_ = &ScriptedDialogs::installNew();
}

void TestProgram::cleanup()
{
    scratch_.reset();
}

void TestProgram::startShowsWindowCentredWithOutputFocused()
{
    Program program;
    program.start();
    qv::FrmSerial& window = program.window();
    QVERIFY(window.isVisible());
    QCOMPARE(window.state().focusPane, 1);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offset = window.frameGeometry().center() - screen.center();
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    QCOMPARE(window.size(), window.minimumSize());
    QCOMPARE(window.size(), window.maximumSize());
}

void TestProgram::closeFromNestedHandlerEndsEventLoop_data()
{
    QTest::addColumn<bool>("byAbort");
    QTest::newRow("AbortOnTransferError") << true;
    QTest::newRow("user closes the window") << false;
}

// A handler that yields (a send) while the window closes inside its yield: the handler sees unloaded(),
// returns, and the program's event loop then ends; nothing is deleted under the running handler.
void TestProgram::closeFromNestedHandlerEndsEventLoop()
{
    QFETCH(bool, byAbort);
    QVERIFY(QApplication::quitOnLastWindowClosed());
    Program program;
    program.start();
    qv::FrmSerial& window = program.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy unloads(&window, &qv::FrmSerial::Unload);

    bool handlerReturned = false;
    int passesAfterUnload = 0;
    QTimer::singleShot(0, &window, [&] {
        QTimer::singleShot(10, &window, [&] {
            if (byAbort)
                window.AbortOnTransferError(8020);
            else
                window.close();
        });
        for (int pass = 0; pass < 100000; ++pass) {
            qv::yieldToEventLoop();
            if (window.unloaded()) {
                ++passesAfterUnload;
                break;
            }
            QThread::usleep(100);
        }
        // Still a live window to look at: it lives until the program object goes.
        QVERIFY(!window.isVisible());
        (void)window.OutputTextBox->text(); // touching it must not crash
        handlerReturned = true;
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, qApp, [] { QApplication::exit(99); });
    watchdog.start(10000);

    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(handlerReturned);
    QCOMPARE(passesAfterUnload, 1);
    QCOMPARE(unloads.size(), 1);
    QCOMPARE(dialogs_->records.size(), byAbort ? 1 : 0);
}

void TestProgram::signalClosesThroughUnload_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("changed");
    QTest::newRow("SIGTERM, settings changed: offered for saving") << int(SIGTERM) << true;
    QTest::newRow("SIGHUP, nothing changed") << int(SIGHUP) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << true;
}

void TestProgram::signalClosesThroughUnload()
{
    QFETCH(int, signal);
    QFETCH(bool, changed);
    Program program;
    const qv::SessionEnd sessionEnd(program.window());
    QVERIFY(sessionEnd.installed());
    program.start();
    qv::FrmSerial& window = program.window();
    if (changed)
        window.Combo2->setCurrentIndex(9);
    dialogs_->answerButton(qv::MsgYes);
    QSignalSpy unloads(&window, &qv::FrmSerial::Unload);

    QTimer::singleShot(0, &window, [signal] { ::raise(signal); });
    QTimer watchdog;
    connect(&watchdog, &QTimer::timeout, qApp, [] { QApplication::exit(99); });
    watchdog.start(10000);
    QCOMPARE(QApplication::exec(), 0);

    QCOMPARE(unloads.size(), 1);
    QVERIFY(!window.isVisible());
    QCOMPARE(dialogs_->records.size(), changed ? 1 : 0);
    QFile cfg(QStringLiteral("Serial.cfg"));
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    QCOMPARE(cfg.readAll(), changed ? QByteArray("0912000") : QByteArray("0512000"));
}

void TestProgram::secondSignalEndsAnUnansweredQuestion()
{
    Program program;
    const qv::SessionEnd sessionEnd(program.window());
    program.start();
    qv::FrmSerial& window = program.window();
    window.Combo2->setCurrentIndex(9);
    // The save question stays open (a modal loop) until a second signal arrives.
    bool questionEnded = false;
    dialogs_->onShow = [&](const ScriptedDialogs::Record&) {
        QEventLoop modal;
        QTimer::singleShot(20, &modal, [] { ::raise(SIGTERM); });
        QTimer::singleShot(5000, &modal, [&modal] { modal.exit(1); });
        questionEnded = modal.exec() == 0;
    };
    QTimer::singleShot(0, &window, [] { ::raise(SIGTERM); });
    QTimer watchdog;
    connect(&watchdog, &QTimer::timeout, qApp, [] { QApplication::exit(99); });
    watchdog.start(10000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(questionEnded);
    QCOMPARE(dialogs_->records.size(), 1);
    QVERIFY(window.unloaded());
}

// Keep-open mode saved for a COM1 whose device is missing: the start-up open fails and says so in a box,
// before the program's event loop runs, where closing the last window ends nothing. The signal still ends
// the box, and the start-up returns with the window unloaded (the program then ends without its loop).
// Last of the signal cases: the event loops of this thread stay ended until the next QApplication::exec().
void TestProgram::signalEndsTheBoxOfAFailedStartUpOpen()
{
    {
        QFile cfg(QStringLiteral("Serial.cfg"));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write("0912001");
    }
    qputenv("QUORVANE_COM1", QFile::encodeName(scratch_->filePath(QStringLiteral("none/com1"))));
    Program program;
    const qv::SessionEnd sessionEnd(program.window());
    int boxEnd = -2;
    dialogs_->onShow = [&](const ScriptedDialogs::Record&) {
        QEventLoop modal;
        QTimer::singleShot(20, &modal, [] { ::raise(SIGTERM); });
        QTimer::singleShot(5000, &modal, [&modal] { modal.exit(1); });
        boxEnd = modal.exec();
    };
    program.start();
    qunsetenv("QUORVANE_COM1");
    QCOMPARE(dialogs_->records.size(), 1);
    QCOMPARE(dialogs_->records.constFirst().text,
             QStringLiteral("COM1 포트를 열 수 없습니다. 포트를 바꾸고 다시 시도하시오."));
    QCOMPARE(boxEnd, 0);
    QVERIFY(program.window().unloaded());
    QVERIFY(!program.window().isVisible());
    QFile cfg(QStringLiteral("Serial.cfg"));
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    QCOMPARE(cfg.readAll(), QByteArray("0912001"));
}

void TestProgram::iconLoads()
{
    const QIcon icon(QStringLiteral(":/quorvane.svg"));
    QVERIFY2(!icon.pixmap(48, 48).isNull(), "the SVG image plugin (libqt6svg6) is missing");
    const QImage image = icon.pixmap(48, 48).toImage();
    QCOMPARE(image.size(), QSize(48, 48));
}

void TestProgram::qtTranslations()
{
    QVERIFY(!qv::loadQtTranslations(QLocale::c()));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));

    // The program's own call installs Korean whatever the locale: the standard buttons of every box speak
    // Korean beside the Korean texts, also under the C locale this test runs in.
    QVERIFY(qv::loadWindowTranslations());
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::No);
    box.addButton(QMessageBox::Ok);
    QVERIFY(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("예")));
    QVERIFY(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("아니요")));
    QVERIFY(box.button(QMessageBox::Ok)->text().startsWith(QStringLiteral("확인")));
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
