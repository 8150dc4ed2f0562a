// Feeds arbitrary bytes to the Serial.cfg reader, whole and in pieces, and checks what a caller relies on.
// settings
#include "settings/settingsfile.h"

// std
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using qv::SettingsFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto whole = SettingsFile::parse(bytes);

    // The same bytes in pieces whose sizes come from the bytes themselves.
    SettingsFile::LastLine reader;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype piece =
            qMin<qsizetype>(1 + static_cast<unsigned char>(bytes[at]) % 13, bytes.size() - at);
        reader.feed(bytes.sliced(at, piece));
        at += piece;
    }
    if (reader.head().size() > SettingsFile::Count)
        std::abort();
    if (SettingsFile::valuesOf(reader.head()) != whole)
        std::abort();

    if (whole) {
        for (int i = 0; i < SettingsFile::Count; ++i) {
            if ((*whole)[i] < 0 || (*whole)[i] > SettingsFile::largest[i])
                std::abort();
        }
        // What start-up reads back is what closing would write.
        const QByteArray written = SettingsFile::format(*whole);
        if (written.size() != SettingsFile::Count || SettingsFile::parse(written) != whole)
            std::abort();
    }
    return 0;
}
