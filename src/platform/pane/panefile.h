#pragma once

// Qt
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// std
#include <memory>

class QSaveFile;

namespace qv
{
class Utf8Scan;
}

// The files of the text panes (LoadFile, SaveFile): what may be read, how plain text is encoded, and how a
// file is replaced. Every function returns 0 or a code of errorcodes.h.
namespace qv::panefile
{

// The largest file a pane loads.
inline constexpr qint64 kMaxFileBytes = qint64(512) * 1024 * 1024;

// Reads a regular file of at most kMaxFileBytes (a device or a pipe may never end; a pipe is not waited on).
[[nodiscard]] int read(const QString& path, QByteArray* data);
// The same for a path given as the bytes the system knows it by: a name that is not UTF-8 has no QString
// that leads back to it.
[[nodiscard]] int readNative(const QByteArray& path, QByteArray* data);

// Plain text files hold the ANSI code page (CP949), as older files and the tools around them do, or UTF-8.
// Only what CP949 cannot explain counts for UTF-8: bytes that are not valid UTF-8 are CP949, and so are valid
// UTF-8 bytes without a three-byte character that read as CP949 as well, since every character of two or four
// bytes is then one or two CP949 pairs (창 C3 A2 is also "â", 靜가 F0 A1 B0 A1 also U+21C21), while Hangul,
// the reason for a UTF-8 file here, takes three bytes a syllable. Everything else is UTF-8. A file that
// begins with the UTF-8 BOM is UTF-8 when the rest is, else CP949 after the BOM; the BOM is dropped either
// way. The bytes alone cannot tell "25°C" from a UTF-8 editor (32 35 C2 B0 43) from CP949 "25째C": the Korean
// reading is the common one here.
[[nodiscard]] QString decodePlain(QByteArray data);
// The ANSI code page when every character has a form there and decodePlain reads those bytes back as the
// same text; otherwise UTF-8 with a BOM, which always reads back.
[[nodiscard]] QByteArray encodePlain(const QString& text);
// For CP949 bytes written as a plain file, scanned while they are written: true when decodePlain reads them
// back as those CP949 characters, false when it would not (a leading EF BB BF, taken for the BOM, or valid
// UTF-8 that holds a character of three bytes, which a run of Hanja can form).
[[nodiscard]] bool readsAsAnsi(const Utf8Scan& scan);

// Replaces a file with new content written in pieces: the content goes to a file beside it that is renamed
// over it once complete, so a failure never leaves half a file; a device node or FIFO is never replaced.
class Writer
{
public:
    Writer();
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    [[nodiscard]] int open(const QString& path);
    // Appends bytes; a failure is remembered and reported by commit().
    void write(QByteArrayView bytes);
    // Flushes and renames the file into place, or drops it after a failure.
    [[nodiscard]] int commit();

private:
    std::unique_ptr<QSaveFile> file_;
    bool failed_ = false;
};

// The whole file in one piece.
[[nodiscard]] int write(const QString& path, const QByteArray& data);

} // namespace qv::panefile
