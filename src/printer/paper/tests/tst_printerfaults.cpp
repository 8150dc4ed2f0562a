// printer
#include "printer/commands/printerstatus.h"
#include "printer/paper/receiptprinter.h"

// Qt
#include <QTest>

using qv::printer::PrinterStatus;
using qv::printer::ReceiptPrinter;
using Fault = PrinterStatus::Fault;

namespace
{

const QByteArray Requests("\x10\x04\x01\x10\x04\x02\x10\x04\x03\x10\x04\x04"
                          "\x1d\x72\x01\x1d\x72\x02",
                          18);

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

bool hasInk(const QImage& paper)
{
    for (int y = 0; y < paper.height(); ++y)
        for (int x = 0; x < paper.width(); ++x)
            if (qGray(paper.pixel(x, y)) < 128)
                return true;
    return false;
}

} // namespace

class TestPrinterFaults : public QObject
{
    Q_OBJECT
private slots:
    void statusBitsPerFault_data();
    void statusBitsPerFault();
    void faultNamesRoundTrip();
    void stoppedPrinterKeepsWhatItReceives_data();
    void stoppedPrinterKeepsWhatItReceives();
    void enquiryRecoversFromRecoverableErrors();
    void clearBuffersDropsWhatWasHeld();
    void automaticStatusBackOnEachChange();
    void starStatusPerFault_data();
    void starStatusPerFault();
    void starStatusOnChangeAndJobEnd();
    void realTimeRequestInsideParameters_data();
    void realTimeRequestInsideParameters();
    void nothingPrintedIsNoReceipt_data();
    void nothingPrintedIsNoReceipt();
    void heldCommandsStopAtTheirRoom();
    void logKeepsItsFirstLines();
    void eachReceiptLeavesAsItEnds();
    void statusUnderAStoppingFaultEndsAtAPause();
    void switchingOffKeepsTheLastChanges();
};

void TestPrinterFaults::statusBitsPerFault_data()
{
    // DLE EOT 1..4, GS r 1, GS r 2, then the automatic status block of GS a.
    QTest::addColumn<QList<int>>("faults");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<QByteArray>("automatic");
    const auto row = [](const char* name, QList<int> faults, QByteArray answers, QByteArray automatic) {
        QTest::newRow(name) << faults << answers << automatic;
    };
    row("ready", {}, bytes({0x12, 0x12, 0x12, 0x12, 0x00, 0x00}), bytes({0x10, 0x00, 0x00, 0x00}));
    row("paper near end", {int(Fault::PaperNearEnd)}, bytes({0x12, 0x12, 0x12, 0x1E, 0x03, 0x00}),
        bytes({0x10, 0x00, 0x03, 0x00}));
    row("paper end", {int(Fault::PaperEnd)}, bytes({0x1A, 0x32, 0x12, 0x72, 0x0C, 0x00}),
        bytes({0x18, 0x00, 0x0C, 0x00}));
    row("paper near end and end", {int(Fault::PaperNearEnd), int(Fault::PaperEnd)},
        bytes({0x1A, 0x32, 0x12, 0x7E, 0x0F, 0x00}), bytes({0x18, 0x00, 0x0F, 0x00}));
    row("cover open", {int(Fault::CoverOpen)}, bytes({0x1A, 0x16, 0x12, 0x12, 0x00, 0x00}),
        bytes({0x38, 0x00, 0x00, 0x00}));
    row("offline", {int(Fault::Offline)}, bytes({0x1A, 0x12, 0x12, 0x12, 0x00, 0x00}),
        bytes({0x18, 0x00, 0x00, 0x00}));
    row("cutter error", {int(Fault::CutterError)}, bytes({0x1A, 0x52, 0x1A, 0x12, 0x00, 0x00}),
        bytes({0x18, 0x08, 0x00, 0x00}));
    row("recoverable error", {int(Fault::RecoverableError)}, bytes({0x1A, 0x52, 0x16, 0x12, 0x00, 0x00}),
        bytes({0x18, 0x04, 0x00, 0x00}));
    row("cover open with paper end", {int(Fault::CoverOpen), int(Fault::PaperEnd)},
        bytes({0x1A, 0x36, 0x12, 0x72, 0x0C, 0x00}), bytes({0x38, 0x00, 0x0C, 0x00}));
}

