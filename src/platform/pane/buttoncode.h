#pragma once

// Qt
#include <Qt>

namespace qv
{

// A mouse button as the window's MouseUp events pass it: 1 left, 2 right, 4 middle; 0 for the buttons
// they do not name.
[[nodiscard]] inline int buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

} // namespace qv
