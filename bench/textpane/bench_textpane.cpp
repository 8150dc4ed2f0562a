// Costs of the text pane's position interface on a large dump-shaped text: mapping positions, moving the
// caret, replacing a selection, reading the whole text.
// platform
#include "platform/pane/textpane.h"

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>

// std
#include <functional>

using qv::TextPane;

namespace
{

// Prints timings for hidden and shown panes through this one stream, which report and literalDump
// flush so that results appear as they come. main first has literalDump build a dump byte by byte
// in both panes, without and then with edit blocks. It then gives run a new pane each time; run
// fills it and has report time the single operations. Those operations share the pane, so their
// order matters: the one that types at the end lengthens the text that later ones read.
QTextStream out(stdout);

void report(const char* what, int count, const std::function<void(int)>& body)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        body(i);
    // The clock is read before anything is printed, so output is not measured. 50 ms for 20000
    // calls gives 50000 / 20000 = 2.50 us; count must not be 0.
    const double us = static_cast<double>(timer.nsecsElapsed()) / 1000.0 / count;
    out << QStringLiteral("%1: %2 us per call (%3 calls)\n")
               .arg(QLatin1String(what))
               .arg(us, 0, 'f', 2)
               .arg(count);
    out.flush();
}

QString dumpText(int lines)
{
    const QString line =
        QStringLiteral("00000001  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP");
    QString text;
    // 75 characters and CR LF make 77 per line; the cast comes first so that the product is not
    // computed in int.
    text.reserve(static_cast<qsizetype>(lines) * 77);
    for (int i = 0; i < lines; ++i) {
        if (i > 0)
            text += QStringLiteral("\r\n");
        text += line;
    }
    return text;
}

void run(TextPane& pane, const char* label)
{
    out << QStringLiteral("-- %1\n").arg(QLatin1String(label));
    const int lines = 100000;
    QElapsedTimer timer;
    timer.start();
    pane.setText(dumpText(lines));
    QCoreApplication::processEvents(); // the widget's caret at the start, in view
    // The figure includes building the text and handling the events, not setText alone.
    out << QStringLiteral("setText of %1 lines: %2 ms\n").arg(lines).arg(timer.elapsed());
    const qint64 length = pane.textLength();
    // The fixed seed gives both panes the same positions, so their figures compare.
    QRandomGenerator random(1);
    QList<qint64> positions;
    for (int i = 0; i < 20000; ++i)
        positions.append(random.bounded(static_cast<int>(length)));
    // Results go into a volatile so that the compiler cannot drop the calls as unused.
    volatile qint64 sink = 0;
    report("toDocumentPosition, random", 20000,
           [&](int i) { sink = sink + pane.toDocumentPosition(positions[i]); });
    // A line end is two characters in the pane but one in the document, so 77 pane positions
    // become 76: pane position 154, the start of the third line, maps to 152.
    report("toPanePosition, random", 20000,
           [&](int i) { sink = sink + pane.toPanePosition(static_cast<int>(positions[i] * 76 / 77)); });
    report("setSelStart + selStart, random", 2000, [&](int i) {
        pane.setSelStart(positions[i]);
        sink = sink + pane.selStart();
    });
    report("setSelStart + setSelLength(2) + setSelColor, near the end", 2000, [&](int i) {
        // Starts run from length - 70 to length - 11, so both selected characters stay inside the
        // last line, which has 75.
        pane.setSelStart(length - 70 + (i % 60));
        pane.setSelLength(2);
        pane.setSelColor(i % 2 ? Qt::red : Qt::black);
    });
    report("moveToSet(\" \") + selectRun back, random line", 2000, [&](int i) {
        // Rounds down to the start of a line and goes to column 11, the second digit of its first
        // byte: position 160 gives 160 - 6 + 11 = 165.
        pane.setSelStart(positions[i] - positions[i] % 77 + 11);
        pane.moveToSet(QStringLiteral(" "), true, false);
        pane.selectRun(QStringLiteral(" "), false, true);
    });
    report("setSelText of one character at the end (lines of 70)", 2000, [&](int i) {
        // The length is asked for again on each call because the text grows.
        pane.setSelStart(pane.textLength());
        pane.setSelText(i % 70 == 0 ? QStringLiteral("\r\n") : QStringLiteral("x"));
    });
    report("setSelStart + processEvents, random", 200, [&](int i) {
        pane.setSelStart(positions[i]);
        QCoreApplication::processEvents();
    });
    report("text() of the whole pane", 20, [&](int) { sink = sink + pane.text().size(); });
    report("textLength()", 20000, [&](int) { sink = sink + pane.textLength(); });
}

