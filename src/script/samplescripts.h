#pragma once

// Qt
#include <QString>

// std
#include <vector>

namespace qv
{

// The scripts a data folder starts with when the program has just made it, so that a new user has
// something to double-click: a status query, a cut, a Korean line and the printer's test page.
// They are plain text in the ANSI code page with CR LF line ends, as "Save" writes a plain pane.
class SampleScripts
{
public:
    struct Script {
        QString name; // file name in the data folder
        QString text; // the send script
    };

    [[nodiscard]] static std::vector<Script> all();

    // Writes every script into `folder`, each as a new file: one that exists already is kept as it is.
    // err::Ok, or the code of the first file that could not be written (the others are still written).
    [[nodiscard]] static int write(const QString& folder);
};

} // namespace qv
