/*
 * Holds the receipts of a run against a folder of golden ones, or turns them into the golden ones.
 * For each receipt take() notes where its files were written, and in Compare mode goes on to
 * compare the picture and the log at once. finish() belongs after the last take(): it uses the
 * numbers noted there to find golden receipts the run did not print, and in Update mode first
 * copies the run's files over. Both paths feed the same counters, from which allMatched(),
 * failedWrites() and summary() answer.
 */
#include "printer/station/goldenfolder.h"

// platform
#include "platform/wholefile.h"

// printer
#include "printer/paper/receiptcomparison.h"

// Qt
#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

namespace qv::printer
{
namespace
{

// The numbers of the golden receipts in a folder.
QList<int> goldenNumbers(const QDir& dir)
{
    // Anchored at both ends, so that receipt-003.mask.png and receipt-003.diff.png are not taken
    // for golden receipts.
    static const QRegularExpression golden(QStringLiteral("^receipt-(\\d+)\\.png$"));
    QList<int> numbers;
    // QDir::System also lists symbolic links that lead nowhere, which QDir::Files alone would pass
    // over.
    for (const QString& name : dir.entryList(QDir::Files | QDir::System, QDir::Name)) {
        const auto match = golden.match(name);
        if (match.hasMatch())
            numbers << match.captured(1).toInt();
    }
    return numbers;
}

// A picture file: the picture, or why there is none ("is not a PNG picture"); `missing` when there is no
// file.
QImage readPicture(const QString& path, bool* missing, QString* why)
{
    // A link whose target is gone counts as present: reading it then fails with a reason, instead
    // of passing for a file that was not there.
    const QFileInfo info(path);
    *missing = !info.exists() && !info.isSymLink();
    if (*missing)
        return QImage();
    QImageReader reader(path, "png");
    // Holds the reader to PNG, so a picture of another format under a .png name is refused and not
    // decoded by its content.
    reader.setDecideFormatFromContent(false);
    const QImage image = reader.read();
    if (image.isNull())
        *why = QStringLiteral("%1 is not a PNG picture (%2)").arg(path, reader.errorString());
    return image;
}

// Blank lines are dropped, so the newline that ends a log adds no empty last line: "a\nb\n" gives
// two lines.
QStringList linesOf(const QByteArray& text)
{
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// "a | b | c", at most three, and how many more.
QString someOf(const QStringList& lines)
{
    // With five lines the first three are quoted and " and 2 more" follows; with three or fewer
    // nothing is added.
    QStringList quoted;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, lines.size()); ++i)
        quoted << QLatin1Char('"') + lines[i] + QLatin1Char('"');
    QString text = quoted.join(QStringLiteral(", "));
    if (lines.size() > 3)
        text += QStringLiteral(" and %1 more").arg(lines.size() - 3);
    return text;
}

} // namespace

// Nothing on disk is touched yet and the folder need not exist: Update makes it when the golden
// receipts are written.
GoldenFolder::GoldenFolder(const QString& folder, Mode mode, std::vector<MaskedRows> masked)
    : dir_(folder), mode_(mode), masked_(std::move(masked))
{
}

std::optional<std::vector<GoldenFolder::MaskedRows>> GoldenFolder::parseMaskedRows(const QString& text,
                                                                                   QString* error)
{
    // At most six digits a number, so the toInt() calls below cannot overflow.
    static const QRegularExpression form(QStringLiteral("^(?:(\\d{1,6}):)?(\\d{1,6})-(\\d{1,6})$"));
    std::vector<MaskedRows> rows;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const auto match = form.match(part.trimmed());
        MaskedRows masked;
        if (match.hasMatch()) {
            masked.receipt = match.captured(1).toInt();
            masked.from = match.captured(2).toInt();
            masked.to = match.captured(3).toInt();
        }
        // Without "N:" the first capture is empty and converts to 0, which stands for every
        // receipt. A written "0:" is refused, so hasCaptured() has to tell the two apart. FROM may
        // equal TO, which masks one row. An empty text still splits into one empty part and ends
        // here too.
        if (!match.hasMatch() || masked.from > masked.to || (match.hasCaptured(1) && masked.receipt < 1)) {
            *error = QStringLiteral("--mask-rows takes [RECEIPT:]FROM-TO, rows counted from 0 at the top, "
                                    "not %1")
                         .arg(part.trimmed());
            return std::nullopt;
        }
        rows.push_back(masked);
    }
    return rows;
}

