// The real quorvane-printer under Xvfb (xcb): a job over TCP with a QR code and an image, printed while the
// fault given by --fault (paper near end, which does not stop printing) shows in the panel; the screen is
// shot into build/e2e-shots/ and the QR code read back from the shot.
// e2e
#include "e2e/xsession.h"

// Qt
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

class TestPrinterScreen : public QObject
{
    Q_OBJECT
private slots:
    void receiptWithQrCodeImageAndFaultPanel();
};

void TestPrinterScreen::receiptWithQrCodeImageAndFaultPanel()
{
    const QStringList missing = XSession::missingTools();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing: ") + missing.join(QLatin1Char(' '))));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty(), "zbarimg is missing");
    XSession x;
    QVERIFY(x.start());

    QProcess printer;
    QProcessEnvironment env = x.programEnvironment();
    // Under the sanitizer suite: libxkbcommon-x11 hands strndup a length beyond its string, which the strict
    // string checks report from inside the xcb platform's start; that check stays off for this child.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS"))
                                                   .replace(QStringLiteral("strict_string_checks=1"),
                                                            QStringLiteral("strict_string_checks=0")));
    printer.setProcessEnvironment(env);
    printer.start(QStringLiteral(QV_PRINTER_BINARY),
                  {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--fault"),
                   QStringLiteral("paper-near-end")});
    QVERIFY(printer.waitForStarted());
    while (!printer.canReadLine() && printer.waitForReadyRead(10000)) {
    }
    const QUrl url(QString::fromLocal8Bit(printer.readLine()).trimmed());
    QVERIFY2(url.port() > 0, qPrintable(url.toString()));

    // A logo ring as a raster image, a title, a QR code, and the roll paper sensor's status.
    QByteArray job("\x1b\x61\x01\x1d\x76\x30\x00\x08\x00\x40\x00", 11);
    for (int y = 0; y < 64; ++y)
        for (int xb = 0; xb < 8; ++xb) {
            int bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int dx = xb * 8 + bit - 32, dy = y - 32;
                if (dx * dx + dy * dy < 30 * 30 && dx * dx + dy * dy > 18 * 18)
                    bits |= 0x80 >> bit;
            }
            job += static_cast<char>(bits);
        }
    job += "\x0a\x1b\x21\x30XVFB RECEIPT\x0a\x1b\x21\x40";
    job +=
        QByteArray("\x1d\x28\x6b\x03\x00\x31\x43\x06\x1d\x28\x6b\x0f\x00\x31\x50\x30", 16) + "screen 00042";
    job += QByteArray("\x1d\x28\x6b\x03\x00\x31\x51\x30\x0a\x0a", 10);
    QTcpSocket client;
    client.connectToHost(url.host(), static_cast<quint16>(url.port()));
    QVERIFY(client.waitForConnected(5000));
    client.write(job + QByteArray("\x10\x04\x04", 3));
    QVERIFY(client.waitForBytesWritten(5000));
    QVERIFY(client.waitForReadyRead(5000));
    QCOMPARE(client.readAll(), QByteArray("\x1e"));

    QString window;
    QElapsedTimer clock;
    clock.start();
    while (window.isEmpty() && clock.elapsed() < 15000 && printer.state() != QProcess::NotRunning) {
        window =
            x.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), QStringLiteral("^Quorvane Printer")})
                .trimmed();
        QTest::qWait(200);
    }
    QVERIFY2(!window.isEmpty(),
             qPrintable(QStringLiteral("no window; the printer %1; its stderr: %2")
                            .arg(printer.state() == QProcess::NotRunning
                                     ? QStringLiteral("ended, exit code %1").arg(printer.exitCode())
                                     : QStringLiteral("still runs"),
                                 QString::fromLocal8Bit(printer.readAllStandardError()))));
    QTest::qWait(700);
    x.shot(QStringLiteral(QV_SHOT_DIR), QStringLiteral("printer-xcb-qr-image-paper-near-end"));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("-q"), QStringLiteral("--raw"),
                QStringLiteral(QV_SHOT_DIR "/printer-xcb-qr-image-paper-near-end.png")});
    QVERIFY(zbar.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), QStringLiteral("screen 00042"));
    client.disconnectFromHost();
    printer.terminate();
    QVERIFY(printer.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestPrinterScreen)
#include "tst_printerscreen.moc"
