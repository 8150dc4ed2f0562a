#pragma once

// Qt
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// std
#include <memory>

class QSaveFile;

// The files of the text panes (LoadFile, SaveFile): what may be read, how plain text is encoded, and how a
// file is replaced. Every function returns 0 or a code of errorcodes.h.
namespace qv::panefile
{

// The largest file a pane loads.
inline constexpr qint64 kMaxFileBytes = qint64(512) * 1024 * 1024;

// Reads a regular file of at most kMaxFileBytes (a device or a pipe may never end; a pipe is not waited on).
[[nodiscard]] int read(const QString& path, QByteArray* data);

// Plain text files: UTF-8 when the bytes are valid UTF-8 (a BOM is dropped), otherwise the ANSI code page.
[[nodiscard]] QString decodePlain(QByteArray data);
// The ANSI code page when every character has a form there, otherwise UTF-8 with a BOM.
[[nodiscard]] QByteArray encodePlain(const QString& text);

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
