#pragma once

// Qt
#include <QString>

namespace qv::test
{

// A user's edit at the top of the pane before a dump run: front characters cut off the start (front < 0)
// or that many typed there, then the caret at the end. It moves the dump's last line off the grid of
// lines the bytes were laid out on, which the receive loop must follow.
template <class Pane> void editFront(Pane& pane, int front)
{
    pane.setSelStart(0);
    if (front < 0) {
        pane.setSelLength(-front);
        pane.setSelText(QString());
    } else {
        pane.setSelText(QString(front, QLatin1Char('z')));
    }
    pane.setSelStart(pane.textLength());
}

} // namespace qv::test
