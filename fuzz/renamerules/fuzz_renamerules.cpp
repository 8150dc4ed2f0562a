// files
#include "files/renamerules.h"

// std
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

// Checks the rename rules against each other on a selected name and a typed answer, which a NUL
// separates in the input. The entry point tests cancelling and the prompt first, then whether the
// new name can be derived from the answer; fail prints both strings and aborts at the first
// disagreement.
[[noreturn]] void fail(const char* what, const QString& selected, const QString& answer)
{
    std::fprintf(stderr, "rename rules: %s for \"%s\" and \"%s\"\n", what, selected.toUtf8().constData(),
                 answer.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype nul = input.indexOf('\0');
    // Without a NUL the whole input is the selected name and the answer is a null string.
    const QString selected = QString::fromUtf8(nul < 0 ? input : input.left(nul));
    const QString answer = nul < 0 ? QString() : QString::fromUtf8(input.mid(nul + 1));

    const std::optional<QString> name = qv::RenameRules::newName(selected, answer);
    // newName must give no name exactly when cancels says so.
    if (qv::RenameRules::cancels(answer) != !name.has_value())
        fail("cancelling disagrees", selected, answer);
    if (!qv::RenameRules::prompt(selected).endsWith(selected))
        fail("the prompt does not end with the name", selected, answer);
    if (!name)
        return 0;
    // The new name is the typed name, or the typed name without its last four characters, followed by the old
    // extension or one of the three plain ones.
    const QString oldExt = qv::RenameRules::oldExtension(selected);
    bool explained = false;
    for (const QString& e :
         {QStringLiteral(".txt"), QStringLiteral(".bat"), QStringLiteral(".hex"), oldExt}) {
        if (!name->endsWith(e))
            continue;
        const QString stem = name->left(name->size() - e.size());
        // For the answer "a.txt" and the name "a.hex" the stem is "a", the answer without four
        // characters. An answer shorter than four is cut to nothing, not to a negative length.
        if (stem == answer || stem == answer.left(answer.size() - std::min<qsizetype>(4, answer.size())))
            explained = true;
    }
    if (!explained)
        fail("a name that is not the answer and an extension", selected, answer);
    (void)qv::RenameRules::acceptableName(*name);
    return 0;
}
