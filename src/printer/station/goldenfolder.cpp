#include "printer/station/goldenfolder.h"

// printer
#include "printer/paper/receiptcomparison.h"

// Qt
#include <QRegularExpression>

namespace qv::printer
{
namespace
{

// The numbers of the golden receipts in a folder.
QList<int> goldenNumbers(const QDir& dir)
{
    static const QRegularExpression golden(QStringLiteral("^receipt-(\\d+)\\.png$"));
    QList<int> numbers;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        const auto match = golden.match(name);
        if (match.hasMatch())
            numbers << match.captured(1).toInt();
    }
    return numbers;
}

} // namespace

GoldenFolder::GoldenFolder(const QString& folder, Mode mode) : dir_(folder), mode_(mode) {}

QString GoldenFolder::stem(int number)
{
    return QStringLiteral("receipt-%1").arg(number, 3, 10, QLatin1Char('0'));
}

QString GoldenFolder::take(int number, const QImage& paper, const QDir& out)
{
    taken_.insert(number);
    const QString name = stem(number) + QStringLiteral(".png");
    const QString golden = dir_.filePath(name);
    if (mode_ == Mode::Update) {
        if (!dir_.mkpath(QStringLiteral(".")) || !paper.save(golden, "PNG")) {
            ++differing_;
            return QStringLiteral("%1: cannot write %2").arg(name, golden);
        }
        return QString();
    }
    ++compared_;
    const QImage expected(golden);
    const ReceiptComparison comparison(paper, expected);
    // A stale picture of differences from an earlier run would mislead.
    const QString diff = out.filePath(stem(number) + QStringLiteral(".diff.png"));
    if (comparison.matches()) {
        QFile::remove(diff);
        return QString();
    }
    ++differing_;
    const bool written = comparison.sideBySide().save(diff, "PNG");
    QString line = expected.isNull() ? QStringLiteral("%1: no golden receipt %2 (%3 dots)")
                                           .arg(name, golden)
                                           .arg(comparison.differingDots())
                                     : QStringLiteral("%1: %2 dots differ from %3")
                                           .arg(name)
                                           .arg(comparison.differingDots())
                                           .arg(golden);
    line += written ? QStringLiteral(", see %1").arg(diff) : QStringLiteral(" (cannot write %1)").arg(diff);
    return line;
}

QStringList GoldenFolder::finish()
{
    QStringList lines;
    for (int number : goldenNumbers(dir_)) {
        if (taken_.contains(number))
            continue;
        const QString golden = dir_.filePath(stem(number) + QStringLiteral(".png"));
        if (mode_ == Mode::Update) {
            if (QFile::remove(golden))
                lines << QStringLiteral("%1: removed, the run printed no such receipt").arg(golden);
        } else {
            ++unprinted_;
            lines << QStringLiteral("%1: not printed in this run").arg(golden);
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
    if (unprinted_ > 0)
        line += QStringLiteral(", %1 golden not printed").arg(unprinted_);
    return line;
}

} // namespace qv::printer