void TestPrinterFaults::statusBitsPerFault()
{
    QFETCH(QList<int>, faults);
    QFETCH(QByteArray, answers);
    QFETCH(QByteArray, automatic);
    ReceiptPrinter printer;
    PrinterStatus status;
    for (int f : faults) {
        QVERIFY(printer.setFault(static_cast<Fault>(f), true).isEmpty());
        status.set(static_cast<Fault>(f), true);
    }
    // The real-time requests are answered at once, also while printing is stopped.
    QCOMPARE(printer.receive(Requests.left(12)), answers.left(4));
    // GS r is an ordinary command: a stopped printer answers it only once it prints again.
    const QByteArray transmitted = printer.receive(Requests.mid(12));
    QCOMPARE(transmitted, status.printing() ? answers.mid(4) : QByteArray());
    QCOMPARE(bytes({status.paperSensorStatus(), PrinterStatus::drawerStatus()}), answers.mid(4));
    // The automatic status block, as GS a sends it when it is enabled.
    QCOMPARE(status.automaticStatus(), automatic);
    if (status.printing())
        QCOMPARE(printer.receive("\x1d\x61\x0f"), automatic);
    // The first byte has bit 4 on and bits 0-1 off, the other three bit 4 off.
    QCOMPARE(automatic.at(0) & 0x13, 0x10);
    for (int i = 1; i < 4; ++i)
        QCOMPARE(automatic.at(i) & 0x10, 0);
}

void TestPrinterFaults::faultNamesRoundTrip()
{
    QCOMPARE(PrinterStatus::names(), QStringList({"paper-near-end", "paper-end", "cover-open", "offline",
                                                  "cutter-error", "mechanical-error"}));
    for (const QString& name : PrinterStatus::names())
        QCOMPARE(PrinterStatus::name(*PrinterStatus::fromName(name)), name);
    // The mechanical error's former name still names it.
    QCOMPARE(PrinterStatus::fromName(QStringLiteral("recoverable-error")), Fault::RecoverableError);
    QVERIFY(!PrinterStatus::fromName(QStringLiteral("jam")));
}

void TestPrinterFaults::stoppedPrinterKeepsWhatItReceives_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("stops");
    QTest::newRow("paper end") << int(Fault::PaperEnd) << true;
    QTest::newRow("cover open") << int(Fault::CoverOpen) << true;
    QTest::newRow("offline") << int(Fault::Offline) << true;
    QTest::newRow("cutter error") << int(Fault::CutterError) << true;
    QTest::newRow("paper near end") << int(Fault::PaperNearEnd) << false;
}

