#pragma once

// Qt
#include <QObject>
#include <QString>

class QAbstractScrollArea;
class QMimeData;

namespace qv
{

// The input rules both text panes share, whatever widget draws them. A pane creates one for itself; it
// filters the pane's events and those of its viewport.
//
// - Buttons: only the left button acts on a pane's text, caret and selection. Presses, releases, double
//   clicks and moves of any other button never reach the widget: on X11 a middle click (a wheel pressed
//   while scrolling) would paste the primary selection, in the dump as in the script. The release of such
//   a button is reported by otherButtonUp (2 right, 4 middle), so that the pane still raises MouseUp with
//   that code (the right button's clipboard reduction runs on it). The left button's MouseUp is the pane's
//   own, raised after the widget has handled the release.
// - Keys: every key that types a line separator (Shift+Enter, QKeySequence::InsertLineSeparator) types a
//   plain Enter instead, the pane contract's one line end.
// - Drops: Drops::None refuses every drag (the dump takes no drop). Drops::PlainText leaves drags to the
//   pane, which inserts what is pasted or dropped as plainText() of it, never the source's own formats.
class PaneInput : public QObject
{
    Q_OBJECT
public:
    enum class Drops { None, PlainText };

    // Parented to the pane; filters the pane and its viewport from now on.
    PaneInput(QAbstractScrollArea& pane, Drops drops);

    // What a pane inserts for a paste or a drop: the source's plain text, or the plain text of its HTML
    // when it offers no plain text; images and tables of rich content leave no object characters, and
    // every line break is one '\n' (LineBreaks::fromOutside). Empty when the source offers no text.
    [[nodiscard]] static QString plainText(const QMimeData* source);
    // True when plainText(source) has something to insert.
    [[nodiscard]] static bool hasPlainText(const QMimeData* source);

signals:
    void otherButtonUp(int code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Both kept as plain objects: the filter still sees events while the pane is being destroyed, when it
    // is no longer a scroll area and its viewport() must not be called.
    QObject* pane_;
    QObject* viewport_;
    const Drops drops_;
};

} // namespace qv