// Bytes appended one at a time through the caret operations, as a literal hex dump does: a line number and
// 49 blanks per line, two digits written over two blanks and one character appended per byte, yielding to
// the event loop every 160 bytes.
void literalDump(TextPane& pane, const char* label, bool editBlocks)
{
    // The same pane is used for both modes, so each run has to start from an empty one.
    pane.setText(QString());
    // With editBlocks, each run of 160 bytes is one edit block of the document: laid out once at its end.
    QTextCursor block(pane.document());
    if (editBlocks)
        block.beginEditBlock();
    const int bytes = 32 * 1024;
    QElapsedTimer timer;
    timer.start();
    qint64 lineStart = 0;
    for (int n = 0; n < bytes; ++n) {
        const int cell = n % 16;
        if (cell == 0) {
            pane.setSelStart(pane.textLength());
            pane.setSelColor(Qt::blue);
            pane.setSelText(QStringLiteral("%1%2  ")
                                .arg(n == 0 ? QString() : QStringLiteral("\r\n"))
                                .arg(n / 16 + 1, 8, 10, QLatin1Char('0')));
            // Eight digits and two blanks were just written, so the line starts 10 before the end;
            // measuring back from there leaves out the CR LF.
            lineStart = pane.textLength() - 10;
            pane.setSelColor(Qt::black);
            pane.setSelText(QString(49, QLatin1Char(' ')));
        }
        // Cell 15 starts at column 10 + 45 = 55. Two digits replace two blanks, so the length
        // stays the same and lineStart holds for the whole line.
        pane.setSelStart(lineStart + 10 + 3 * cell);
        pane.setSelLength(2);
        pane.setSelText(QStringLiteral("%1").arg(n % 256, 2, 16, QLatin1Char('0')).toUpper());
        pane.setSelStart(pane.textLength());
        pane.setSelColor(Qt::darkGreen);
        pane.setSelText(QString(QLatin1Char(static_cast<char>('A' + n % 26))));
        pane.setSelColor(Qt::black);
        if (n % 160 == 159) {
            // The block is closed before the events run, so that they meet a finished layout, and
            // a new one is opened after them.
            if (editBlocks)
                block.endEditBlock();
            QCoreApplication::processEvents();
            if (editBlocks)
                block.beginEditBlock();
        }
    }
    // 32768 bytes are 204 runs of 160 and 128 more, so a block is still open here and must be
    // closed to keep the calls paired.
    if (editBlocks)
        block.endEditBlock();
    QCoreApplication::processEvents();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    out << QStringLiteral("literal dump, %1%2: %3 KB/s (%4 bytes, %5 lines)\n")
               .arg(QLatin1String(label),
                    editBlocks ? QStringLiteral(", edit block per 160 bytes") : QString())
               .arg(bytes / 1024.0 / seconds, 0, 'f', 1)
               .arg(bytes)
               .arg(pane.document()->blockCount());
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which reads it; a platform chosen by the
    // caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        TextPane hidden;
        TextPane shown;
        shown.resize(640, 400);
        shown.show();
        QApplication::processEvents();
        for (const bool editBlocks : {false, true}) {
            literalDump(hidden, "hidden pane", editBlocks);
            literalDump(shown, "shown pane (offscreen)", editBlocks);
        }
    }
    {
        TextPane hidden;
        run(hidden, "hidden pane");
    }
    {
        TextPane shown;
        shown.resize(640, 400);
        shown.show();
        QApplication::processEvents();
        run(shown, "shown pane (offscreen)");
    }
    return 0;
}
