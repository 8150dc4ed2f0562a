#pragma once

// Qt
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// std
#include <array>
#include <optional>

namespace qv
{

// Serial.cfg: the line settings as one line of seven decimal digits (port, baud rate, data bits, parity,
// stop bits, flow control, keep-open), written with no line end.
//
// Reading keeps only the last line. A line ends at a CR, which a directly following LF joins; an LF on its
// own is part of the line. Only the first seven characters of that line count.
class SettingsFile
{
public:
    static constexpr int Count = 7;
    using Values = std::array<int, Count>;
    static constexpr Values largest{2, 9, 1, 2, 1, 3, 1};
    static constexpr Values defaults{0, 5, 1, 2, 0, 0, 0};

    // Follows the line rule over bytes fed in pieces of any size and keeps the start of the last line only,
    // so the memory it needs does not grow with the file.
    class LastLine
    {
    public:
        void feed(QByteArrayView bytes);
        // The first (at most Count) bytes of the last line; empty when there was none or it was empty.
        [[nodiscard]] QByteArray head() const;

    private:
        struct Prefix {
            std::array<char, Count> bytes{};
            int size = 0;
            bool empty = true;
        };
        Prefix current_;
        Prefix last_;
        bool pendingCr_ = false;
    };

    // The seven values of a last line, or nothing when one of its first seven characters is missing, is
    // not a decimal digit or is above its largest value.
    [[nodiscard]] static std::optional<Values> valuesOf(QByteArrayView lastLine);
    // The whole content of a file to its values.
    [[nodiscard]] static std::optional<Values> parse(QByteArrayView content);
    // The largest file read: the program writes seven bytes, and reading a huge file to its last line
    // would hold the start-up for as long as the disk takes.
    static constexpr qint64 kMaxBytes = 1024 * 1024;
    // Reads a file whole (SmallFile). Anything but a readable regular file of at most kMaxBytes (missing, a
    // folder, a dangling link, a FIFO or device that might never end) gives nothing; skipped, when given,
    // then says why, except for a file that is simply not there.
    [[nodiscard]] static std::optional<Values> read(const QString& path, QString* skipped = nullptr);

    // The values as decimal numbers joined with nothing between them and no line end: "0512000".
    [[nodiscard]] static QByteArray format(const Values& values);
    // Replaces the file with format(values) in one step: on failure the old content stays as it was.
    // Creates it when missing (also as the target of a dangling link); refuses anything that is not a
    // regular file. Where the folder takes no new file but the file is writable, writes it in place
    // (flushed and checked). Returns 0 or a code of errorcodes.h.
    [[nodiscard]] static int write(const QString& path, const Values& values);

private:
    [[nodiscard]] static int writeInPlace(const QString& path, const QByteArray& bytes);
};

} // namespace qv
