#include "script/samplescripts.h"

// platform
#include "platform/codepage.h"
#include "platform/errorcodes.h"

// script
#include "script/testscript.h"

// Qt
#include <QDir>
#include <QFile>

// std
#include <cerrno>

// system
#include <fcntl.h>
#include <unistd.h>

namespace qv
{

namespace
{

// Creates `path` (never replacing anything there) holding `bytes`; a file left half written is removed.
int writeNew(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return err::fromErrno(errno, err::PathFileAccess);
    qsizetype done = 0;
    int code = err::Ok;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            code = err::fromErrno(errno, err::DeviceIo);
            break;
        }
        done += n;
    }
    if (::close(fd) != 0 && code == err::Ok)
        code = err::fromErrno(errno, err::DeviceIo);
    if (code != err::Ok)
        ::unlink(name.constData());
    return code;
}

} // namespace

std::vector<SampleScripts::Script> SampleScripts::all()
{
    const QString crlf = QStringLiteral("\r\n");
    return {
        // DLE EOT n: printer, off-line, error and paper status, one byte each; the answers show in the dump
        // in keep-open mode.
        {QStringLiteral("상태 조회.txt"), QStringLiteral("10,04,01") + crlf + QStringLiteral("10,04,02") +
                                              crlf + QStringLiteral("10,04,03") + crlf +
                                              QStringLiteral("10,04,04") + crlf},
        // A few line feeds to bring the last line past the knife, then GS V 66 0: feed and partial cut.
        {QStringLiteral("용지 자르기.txt"),
         QStringLiteral("0a,0a,0a") + crlf + QStringLiteral("1d,56,42,00") + crlf},
        {QStringLiteral("한글 인쇄.txt"),
         QStringLiteral("\"안녕하세요. 영수증 프린터 한글 인쇄 시험입니다.\",0a") + crlf},
        {QStringLiteral("테스트 페이지.txt"),
         TestScript::build(TestScript::portWord(QStringLiteral("COM1"))) + crlf},
    };
}

int SampleScripts::write(const QString& folder)
{
    int first = err::Ok;
    for (const Script& script : all()) {
        const int code = writeNew(QDir(folder).filePath(script.name), codepage::toAnsi(script.text));
        if (first == err::Ok)
            first = code;
    }
    return first;
}

} // namespace qv
