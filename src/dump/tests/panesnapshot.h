#pragma once

// dump
#include "dump/tests/plainpane.h"

// Qt
#include <QTextCharFormat>

namespace qv
{
class DumpView;
class TextPane;
} // namespace qv

namespace qv::test
{

// What a text pane shows, position by position (CR and LF both with the format of their line end), with
// its selection and insertion format, in the terms of the plain reference pane.
PlainPane snapshot(const TextPane& pane);
PlainPane snapshot(const DumpView& pane);
// The console colour index of a colour (-1 none, 1000 + RGB for any other colour).
int consoleIndex(const QTextCharFormat& format);

} // namespace qv::test
