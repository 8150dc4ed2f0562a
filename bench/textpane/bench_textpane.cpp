// Costs of the text pane's position interface on a large dump-shaped text: mapping positions, moving the
// caret, replacing a selection, reading the whole text.
#include "textpane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

#include <functional>

using qv::TextPane;

namespace
{

QTextStream out(stdout);

void report(const char* what, int count, const std::function<void(int)>& body)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        body(i);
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
    out << QStringLiteral("setText of %1 lines: %2 ms\n").arg(lines).arg(timer.elapsed());
    const qint64 length = pane.textLength();
    QRandomGenerator random(1);
    QList<qint64> positions;
    for (int i = 0; i < 20000; ++i)
        positions.append(random.bounded(static_cast<int>(length)));
    volatile qint64 sink = 0;
    report("toDocumentPosition, random", 20000,
           [&](int i) { sink = sink + pane.toDocumentPosition(positions[i]); });
    report("toPanePosition, random", 20000,
           [&](int i) { sink = sink + pane.toPanePosition(static_cast<int>(positions[i] * 76 / 77)); });
    report("setSelStart + selStart, random", 2000, [&](int i) {
        pane.setSelStart(positions[i]);
        sink = sink + pane.selStart();
    });
    report("setSelStart + setSelLength(2) + setSelColor, near the end", 2000, [&](int i) {
        pane.setSelStart(length - 70 + (i % 60));
        pane.setSelLength(2);
        pane.setSelColor(i % 2 ? Qt::red : Qt::black);
    });
    report("moveToSet(\" \") + selectRun back, random line", 2000, [&](int i) {
        pane.setSelStart(positions[i] - positions[i] % 77 + 11);
        pane.moveToSet(QStringLiteral(" "), true, false);
        pane.selectRun(QStringLiteral(" "), false, true);
    });
    report("setSelText of one character at the end", 2000, [&](int) {
        pane.setSelStart(pane.textLength());
        pane.setSelText(QStringLiteral("x"));
    });
    report("text() of the whole pane", 20, [&](int) { sink = sink + pane.text().size(); });
    report("textLength()", 20000, [&](int) { sink = sink + pane.textLength(); });
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
