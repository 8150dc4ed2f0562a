/*
 * Resolves the fixed port names to targets by laying sources over one another. A map starts with
 * the defaults; readFile, readEnvironment and setOption then overwrite entries through take, so
 * the order in which the caller runs them decides which source wins. The file is read in two ways
 * from the same bytes: scanLines finds line numbers and mistakes, QSettings supplies the values.
 * Once the map is complete, install makes it the one that current, and the portmap functions built
 * on it, answer from.
 */
#include "platform/comm/portmap.h"

// platform
#include "platform/echo.h"
#include "platform/smallfile.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextStream>

// std
#include <optional>

namespace qv
{

namespace
{

// Same order as kNames: one index stands for a port's name, its default, its entry and its scan
// results.
const std::array<const char*, PortMap::kNames.size()> kDefaults{"/dev/ttyS0", "/dev/ttyS1", "/dev/lp0"};

// Empty until install() fills it. Being local to the function, it is built on first use, whatever
// the order in which other statics are set up. No lock guards later assignments, so install()
// belongs before other threads ask for the map.
std::optional<PortMap>& installed()
{
    static std::optional<PortMap> map;
    return map;
}

// What scanLines learns about a file, by port index; readFile joins it with the values from
// QSettings.
struct FileLines {
    // Line number (from 1) of the last NAME= line of each port in [ports]; 0 when absent.
    std::array<int, PortMap::kNames.size()> portLine{};
    // The value of a port's last line when it holds bytes that are not UTF-8 (the text read would not be
    // what the file says), shown with those bytes escaped; empty otherwise.
    std::array<QString, PortMap::kNames.size()> notText{};
    QStringList problems;
};

// Bytes as they can be shown: UTF-8 text as text, every byte outside it as \xNN.
QString textOfBytes(QByteArrayView bytes)
{
    QString out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte such as 0x80 matches no case and gives 0.
        const qsizetype length = lead < 0x80           ? 1
                                 : (lead >> 5) == 0x6  ? 2
                                 : (lead >> 4) == 0xE  ? 3
                                 : (lead >> 3) == 0x1E ? 4
                                                       : 0;
        // The bounds test has to come first, since sliced() requires a range inside the data. The
        // validity test then catches wrong continuation bytes.
        if (length > 0 && i + length <= bytes.size() &&
            QUtf8StringView(bytes.sliced(i, length)).isValidUtf8()) {
            out += QString::fromUtf8(bytes.sliced(i, length));
            i += length;
        } else {
            // Moves on by one byte only, so that good text after a broken sequence still shows:
            // the bytes 61 FF 62 become a\xffb.
            out += QStringLiteral("\\x%1").arg(lead, 2, 16, QLatin1Char('0'));
            ++i;
        }
    }
    return out;
}

// Where each entry of the [ports] section stands, and what in that section is not an entry at all:
// QSettings reads the values but knows no line numbers, and silently drops what it cannot read.
FileLines scanLines(const QString& path, const QByteArray& content)
{
    FileLines result;
    bool inPorts = false;
    const QList<QByteArray> lines = content.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Bytes that are not UTF-8 become replacement characters here, which is enough to find the
        // key; the raw line is checked further down. Trimming also removes the CR of a CRLF file.
        const QString line = QString::fromUtf8(lines.at(i)).trimmed();
        const QString where = QStringLiteral("%1:%2: ").arg(path).arg(i + 1);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        // Any line that opens with a bracket ends the current section, and only the exact text
        // [ports], case included, starts the one that counts.
        if (line.startsWith(QLatin1Char('['))) {
            inPorts = line == QLatin1String("[ports]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? QString() : line.left(equals).trimmed();
        if (!inPorts) {
            // Only port names are worth a message here; other keys outside the section pass
            // silently.
            for (const char* name : PortMap::kNames) {
                if (key == QLatin1String(name))
                    result.problems << where + key +
                                           QStringLiteral(" stands outside the [ports] section; ignored");
            }
            continue;
        }
        if (equals < 0) {
            result.problems << where + QStringLiteral("not a NAME=TARGET line: ") + echo::quoted(line);
            continue;
        }
        bool known = false;
        for (std::size_t n = 0; n < PortMap::kNames.size(); ++n) {
            if (key != QLatin1String(PortMap::kNames[n]))
                continue;
            known = true;
            if (result.portLine[n] != 0)
                result.problems << where + QStringLiteral(
                                               "%1 is given again (first on line %2); the last one counts")
                                               .arg(key)
                                               .arg(result.portLine[n]);
            // Both results are overwritten at each occurrence, which makes the last line count: a
            // good later line also clears the bad bytes noted for an earlier one.
            result.portLine[n] = i + 1;
            const QByteArray& raw = lines.at(i);
            result.notText[n] = QUtf8StringView(raw).isValidUtf8()
                                    ? QString()
                                    : textOfBytes(QByteArrayView(raw).sliced(raw.indexOf('=') + 1).trimmed());
        }
        if (!known)
            result.problems << where + QStringLiteral("unknown port %1 (COM1, COM2 or LPT1); ignored")
                                           .arg(echo::quoted(key));
    }
    return result;
}

} // namespace

PortMap::PortMap()
{
    for (std::size_t i = 0; i < kNames.size(); ++i)
        entries_[i] = {PortTarget::device(QString::fromLatin1(kDefaults[i])), QStringLiteral("default")};
}

// Exact match, case included. Callers must test for -1 before they index entries_ with the result.
int PortMap::indexOf(const QString& name)
{
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (name == QLatin1String(kNames[i]))
            return int(i);
    }
    return -1;
}