QString GoldenFolder::stem(int number)
{
    // Padded with zeros to three digits, not cut to them: 7 gives receipt-007 and 1000 gives
    // receipt-1000.
    return QStringLiteral("receipt-%1").arg(number, 3, 10, QLatin1Char('0'));
}

QString GoldenFolder::command(const QString& logLine, bool withoutText)
{
    // "[fault offline set at 3.001 s by ...]", "[printer full at 12.250 s: ...]", a client's address and
    // port: what a rerun of the same job changes.
    static const QRegularExpression time(QStringLiteral(" at \\d+\\.\\d+ s\\b"));
    // An IPv4 address or an IPv6 one in brackets, and in both cases with a port; an address
    // without a port stays in the line and is compared.
    static const QRegularExpression address(
        QStringLiteral("(?:tcp://)?(?:\\d{1,3}(?:\\.\\d{1,3}){3}|\\[[0-9A-Fa-f:.]+\\]):\\d+"));
    // An escaped quote does not end the text: "a \" b" is matched as one piece.
    static const QRegularExpression quoted(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\""));
    QString line = logLine;
    line.remove(time);
    line.replace(address, QStringLiteral("ADDRESS"));
    if (withoutText)
        line.replace(quoted, QStringLiteral("\"…\""));
    return line;
}

QString GoldenFolder::commandDifference(const QStringList& golden, const QStringList& printed,
                                        bool withoutText)
{
    // Both logs go through the same reduction first, so the texts quoted in the result are the
    // reduced lines too.
    QStringList g;
    QStringList p;
    for (const QString& line : golden)
        g << command(line, withoutText);
    for (const QString& line : printed)
        p << command(line, withoutText);
    qsizetype head = 0;
    while (head < g.size() && head < p.size() && g[head] == p[head])
        ++head;
    if (head == g.size() && head == p.size())
        return QString();
    qsizetype tail = 0;
    while (tail < g.size() - head && tail < p.size() - head &&
           g[g.size() - 1 - tail] == p[p.size() - 1 - tail])
        ++tail;
    const QStringList lost = g.mid(head, g.size() - head - tail);
    const QStringList added = p.mid(head, p.size() - head - tail);
    QString where = QStringLiteral("at line %1: ").arg(head + 1);
    if (lost.isEmpty())
        return where + QStringLiteral("this run adds %1").arg(someOf(added));
    if (added.isEmpty())
        return where + QStringLiteral("this run lacks %1").arg(someOf(lost));
    return where + QStringLiteral("the golden has %1, this run %2").arg(someOf(lost), someOf(added));
}

QImage GoldenFolder::mask(int number, QSize size, QString* error) const
{
    // A missing mask picture is no mistake: it gives a null image and leaves `error` empty. As
    // `error` is also what tells a failure here, the caller must pass it in empty.
    bool missing = false;
    const QImage picture =
        readPicture(dir_.filePath(stem(number) + QStringLiteral(".mask.png")), &missing, error);
    if (!error->isEmpty())
        return QImage();
    const bool rows = std::any_of(masked_.begin(), masked_.end(), [number](const MaskedRows& masked) {
        return masked.receipt == 0 || masked.receipt == number;
    });
    // With no rows asked for, the mask picture is returned as it is, in its own size and format,
    // or null when there is none, which means no mask.
    if (!rows)
        return picture;
    // White (255) is compared and black (0) is left out. Starting from white keeps what a smaller
    // mask picture does not cover in the comparison.
    QImage out(size, QImage::Format_Grayscale8);
    out.fill(255);
    if (!picture.isNull()) {
        const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < std::min(grey.height(), size.height()); ++y)
            std::copy_n(grey.constScanLine(y), std::min(grey.width(), size.width()), out.scanLine(y));
    }
    // Rows are blacked out after the mask picture is copied, so they hold whatever it shows there.
    // `to` is included and cut at the bottom: rows 0-40 of a picture 30 high fill 0 to 29, and a
    // range that starts below the picture fills nothing.
    for (const MaskedRows& masked : masked_)
        if (masked.receipt == 0 || masked.receipt == number)
            for (int y = masked.from; y <= std::min(masked.to, size.height() - 1); ++y)
                std::fill_n(out.scanLine(y), size.width(), uchar(0));
    return out;
}

