#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace qv
{

// The receive algorithm computed over an abstract pane instead of performed on one: for a pane whose caret
// stands at its end, it plans the edits of the following bytes as replacements of characters that stand
// before the end and one block of text appended at the end, each character with its console colour. The
// pane shows exactly what the byte-by-byte edits would show once the plan is applied (every written
// character not underlined, the insertion colour left black).
//
// It plans a byte only while the byte's edits are of that simple kind (canTake()): a line laid out at the
// end, or a hex cell that replaces two ordinary characters of the known tail and a text cell appended at
// the end. Anything else (a stale dumpColumn pointing past the end or into an earlier line, a line end
// in the way) is left to the literal algorithm.
class DumpModel
{
public:
    // Replaces text.size() characters at position with text, in the hex colour.
    struct Patch {
        qint64 position = 0;
        QString text;
    };

    // Begins a plan for a pane of length characters whose caret stands at the end. tail holds the pane's
    // characters from tailStart up to the end (CR LF as two characters); nothing before tailStart is
    // touched by a planned byte.
    void start(qint64 length, std::int16_t dumpColumn, qint64 tailStart, const QString& tail);

    // Whether the next byte's edits are simple enough to be planned.
    [[nodiscard]] bool canTake() const;
    // Plans one byte (canTake() must hold); returns the caret after it.
    qint64 take(std::uint8_t byte);

    [[nodiscard]] qint64 caret() const { return base_ + append_.size(); }
    [[nodiscard]] std::int16_t dumpColumn() const { return dumpColumn_; }
    [[nodiscard]] qint64 bytes() const { return bytes_; }

    // The plan: patches (in order, on characters before the original end), then the appended text.
    [[nodiscard]] qint64 base() const { return base_; }
    [[nodiscard]] const std::vector<Patch>& patches() const { return patches_; }
    [[nodiscard]] const QString& appended() const { return append_; }
    [[nodiscard]] const std::vector<std::uint8_t>& appendedColours() const { return colours_; }

private:
    [[nodiscard]] QChar charAt(qint64 position) const;
    void appendRun(const QString& text, std::uint8_t colour);
    void writeHex(qint64 position, const QString& digits);

    qint64 base_ = 0;
    qint64 tailStart_ = 0;
    QString tail_; // updated by the patches, so that later checks see the digits written
    std::int16_t dumpColumn_ = 0;
    qint64 bytes_ = 0;
    std::vector<Patch> patches_;
    QString append_;
    std::vector<std::uint8_t> colours_;
};

} // namespace qv