void TestPrinterFaults::stoppedPrinterKeepsWhatItReceives()
{
    QFETCH(int, fault);
    QFETCH(bool, stops);
    ReceiptPrinter printer;
    (void)printer.setFault(static_cast<Fault>(fault), true);
    QCOMPARE(printer.receive("HELD\x0a\x1d\x72\x01"), stops ? QByteArray() : QByteArray(1, '\x03'));
    // A pause does not end a receipt whose commands wait.
    QCOMPARE(printer.endReceipt(), !stops);
    if (!stops) {
        QVERIFY(hasInk(printer.takeReceipts().at(0).paper));
        return;
    }
    QVERIFY(!hasInk(printer.currentPaper()));
    QCOMPARE(printer.heldCommands(), 3);
    // After recovery everything is printed and answered in the order it came.
    QCOMPARE(printer.setFault(static_cast<Fault>(fault), false), QByteArray(1, '\0'));
    QCOMPARE(printer.heldCommands(), 0);
    QVERIFY(hasInk(printer.currentPaper()));
    const QStringList log = printer.currentLog();
    const qsizetype text = log.indexOf(QStringLiteral("TEXT \"HELD\""));
    QVERIFY2(text > 0 && log.at(text - 1).startsWith(QStringLiteral("[printing again: 3 commands held]")),
             qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY(printer.endReceipt());
}

void TestPrinterFaults::enquiryRecoversFromRecoverableErrors()
{
    ReceiptPrinter printer;
    (void)printer.setFault(Fault::CutterError, true);
    QCOMPARE(printer.receive("A\x0a\x10\x04\x03"), QByteArray(1, '\x1a'));
    QCOMPARE(printer.heldCommands(), 2);
    // DLE ENQ 1: the error is cleared and printing goes on from where it stopped.
    QCOMPARE(printer.receive("\x10\x05\x01\x10\x04\x03"), QByteArray(1, '\x12'));
    QVERIFY(printer.status().printing());
    QCOMPARE(printer.heldCommands(), 0);
    QVERIFY(hasInk(printer.currentPaper()));
    // DLE ENQ 2: cleared, and what was held is dropped.
    (void)printer.setFault(Fault::RecoverableError, true);
    (void)printer.receive("B\x0a");
    (void)printer.receive("\x10\x05\x02");
    QVERIFY(printer.status().printing());
    QVERIFY(printer.currentLog().contains(QStringLiteral("[2 held commands dropped]")));
    QVERIFY(!printer.currentLog().contains(QStringLiteral("TEXT \"B\"")));
    // Paper end is no recoverable error: DLE ENQ leaves it.
    (void)printer.setFault(Fault::PaperEnd, true);
    (void)printer.receive("\x10\x05\x01");
    QVERIFY(!printer.status().printing());
    QVERIFY(printer.currentLog().last().endsWith(QStringLiteral("[ignored: no recoverable error]")));
}

void TestPrinterFaults::clearBuffersDropsWhatWasHeld()
{
    ReceiptPrinter printer;
    (void)printer.setFault(Fault::CoverOpen, true);
    (void)printer.receive("LOST\x0a");
    QCOMPARE(printer.receive(QByteArray("\x10\x14\x08\x01\x03\x14\x01\x06\x02\x08", 10)),
             bytes({0x37, 0x25, 0x00}));
    QCOMPARE(printer.heldCommands(), 0);
    (void)printer.setFault(Fault::CoverOpen, false);
    QVERIFY(!hasInk(printer.currentPaper()));
    // Wrong check bytes: not the real-time command.
    QCOMPARE(printer.receive(QByteArray("\x10\x14\x08\x01\x03\x14\x01\x06\x02\x09", 10)), QByteArray());
}

void TestPrinterFaults::automaticStatusBackOnEachChange()
{
    ReceiptPrinter printer;
    // Enabled for on/off-line and paper: the block comes at once, then on each change of those kinds.
    QCOMPARE(printer.receive("\x1d\x61\x0a"), bytes({0x10, 0x00, 0x00, 0x00}));
    QCOMPARE(printer.setFault(Fault::PaperNearEnd, true), bytes({0x10, 0x00, 0x03, 0x00}));
    QCOMPARE(printer.setFault(Fault::PaperEnd, true), bytes({0x18, 0x00, 0x0F, 0x00}));
    QCOMPARE(printer.setFault(Fault::PaperEnd, false), bytes({0x10, 0x00, 0x03, 0x00}));
    // Errors were not enabled; the error byte alone changing sends nothing... but the printer goes
    // off-line with it, which was enabled.
    QCOMPARE(printer.setFault(Fault::CutterError, true), bytes({0x18, 0x08, 0x03, 0x00}));
    // A DLE ENQ recovery is a change too.
    QCOMPARE(printer.receive("\x10\x05\x01"), bytes({0x10, 0x00, 0x03, 0x00}));
    // GS a 0 ends it.
    QCOMPARE(printer.receive(QByteArray("\x1d\x61\x00", 3)), QByteArray());
    QCOMPARE(printer.setFault(Fault::CoverOpen, true), QByteArray());
    // A parallel port sends nothing at all.
    ReceiptPrinter parallel(false);
    QCOMPARE(parallel.receive("\x1d\x61\x0f"), QByteArray());
    QCOMPARE(parallel.setFault(Fault::PaperEnd, true), QByteArray());
}

void TestPrinterFaults::starStatusPerFault_data()
{
    // Star's automatic status as ESC ACK SOH asks for it: nine bytes, the first marking it as Star's.
    QTest::addColumn<QList<int>>("faults");
    QTest::addColumn<QByteArray>("block");
    const auto row = [](const char* name, QList<int> faults, QByteArray block) {
        QTest::newRow(name) << faults << block;
    };
    row("ready", {}, bytes({0x23, 0x86, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    row("paper near end", {int(Fault::PaperNearEnd)},
        bytes({0x23, 0x86, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}));
    row("paper end", {int(Fault::PaperEnd)}, bytes({0x23, 0x86, 0x08, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00}));
    row("cover open", {int(Fault::CoverOpen)}, bytes({0x23, 0x86, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    row("offline", {int(Fault::Offline)}, bytes({0x23, 0x86, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    row("cutter error", {int(Fault::CutterError)},
        bytes({0x23, 0x86, 0x08, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00}));
    row("recoverable error", {int(Fault::RecoverableError)},
        bytes({0x23, 0x86, 0x08, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00}));
    row("cover open with paper end", {int(Fault::CoverOpen), int(Fault::PaperEnd)},
        bytes({0x23, 0x86, 0x28, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00}));
}

void TestPrinterFaults::starStatusPerFault()
{
    QFETCH(QList<int>, faults);
    QFETCH(QByteArray, block);
    ReceiptPrinter printer;
    printer.setCommandSet(qv::printer::CommandSet::star());
    for (int f : faults)
        QVERIFY(printer.setFault(static_cast<Fault>(f), true).isEmpty());
    // Answered as it arrives, also while printing is stopped; the length in the first byte is the block's.
    QCOMPARE(printer.receive("\x1b\x06\x01"), block);
    QCOMPARE(block.at(0) & 0x91, 0x01);
    QCOMPARE(((block.at(0) >> 1) & 0x07) | ((block.at(0) >> 2) & 0x08), block.size());
    QVERIFY2(printer.currentLog().last().startsWith(
                 QStringLiteral("ESC ACK SOH (automatic status, asked) [sent 23 86")),
             qPrintable(printer.currentLog().last()));
    // The ESC/POS request means nothing to a Star printer: no answer.
    QCOMPARE(printer.receive("\x10\x04\x01"), QByteArray());
}

void TestPrinterFaults::starStatusOnChangeAndJobEnd()
{
    ReceiptPrinter printer;
    printer.setCommandSet(qv::printer::CommandSet::star());
    const QByteArray ready = bytes({0x23, 0x86, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    // Off until ESC RS a: neither a fault nor ETB sends anything, but ETB counts.
    QCOMPARE(printer.setFault(Fault::PaperNearEnd, true), QByteArray());
    QCOMPARE(printer.setFault(Fault::PaperNearEnd, false), QByteArray());
    QCOMPARE(printer.receive("\x17"), QByteArray());
    // Bit 0: at once and on each change.
    QCOMPARE(printer.receive("\x1b\x1e\x61\x01"), bytes({0x23, 0x86, 0, 0, 0, 0, 0, 0x02, 0}));
    QCOMPARE(printer.setFault(Fault::CoverOpen, true), bytes({0x23, 0x86, 0x28, 0, 0, 0, 0, 0x02, 0}));
    QCOMPARE(printer.setFault(Fault::CoverOpen, false), bytes({0x23, 0x86, 0, 0, 0, 0, 0, 0x02, 0}));
    // Bit 1 alone: on each ETB, with the counter stepped in bits 1-5 of the eighth byte.
    QCOMPARE(printer.receive("\x1b\x1e\x61\x02"), QByteArray());
    QCOMPARE(printer.setFault(Fault::PaperEnd, true), QByteArray());
    QCOMPARE(printer.setFault(Fault::PaperEnd, false), QByteArray());
    QCOMPARE(printer.receive("\x17"), bytes({0x23, 0x86, 0, 0, 0, 0, 0, 0x04, 0}));
    for (int i = 0; i < 29; ++i)
        (void)printer.receive("\x17");
    // The counter runs 0 to 31 and round again.
    QCOMPARE(printer.receive("\x17"), ready);
    // A parallel port sends nothing.
    ReceiptPrinter parallel(false);
    parallel.setCommandSet(qv::printer::CommandSet::star());
    QCOMPARE(parallel.receive("\x1b\x06\x01\x1b\x1e\x61\x03\x17"), QByteArray());
}

void TestPrinterFaults::realTimeRequestInsideParameters_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("enclosing");
    // The request's bytes also stay what they are to the command they stand in.
    QTest::newRow("raster image data")
        << QByteArray("\x1d\x76\x30\x00\x01\x00\x05\x00\xff", 9) << QByteArray("\x00", 1)
        << "GS v 0 00 01 00 05 00 (raster image 8 x 5 dots)";
    QTest::newRow("bit image data") << QByteArray("\x1b\x2a\x00\x05\x00\x01", 6) << QByteArray("\x02", 1)
                                    << "ESC * 00 05 00 (bit image, 5 columns of 8 dots)";
    QTest::newRow("qr store") << QByteArray("\x1d\x28\x6b\x08\x00\x31\x50\x30\x41", 9) << QByteArray("B", 1)
                              << "GS ( k 08 00 31 50 30 41 10 04 04 42 (QR code store 5 bytes)";
    // The request's bytes are the parameters: the command ends with the request.
    QTest::newRow("as the parameters")
        << QByteArray("\x1b\x2a", 2) << QByteArray() << "malformed ESC * 10 04 04 (no such bit image mode)";
}

void TestPrinterFaults::realTimeRequestInsideParameters()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, enclosing);
    // Byte by byte and in one piece: answered the moment its last byte arrives.
    for (bool bytewise : {false, true}) {
        ReceiptPrinter printer;
        (void)printer.setFault(Fault::PaperNearEnd, true);
        QByteArray answer;
        const QByteArray head = before + QByteArray("\x10\x04\x04", 3);
        if (bytewise) {
            for (char c : head)
                answer += printer.receive(QByteArrayView(&c, 1));
        } else {
            answer = printer.receive(head);
        }
        QCOMPARE(answer, QByteArray(1, '\x1e'));
        QCOMPARE(printer.receive(after), QByteArray());
        const QStringList log = printer.currentLog();
        QCOMPARE(log.value(1),
                 QStringLiteral("DLE EOT 04 (paper sensor) inside a command [answered 1E: paper near end]"));
        QVERIFY2(log.value(2).startsWith(enclosing), qPrintable(log.join(QLatin1Char('\n'))));
    }
}

void TestPrinterFaults::nothingPrintedIsNoReceipt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("printed");
    QTest::newRow("a status request") << QByteArray("\x10\x04\x01") << false;
    QTest::newRow("ESC @") << QByteArray("\x1b\x40") << false;
    QTest::newRow("LF CR") << QByteArray("\x0a\x0d") << false;
    QTest::newRow("feeds and a cut") << QByteArray("\x1b\x64\x05\x1b\x4a\x40\x1d\x56\x41\x10") << false;
    QTest::newRow("blanks on a line") << QByteArray("    \x0a") << false;
    QTest::newRow("one dot of an image") << QByteArray("\x1d\x76\x30\x00\x01\x00\x01\x00\x01", 9) << true;
    QTest::newRow("a character") << QByteArray(".\x0a") << true;
}

void TestPrinterFaults::nothingPrintedIsNoReceipt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, printed);
    ReceiptPrinter printer;
    (void)printer.receive(bytes);
    // A cut ends it already; else the end of the stream does.
    (void)printer.finish();
    const auto receipts = printer.takeReceipts();
    QCOMPARE(receipts.size(), size_t(1));
    // Its log stays whole either way: the host hands a paperless one to the printer's own log.
    QVERIFY(!receipts[0].log.isEmpty());
    QCOMPARE(!receipts[0].paper.isNull(), printed);
    QCOMPARE(printer.receiptCount(), printed ? 1 : 0);
}

void TestPrinterFaults::heldCommandsStopAtTheirRoom()
{
    ReceiptPrinter printer;
    (void)printer.setFault(Fault::PaperEnd, true);
    // Line feeds, each a command to hold, in pieces as a line brings them.
    const QByteArray piece(1024, '\x0a');
    qint64 taken = 0;
    while (!printer.full() && taken < 64 * 1024 * 1024) {
        (void)printer.receive(piece);
        taken += piece.size();
    }
    QVERIFY(printer.full());
    QVERIFY2(printer.heldBytes() < ReceiptPrinter::MaxHeldBytes + 1024 * 1024,
             qPrintable(QString::number(printer.heldBytes())));
    QCOMPARE(printer.heldCommands(), taken);
    // Printing again empties the room.
    (void)printer.setFault(Fault::PaperEnd, false);
    QVERIFY(!printer.full());
    QCOMPARE(printer.heldBytes(), 0);
    QCOMPARE(printer.heldCommands(), 0);
    // DLE DC4 8 drops what is held, and the room with it.
    (void)printer.setFault(Fault::CoverOpen, true);
    (void)printer.receive(piece);
    QVERIFY(printer.heldBytes() > 0);
    (void)printer.receive("\x10\x14\x08\x01\x03\x14\x01\x06\x02\x08");
    QCOMPARE(printer.heldBytes(), 0);
}

void TestPrinterFaults::logKeepsItsFirstLines()
{
    ReceiptPrinter printer;
    const int commands = ReceiptPrinter::MaxLogLines * 2;
    QByteArray modes;
    for (int i = 0; i < commands; ++i)
        modes += QByteArray("\x1b\x21\x00", 3);
    (void)printer.receive(modes);
    (void)printer.receive("X\x0a\x1d\x56\x41\x10");
    const auto receipts = printer.takeReceipts();
    QCOMPARE(receipts.size(), size_t(1));
    const QStringList& log = receipts[0].log;
    QCOMPARE(log.size(), ReceiptPrinter::MaxLogLines + 1);
    QCOMPARE(log.first(), QStringLiteral("ESC ! 00 (font A)"));
    QVERIFY2(log.last().startsWith(
                 QStringLiteral("[%1 more lines not logged").arg(commands - ReceiptPrinter::MaxLogLines + 3)),
             qPrintable(log.last()));
    // The next receipt has its own room.
    (void)printer.receive("Y\x0a\x1d\x56\x41\x10");
    QCOMPARE(printer.takeReceipts().at(0).log,
             QStringList({"TEXT \"Y\"", "LF", "GS V 41 10 (feed and full cut)"}));
}

void TestPrinterFaults::eachReceiptLeavesAsItEnds()
{
    // Ten receipts in one read: each is handed on as it ends, not all ten at the end of the read.
    ReceiptPrinter printer;
    std::vector<int> waiting;
    printer.setReceiptReady([&] {
        const auto receipts = printer.takeReceipts();
        waiting.push_back(static_cast<int>(receipts.size()));
    });
    QByteArray job;
    for (int i = 0; i < 10; ++i)
        job += "R\x0a\x1d\x56\x41\x10";
    (void)printer.receive(job);
    QCOMPARE(waiting, std::vector<int>(10, 1));
    QCOMPARE(printer.receiptCount(), 10);
}

void TestPrinterFaults::statusUnderAStoppingFaultEndsAtAPause()
{
    // Paper out, nothing held: a job of status requests alone is over at the pause, its lines with it.
    ReceiptPrinter printer;
    (void)printer.setFault(Fault::PaperEnd, true);
    QCOMPARE(printer.receive("\x10\x04\x01\x10\x04\x04"), QByteArray("\x1a\x72"));
    QVERIFY(printer.endReceipt());
    const auto receipts = printer.takeReceipts();
    QCOMPARE(receipts.size(), size_t(1));
    QVERIFY(receipts[0].paper.isNull());
    QCOMPARE(receipts[0].log,
             QStringList({"[fault paper-end set]", "DLE EOT 01 (printer status) [answered 1A: offline]",
                          "DLE EOT 04 (paper sensor) [answered 72: paper end]"}));
    // A job half printed when the paper ran out still waits for the rest.
    (void)printer.setFault(Fault::PaperEnd, false);
    (void)printer.receive("PRINTED\x0a");
    (void)printer.setFault(Fault::PaperEnd, true);
    (void)printer.receive("\x10\x04\x04");
    QVERIFY(!printer.endReceipt());
}

void TestPrinterFaults::switchingOffKeepsTheLastChanges()
{
    // Changes after the last receipt, nothing received since: they end as a log of their own.
    ReceiptPrinter printer;
    (void)printer.receive("ONE\x0a\x1d\x56\x41\x10");
    QCOMPARE(printer.takeReceipts().size(), size_t(1));
    (void)printer.setFault(Fault::CoverOpen, true, QStringLiteral("at 1.000 s by the control channel"));
    (void)printer.setFault(Fault::CoverOpen, false, QStringLiteral("at 2.000 s by the control channel"));
    QVERIFY(printer.switchOff());
    const auto receipts = printer.takeReceipts();
    QCOMPARE(receipts.size(), size_t(1));
    QVERIFY(receipts[0].paper.isNull());
    QCOMPARE(receipts[0].log, QStringList({"[fault cover-open set at 1.000 s by the control channel]",
                                           "[fault cover-open cleared at 2.000 s by the control channel]"}));
    // Nothing left: nothing more.
    QVERIFY(!printer.switchOff());
    QVERIFY(printer.takeReceipts().empty());
}

QTEST_MAIN(TestPrinterFaults)
#include "tst_printerfaults.moc"