QStringList GoldenFolder::take(int number, const Receipt& receipt, const QDir& out)
{
    // The golden receipts are made at the end from the run's own files, once they are all written: a run
    // that failed to write leaves the golden folder as it was.
    taken_.insert(number, out.filePath(stem(number)));
    // Nothing to tell yet in Update mode: failures to write come out of finish().
    if (mode_ == Mode::Update)
        return {};
    return compare(number, receipt, out);
}

QStringList GoldenFolder::compare(int number, const Receipt& receipt, const QDir& out)
{
    ++compared_;
    const QString name = stem(number) + QStringLiteral(".png");
    const QString golden = dir_.filePath(name);
    const QString diff = out.filePath(stem(number) + QStringLiteral(".diff.png"));
    QStringList lines;
    bool missing = false;
    QString why;
    // `expected` is null both for a missing file and for one that cannot be read; just the second
    // sets `why` and gets a line of its own.
    const QImage expected = readPicture(golden, &missing, &why);
    if (!why.isEmpty())
        lines << QStringLiteral("%1: %2").arg(name, why);
    QString maskError;
    // An unreadable mask picture drops the rows asked for as well: the comparison goes on
    // unmasked, and the line below makes the receipt count as differing in any case.
    const QImage masks = expected.isNull() ? QImage() : mask(number, expected.size(), &maskError);
    if (!maskError.isEmpty())
        lines << QStringLiteral("%1: the mask %2").arg(name, maskError);
    const ReceiptComparison comparison(receipt.paper, expected, masks);

    // The commands, when the golden receipt has them (a golden folder from before they were kept has not).
    QString commands;
    QFile goldenLog(dir_.filePath(stem(number) + QStringLiteral(".log")));
    if (!expected.isNull() && goldenLog.open(QIODevice::ReadOnly)) {
        // Any mask, even of one row, takes the quoted texts out of the whole log's comparison,
        // since a log line does not say which rows it printed.
        const QString difference =
            commandDifference(linesOf(goldenLog.readAll()), receipt.log, !masks.isNull());
        if (!difference.isEmpty())
            commands =
                QStringLiteral("%1: commands differ from %2 %3").arg(name, goldenLog.fileName(), difference);
    }
    QString writeError;
    if (comparison.matches()) {
        // A stale picture of differences from an earlier run would mislead.
        (void)WholeFile::remove(diff, &writeError);
    } else {
        QByteArray picture;
        QBuffer buffer(&picture);
        const bool written =
            comparison.sideBySide().save(&buffer, "PNG") && WholeFile::write(diff, picture, &writeError);
        // `missing` is tested first because a missing golden receipt has a null `expected` too.
        QString line =
            missing ? QStringLiteral("%1: no golden receipt %2 (%3 dots)")
                          .arg(name, golden)
                          .arg(comparison.differingDots())
            : expected.isNull()
                ? QStringLiteral("%1: %2 dots differ from what is no picture")
                      .arg(name)
                      .arg(comparison.differingDots())
                : QStringLiteral("%1: %2 dots differ from %3 (%4 rows changed, %5 added, %6 missing)")
                      .arg(name)
                      .arg(comparison.differingDots())
                      .arg(golden)
                      .arg(comparison.changedRows())
                      .arg(comparison.addedRows())
                      .arg(comparison.missingRows());
        failedWrites_ += !written;
        line += written ? QStringLiteral(", see %1").arg(diff)
                        : QStringLiteral(" (cannot write %1: %2)").arg(diff, writeError);
        lines << line;
    }
    // After the count of dots: who reads the first number of the lines reads that.
    if (!commands.isEmpty())
        lines << commands;
    // Counted once a receipt, however many lines it has. Differing commands or an unreadable mask
    // are enough, even when the pictures match.
    if (!lines.isEmpty())
        ++differing_;
    return lines;
}

