#pragma once

// Qt
#include <QImage>
#include <QMetaType>
#include <QStringList>

namespace qv::printer
{

// One finished receipt: the paper from its first line to the cut, and the decoded commands, one a line.
struct Receipt {
    QImage paper;
    QStringList log;
};

} // namespace qv::printer

Q_DECLARE_METATYPE(qv::printer::Receipt)