PortTarget PortMap::target(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? PortTarget() : entries_[std::size_t(i)].target;
}

QString PortMap::source(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? QString() : entries_[std::size_t(i)].source;
}

// The one way in for file, environment and option values. The text is parsed before the entry is
// touched, so a malformed one leaves both target and source as they were. With valid defaults to
// start from, every entry therefore stays valid.
QString PortMap::take(int index, const QString& text, const QString& where, const QString& source)
{
    Entry& entry = entries_[std::size_t(index)];
    const PortTarget target = PortTarget::parse(text);
    if (!target.isValid()) {
        return QStringLiteral("%1%2=%3: %4; %2 keeps %5")
            .arg(where, QLatin1String(kNames[std::size_t(index)]), echo::quoted(text), target.error(),
                 entry.target.text());
    }
    entry = {target, source};
    return {};
}

QStringList PortMap::readFile(const QString& path)
{
    QString why;
    const std::optional<QByteArray> content = SmallFile::read(path, kMaxFileBytes, &why);
    if (!content) {
        // No content and no reason means there is no file to read, which is not a problem to
        // report.
        if (why.isEmpty())
            return {};
        return {QStringLiteral("%1: cannot be read (%2); its ports keep their targets").arg(path, why)};
    }
    const FileLines lines = scanLines(path, *content);
    QStringList problems = lines.problems;

    // QSettings reads the values as INI has them (quotes, escapes, lists), from a copy of what was read:
    // the file itself is opened once, and what is read is what was checked.
    QTemporaryFile copy;
    // A short write counts as a failure. The flush is needed because QSettings opens the copy by
    // name and would not see bytes still in the buffer.
    if (!copy.open() || copy.write(*content) != content->size() || !copy.flush())
        return problems << QStringLiteral("%1: cannot be read (%2); its ports keep their targets")
                               .arg(path, copy.errorString());
    QSettings settings(copy.fileName(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("ports"));
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        const QString key = QLatin1String(kNames[i]);
        // Both readers must have seen the entry. A value that QSettings finds but the scan did not
        // has no line number to report, and is left alone.
        if (lines.portLine[i] == 0 || !settings.contains(key))
            continue;
        const QString where = QStringLiteral("%1:%2: ").arg(path).arg(lines.portLine[i]);
        if (!lines.notText[i].isEmpty()) {
            problems << QStringLiteral("%1%2=%3: not UTF-8 text; %2 keeps %4")
                            .arg(where, key, echo::quoted(lines.notText[i]), entries_[i].target.text());
            continue;
        }
        // An unquoted comma makes QSettings read a list; the user meant the text as written.
        const QVariant value = settings.value(key);
        // COM1=/dev/a,b arrives as the list "/dev/a" and "b", and is joined back to "/dev/a,b".
        const QString text = value.metaType().id() == QMetaType::QStringList
                                 ? value.toStringList().join(QLatin1Char(','))
                                 : value.toString();
        const QString problem = take(int(i), text, where, path);
        if (!problem.isEmpty())
            problems << problem;
    }
    return problems;
}

QStringList PortMap::readEnvironment(const QProcessEnvironment& environment)
{
    QStringList problems;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        const QString variable = QStringLiteral("QUORVANE_") + QLatin1String(kNames[i]);
        const QString value = environment.value(variable);
        // A variable set to nothing counts as unset, so it cannot blank out a target from the
        // file.
        if (value.isEmpty())
            continue;
        const QString problem = take(int(i), value, QStringLiteral("environment: "), variable);
        if (!problem.isEmpty())
            problems << problem;
    }
    return problems;
}

QString PortMap::setOption(const QString& name, const QString& text)
{
    const int i = indexOf(name);
    if (i < 0)
        return QStringLiteral("unknown port %1").arg(echo::quoted(name));
    // For COM1 this gives "--com1", which serves both as the place named in a message and as the
    // recorded source.
    const QString option = QStringLiteral("--") + name.toLower();
    return take(i, text, option + QStringLiteral(": "), option);
}

QString PortMap::describe() const
{
    QStringList lines;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        const PortTarget& target = entries_[i].target;
        QString state;
        // A network target is not contacted; only device paths are looked up, at the moment of the
        // call.
        if (target.isTcp())
            state = QStringLiteral("network address");
        else
            state = QFileInfo::exists(target.path()) ? QStringLiteral("present") : QStringLiteral("missing");
        lines << QStringLiteral("%1: %2 (%3)").arg(QLatin1String(kNames[i]), target.text(), state);
    }
    return lines.join(QLatin1Char('\n'));
}

QString PortMap::userFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quorvane/ports.conf");
}

void PortMap::install(const PortMap& map)
{
    installed() = map;
}

PortMap PortMap::current()
{
    if (installed())
        return *installed();
    // Messages are dropped on this path: a malformed variable leaves the default in place without
    // a word.
    PortMap map;
    (void)map.readEnvironment(QProcessEnvironment::systemEnvironment());
    return map;
}

namespace portmap
{

QString deviceForName(const QString& portName)
{
    // An unknown name yields an invalid target, whose text is empty.
    return PortMap::current().target(portName).text();
}

QString deviceForComPort(int commPort)
{
    if (commPort == 1)
        return deviceForName(QStringLiteral("COM1"));
    if (commPort == 2)
        return deviceForName(QStringLiteral("COM2"));
    return {};
}

} // namespace portmap

} // namespace qv