QStringList GoldenFolder::finish(bool runWroteAll)
{
    if (mode_ == Mode::Update && !runWroteAll)
        return {
            QStringLiteral("%1: left as it was: the run could not write all its receipts").arg(dir_.path())};
    QStringList lines;
    if (mode_ == Mode::Update)
        lines << makeGolden();
    // What is left are golden receipts whose number take() did not see. In Update mode they are
    // removed, so a run that printed nothing empties the folder of its golden receipts.
    for (int number : goldenNumbers(dir_)) {
        if (taken_.contains(number))
            continue;
        const QString golden = dir_.filePath(stem(number) + QStringLiteral(".png"));
        if (mode_ == Mode::Update) {
            QString why;
            // The log goes after its picture, and stays if the picture cannot be removed.
            if (WholeFile::remove(golden, &why) &&
                WholeFile::remove(dir_.filePath(stem(number) + QStringLiteral(".log")), &why)) {
                lines << QStringLiteral("%1: removed, the run printed no such receipt").arg(golden);
            } else {
                ++failedWrites_;
                lines << QStringLiteral("%1: cannot be removed (%2)").arg(golden, why);
            }
        } else {
            ++unprinted_;
            lines << QStringLiteral("%1: not printed in this run").arg(golden);
        }
    }
    return lines;
}

QStringList GoldenFolder::makeGolden()
{
    // mkpath(".") makes the folder itself with its parents. If that fails, all receipts taken
    // count as differing, so allMatched() is false, but it is a single failed write.
    if (!taken_.isEmpty() && !dir_.mkpath(QStringLiteral("."))) {
        differing_ += int(taken_.size());
        ++failedWrites_;
        return {QStringLiteral("%1: cannot be made").arg(dir_.path())};
    }
    QStringList lines;
    for (auto it = taken_.cbegin(); it != taken_.cend(); ++it) {
        for (const char* suffix : {".png", ".log"}) {
            QFile written(it.value() + QLatin1String(suffix));
            const QString golden = dir_.filePath(stem(it.key()) + QLatin1String(suffix));
            QString why;
            if (!written.open(QIODevice::ReadOnly)) {
                why = written.errorString();
            } else {
                const QByteArray content = written.readAll();
                // readAll() returns what it got before an error, so the error is checked before
                // writing; otherwise a cut-off file could become golden.
                if (written.error() != QFileDevice::NoError)
                    why = written.errorString();
                else
                    (void)WholeFile::write(golden, content, &why);
            }
            if (!why.isEmpty()) {
                ++differing_;
                ++failedWrites_;
                lines << QStringLiteral("%1: cannot write (%2)").arg(golden, why);
                // One failure ends this receipt, so it is counted once and its log is not copied
                // after a picture that failed. The other receipts are still tried.
                break;
            }
        }
    }
    return lines;
}

QString GoldenFolder::summary() const
{
    if (mode_ == Mode::Update)
        return QStringLiteral("%1 golden receipts written into %2").arg(taken_.size()).arg(dir_.path());
    QString line = QStringLiteral("%1 receipts compared with %2: %3 differ")
                       .arg(compared_)
                       .arg(dir_.path())
                       .arg(differing_);
    // Golden receipts not printed are told apart from those that differ: "3 receipts compared with
    // DIR: 1 differ, 2 golden not printed" speaks of five golden numbers.
    if (unprinted_ > 0)
        line += QStringLiteral(", %1 golden not printed").arg(unprinted_);
    return line;
}

} // namespace qv::printer
