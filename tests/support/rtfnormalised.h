#pragma once

// platform
#include "platform/pane/rtf.h"

namespace qv::test
{

// Adjacent runs of one format joined, empty runs dropped: two documents that show the same are equal.
inline qv::rtf::Document normalised(const qv::rtf::Document& d)
{
    qv::rtf::Document out;
    for (const qv::rtf::Run& r : d.runs) {
        if (r.text.isEmpty())
            continue;
        if (!out.runs.isEmpty() && out.runs.last().colour == r.colour &&
            out.runs.last().underline == r.underline)
            out.runs.last().text += r.text;
        else
            out.runs.append(r);
    }
    return out;
}

} // namespace qv::test
