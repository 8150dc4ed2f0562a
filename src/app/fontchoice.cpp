#include "fontchoice.h"

#include <QFontDatabase>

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

} // namespace qv
