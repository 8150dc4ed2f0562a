#include "app/fontchoice.h"

// Qt
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>

// std
#include <cmath>

namespace qv
{
namespace
{
const QString msGothic = QStringLiteral("MS Gothic");
const QString gulim = QStringLiteral("굴림");

// fontconfig lists these CJK coding fonts as "dual width", so QFontInfo::fixedPitch() is false for them
// although every Latin glyph has one width: choose them by name, not by the pitch flag.
const QStringList fixedWithHangul = {QStringLiteral("D2Coding"), QStringLiteral("NanumGothicCoding"),
                                     QStringLiteral("Noto Sans Mono CJK KR")};
const QStringList gulimLike = {QStringLiteral("Gulim"), QStringLiteral("NanumGothic"),
                               QStringLiteral("Noto Sans CJK KR")};

QString bareFamily(const QString& listed)
{
    // QFontDatabase appends " [foundry]" when two foundries offer the same family.
    const qsizetype bracket = listed.indexOf(QLatin1String(" ["));
    return bracket < 0 ? listed : listed.left(bracket);
}
// The advance of one half-width character, measured over a whole dump line (letter spacing counts only
// between characters of a string).
qreal measuredAdvance(const QFont& font, const QPaintDevice* device)
{
    static const QString line(75, QLatin1Char('0'));
    const QFontMetricsF metrics = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
    return metrics.horizontalAdvance(line) / line.size();
}

qreal screenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}
} // namespace

FontChoice::FontChoice(QStringList availableFamilies, QString systemFixedFamily, QString systemSansFamily)
    : available_(std::move(availableFamilies)), systemFixed_(std::move(systemFixedFamily)),
      systemSans_(std::move(systemSansFamily))
{
}

FontChoice FontChoice::fromSystem()
{
    return FontChoice(QFontDatabase::families(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family(),
                      QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

QString FontChoice::present(const QString& family) const
{
    for (const QString& listed : available_) {
        if (bareFamily(listed).compare(family, Qt::CaseInsensitive) == 0)
            return listed;
    }
    return {};
}

QString FontChoice::firstPresent(const QStringList& families, const QString& otherwise) const
{
    for (const QString& family : families) {
        const QString found = present(family);
        if (!found.isEmpty())
            return found;
    }
    return otherwise;
}

QString FontChoice::family(const QString& requested) const
{
    const QString found = present(requested);
    if (!found.isEmpty())
        return found;
    if (requested.compare(msGothic, Qt::CaseInsensitive) == 0)
        return firstPresent(fixedWithHangul, systemFixed_);
    if (requested == gulim || requested.compare(QStringLiteral("Gulim"), Qt::CaseInsensitive) == 0)
        return firstPresent(gulimLike, systemSans_);
    return systemSans_;
}

QFont FontChoice::font(const QString& requested, qreal pointSize) const
{
    QFont f(family(requested));
    f.setPointSizeF(pointSize);
    if (requested.compare(msGothic, Qt::CaseInsensitive) == 0)
        f.setStyleHint(QFont::TypeWriter);
    else
        f.setStyleHint(QFont::SansSerif);
    return f;
}

qreal FontChoice::halfWidthAdvance(qreal pointSize, qreal dpi)
{
    return pointSize * dpi / 72.0 / 2.0;
}

QFont FontChoice::halfWidthFont(qreal pointSize, const QPaintDevice* device) const
{
    QFont f = font(msGothic, pointSize);
    const qreal target = halfWidthAdvance(pointSize, device ? device->logicalDpiX() : screenDpi());
    const qreal natural = measuredAdvance(f, device);
    if (natural <= 0)
        return f;
    if (natural > target)
        f.setPointSizeF(pointSize * target / natural);
    // The engine counts advances in 1/64 px and rounds them one way without spacing and another with it:
    // of the spacings next to the difference, keep the one that comes closest.
    const qreal difference = target - measuredAdvance(f, device);
    QFont best = f;
    qreal bestRest = difference;
    for (const qreal step : {0.0, -1.0, 1.0}) {
        const qreal spacing = difference + step / 64.0;
        if (spacing == 0)
            continue;
        QFont spaced = f;
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        const qreal rest = target - measuredAdvance(spaced, device);
        if (std::abs(rest) < std::abs(bestRest) - 0.0001) {
            best = spaced;
            bestRest = rest;
        }
    }
    return best;
}

} // namespace qv
