#pragma once

// platform
#include "platform/pane/rtf.h"

// Qt
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

// std
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace qv
{

// The content of the dump pane, held as the dump itself. Principles of operation:
//
// - The text is a row of segments. A dump run holds received bytes (in shared append-only chunks, one byte
//   a byte) and the number of its first line; its characters and their looks (line number blue, hex cells
//   and blanks black, text cells green, no underline) are computed when they are read. A text segment
//   holds ordinary characters with a look each: what was typed, pasted, loaded, or written by the contract
//   in a way that is not a plain dump line.
// - Positions count every character, and a line end is the two characters CR LF. A position between CR
//   and LF means the CR; positions past the end mean the end. Written line ends of any kind (CR LF, CR,
//   LF, U+2029) become CR LF.
// - Every edit and every look change is defined on characters, as on any text pane. An edit or a change of
//   look that falls inside a dump run first turns the lines it touches into a text segment with the same
//   characters and looks (a mark turns one line into text); a change that alters nothing leaves the run as
//   it is.
// - The receive path appends a byte to the last run in constant time (takeByte) exactly when the
//   byte-by-byte algorithm would write that byte's cells at the end of a plain dump line; otherwise it
//   writes through the contract operations. A row of such bytes goes in with one call (takeBytes), a
//   line's worth of them copied at once.
class DumpText
{
public:
    // How a character looks: colour 0xRRGGBB or -1 (the pane's text colour), underline.
    struct Look {
        int colour = -1;
        bool underline = false;
        friend bool operator==(const Look&, const Look&) = default;
    };

    DumpText();
    ~DumpText();
    DumpText(const DumpText&) = delete;
    DumpText& operator=(const DumpText&) = delete;

    // Text: the whole content, CR LF line ends. setText replaces it all; the new text takes the
    // insertion look; the caret goes to 0.
    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] qint64 textLength() const { return length_; }

    [[nodiscard]] qint64 selStart() const { return start_; }
    void setSelStart(qint64 position);
    [[nodiscard]] qint64 selLength() const { return end_ - start_; }
    void setSelLength(qint64 length);
    // Selects from anchor to position (either order), both normalised.
    void select(qint64 anchor, qint64 position);
    [[nodiscard]] QString selText() const;
    void setSelText(const QString& text);
    // Replaces the selection as setSelText does, the new text in the given look.
    void typeText(const QString& text, Look look);

    // The look of the selection's first character, or the insertion look when nothing is selected.
    [[nodiscard]] Look selLook() const;
    // Colour (0xRRGGBB, any alpha ignored) and underline of the selection, or of text inserted next.
    void setSelColor(unsigned rgb);
    void setSelUnderline(bool underline);
    [[nodiscard]] Look insertionLook() const { return insertion_; }

    void moveToSet(const QString& set, bool forward, bool negate);
    void selectRun(const QString& set, bool forward, bool negate);

    // The content in pieces, in order (CR LF line ends): split wherever the look changes when byLook, else
    // in large pieces; ascii tells that a piece holds nothing beyond ASCII. A dump is never built whole.
    void forEachPiece(const std::function<void(QStringView, Look, bool ascii)>& sink, bool byLook) const;
    // Every colour used, in order of first use.
    [[nodiscard]] std::vector<int> colours() const;
    // Replaces the content with the runs (colour -1: the pane's text colour); the caret goes to 0.
    void setRuns(const QList<rtf::Run>& runs);

    // Reading without building the text.
    [[nodiscard]] QChar at(qint64 position) const;
    [[nodiscard]] Look lookAt(qint64 position) const;
    void read(qint64 from, qint64 to, QString* chars, std::vector<Look>* looks) const;

    // Lines, counted from 0, each up to (not including) its CR LF.
    [[nodiscard]] qint64 lineCount() const;
    [[nodiscard]] qint64 lineStart(qint64 line) const;
    [[nodiscard]] qint64 lineEnd(qint64 line) const;
    [[nodiscard]] qint64 lineOf(qint64 position) const;
    // The most cells a line takes (an upper bound once lines have shrunk): a character takes one cell, a
    // wide one (Hangul, CJK, full-width forms) two, as a fixed-pitch font draws them.
    [[nodiscard]] qint64 widestCells() const;
    [[nodiscard]] static int cellsOf(QChar c);
    // Some line holds a wide character (received dump lines never do).
    [[nodiscard]] bool hasWide() const;

    // Where the caret goes one character to the left or right of a position: a line end (CR LF) and a
    // surrogate pair are one character each.
    [[nodiscard]] qint64 previousPosition(qint64 position) const;
    [[nodiscard]] qint64 nextPosition(qint64 position) const;
    // A position between the two halves of a surrogate pair moved to the pair's start; others as they are.
    [[nodiscard]] qint64 characterStart(qint64 position) const;

    // The receive path. takesByte: the byte-by-byte algorithm, run now on a byte with this dumpColumn,
    // would only lay out a plain dump line at the end or continue one, ending with the caret at the end,
    // nothing selected and black as the insertion colour. takeByte does exactly that and returns the caret.
    [[nodiscard]] bool takesByte(std::int16_t dumpColumn) const;
    qint64 takeByte(std::uint8_t byte, std::int16_t& dumpColumn);
    // The same for a row of bytes: how many takeByte would take one after the other from here (0 when
    // takesByte is false; a line end off the grid or the last line number ends the row), and all of them
    // (at most that many) in one call, with the caret after the last returned.
    [[nodiscard]] qint64 takeableBytes(std::int16_t dumpColumn) const;
    qint64 takeBytes(QByteArrayView bytes, std::int16_t& dumpColumn);

    // Bytes held for dump runs (for the memory figures of the benchmark).
    [[nodiscard]] qint64 bytesStored() const { return stored_; }

    // One piece of the content (defined with the code).
    struct Segment;

private:
    [[nodiscard]] qint64 normalised(qint64 position) const;
    [[nodiscard]] QChar runChar(const Segment& run, qint64 offset) const;
    // Writes a run's line with the CR LF before it (if any) and returns the characters written (at most 77).
    qsizetype writeRunLine(const Segment& run, qint64 line, QChar* out) const;
    [[nodiscard]] static Look runLookAt(const Segment& run, qint64 offset);
    [[nodiscard]] static bool runAltered(const Segment& run, qint64 from, qint64 to, int colour,
                                         int underline);
    [[nodiscard]] std::size_t segmentAt(qint64 position) const;
    [[nodiscard]] std::size_t splitAt(qint64 position);
    std::size_t materialiseLine(std::size_t index, qint64 line);
    void replace(qint64 from, qint64 to, const QString& text, Look look);
    void changeLook(qint64 from, qint64 to, int colour, int underline);
    void renumber(std::size_t from);
    void mergeAround(std::size_t index);
    [[nodiscard]] std::uint8_t storedByte(qint64 index) const;
    void storeByte(std::uint8_t byte);
    void storeBytes(QByteArrayView bytes);
    void clearAll();
    [[nodiscard]] qint64 findQualifying(qint64 from, bool forward, const QString& set, bool negate,
                                        bool wantQualifying) const;

    std::vector<Segment> segments_;
    // Chunks of received bytes are mapped from the system directly: a Clear hands them back at once,
    // whatever the allocator would keep.
    struct ChunkRelease {
        void operator()(std::uint8_t* chunk) const;
    };
    using Chunks = std::vector<std::unique_ptr<std::uint8_t[], ChunkRelease>>;
    Chunks chunks_;
    // Hands the chunks of a cleared dump back to the system meanwhile: a quarter of a gigabyte takes the
    // system longer to take back than a Clear may take to answer.
    std::thread releaser_;
    qint64 stored_ = 0;
    qint64 length_ = 0;
    qint64 start_ = 0;
    qint64 end_ = 0;
    Look insertion_;
};

} // namespace qv
