// What a plain file of a few script lines costs a pane to save and to load, in each pane, and what one
// CP949 conversion of a syllable costs each way: the pieces of every save and load of Korean text.
// platform
#include "platform/codepage.h"
#include "platform/pane/textpane.h"

// dump
#include "dump/dumpview.h"

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

// std
#include <functional>

namespace
{

QTextStream out(stdout);

// Runs body count times and prints the mean in microseconds as name=value; false when a call failed.
bool report(const QString& name, int count, const std::function<bool(int)>& body)
{
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    for (int i = 0; i < count; ++i)
        ok = body(i) && ok;
    const double us = static_cast<double>(timer.nsecsElapsed()) / 1000.0 / count;
    out << QStringLiteral("%1=%2\n").arg(name).arg(us, 0, 'f', 2);
    out.flush();
    if (!ok)
        out << QStringLiteral("%1 failed\n").arg(name);
    return ok;
}

template <class Pane> bool savesAndLoads(const QString& name, const QString& folder, const QString& text)
{
    Pane pane;
    Pane back;
    pane.setText(text);
    const QString path = folder + QStringLiteral("/") + name + QStringLiteral(".txt");
    const int count = 2000;
    bool ok = report(name + QStringLiteral("_plain_save_us"), count,
                     [&](int) { return pane.saveFile(path, 1) == 0; });
    ok = report(name + QStringLiteral("_plain_load_us"), count,
                [&](int) { return back.loadFile(path, 1) == 0 && back.textLength() == text.size(); }) &&
         ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString text = QStringLiteral("\"시리얼 통신\" 0d 0a\r\n1b 40 \"치킨\" 0a\r\n\"체크\" 0a\r\n");
    bool ok = savesAndLoads<qv::TextPane>(QStringLiteral("textpane"), dir.path(), text);
    ok = savesAndLoads<qv::DumpView>(QStringLiteral("dumpview"), dir.path(), text) && ok;

    QString syllables;
    for (char16_t c = 0xAC00; c <= 0xD7A3; ++c)
        syllables.append(QChar(c));
    const QByteArray pairs = qv::codepage::toAnsi(syllables);
    const int count = static_cast<int>(syllables.size());
    ok = report(QStringLiteral("codepage_to_ansi_syllable_us"), count,
                [&](int i) { return qv::codepage::toAnsi(syllables.mid(i, 1)) == pairs.mid(i * 2, 2); }) &&
         ok;
    ok = report(QStringLiteral("codepage_from_ansi_syllable_us"), count,
                [&](int i) { return qv::codepage::fromAnsi(pairs.mid(i * 2, 2)) == syllables.mid(i, 1); }) &&
         ok;
    return ok ? 0 : 1;
}
