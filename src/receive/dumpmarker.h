#pragma once

namespace qv
{

struct FormState;
class TextPane;

// The caret marker of the hex dump: returns the previous mark to the dump's normal look, then marks the
// byte under the caret in light red (line number, hex cell, text cell) with its line underlined, by the
// column of the caret. It works on pane positions alone, through the 77-position line of the dump; the
// saved caret and the three mark fields hold any position of the pane.
class DumpMarker
{
public:
    static void MarkDumpCaret(TextPane& pane, FormState& state);
};

} // namespace qv
