#pragma once

// Qt
#include <QFont>
#include <QString>
#include <QStringList>

class QPaintDevice;

namespace qv
{

// Maps the font names the control table uses to fonts this desktop has. "MS Gothic" falls back to a
// fixed-pitch font with Hangul, "MS Sans Serif" to the system's sans font, "굴림" to a Korean gothic.
// The families present are passed in, so the rules run without a display.
class FontChoice
{
public:
    FontChoice(QStringList availableFamilies, QString systemFixedFamily, QString systemSansFamily);
    // The families of this desktop (needs a QGuiApplication).
    [[nodiscard]] static FontChoice fromSystem();

    // The family to use for a requested one.
    [[nodiscard]] QString family(const QString& requested) const;
    // A font of that family at the given point size; fixed-pitch requests keep a monospace hint so that
    // the font engine stays fixed-pitch even for a family name it has to substitute.
    [[nodiscard]] QFont font(const QString& requested, qreal pointSize) const;

    // The classic "MS Gothic" draws every half-width character (the whole hex dump) half an em wide: 6 px
    // for 9 pt at 96 dpi. The window's layout rests on it: a dump line's 75 columns and the scroll bar fit
    // the input pane, and the dump headers stand over their columns.
    [[nodiscard]] static qreal halfWidthAdvance(qreal pointSize, qreal dpi);
    // The font for "MS Gothic" at that size with exactly that half-width advance on the device (a widget of
    // the window, or the screen's default when none is given): a family that runs wider is drawn smaller, so
    // that its glyphs keep their shape and stay inside their cells; what is left is made up by letter
    // spacing.
    [[nodiscard]] QFont halfWidthFont(qreal pointSize, const QPaintDevice* device = nullptr) const;

private:
    // The name as listed when present (compared without regard to case or a "[foundry]" suffix).
    [[nodiscard]] QString present(const QString& family) const;
    [[nodiscard]] QString firstPresent(const QStringList& families, const QString& otherwise) const;

    QStringList available_;
    QString systemFixed_;
    QString systemSans_;
};

} // namespace qv
