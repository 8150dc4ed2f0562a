// The code page in a process of its own: the converter's module is loaded by the first conversion, which is
// what a shortage of file descriptors can refuse, and no earlier test may have loaded it.
// platform
#include "platform/codepage.h"

// Qt
#include <QTest>

// std
#include <vector>

// system
#include <fcntl.h>
#include <iconv.h>
#include <sys/resource.h>
#include <unistd.h>

namespace cp = qv::codepage;

namespace
{

// Every file descriptor the process may still open, taken under a lowered limit until released.
class Shortage
{
public:
    Shortage()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit low = saved_;
        if (low.rlim_cur > 256)
            low.rlim_cur = 256;
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            taken_.push_back(fd);
        }
    }
    Shortage(const Shortage&) = delete;
    Shortage& operator=(const Shortage&) = delete;
    ~Shortage() { release(); }

    void release()
    {
        for (const int fd : taken_)
            ::close(fd);
        taken_.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }

private:
    rlimit saved_ = {};
    std::vector<int> taken_;
};

} // namespace

class TestCodepageShortage : public QObject
{
    Q_OBJECT

private slots:
    void conversionsOpenAgainAfterAShortage();
};

void TestCodepageShortage::conversionsOpenAgainAfterAShortage()
{
    // The C library reads its list of converters once a process, and a shortage then would refuse them
    // all for good: a conversion of its own, built in and needing no file, reads it first.
    const iconv_t builtin = iconv_open("UTF-8", "UTF-16LE");
    QVERIFY(builtin != reinterpret_cast<iconv_t>(-1));
    iconv_close(builtin);

    const QString text = QStringLiteral("통신");
    const QByteArray bytes("\xC5\xEB\xBD\xC5");
    Shortage shortage;
    // Each function, both directions, while no descriptor is free: the failure as each one reports it.
    const QByteArray toAnsi = cp::toAnsi(text);
    const QString fromAnsi = cp::fromAnsi(bytes);
    const bool representable = cp::representable(text);
    const std::optional<QByteArray> toAnsiExact = cp::toAnsiExact(text);
    const std::optional<QString> fromAnsiExact = cp::fromAnsiExact(bytes);
    shortage.release();
    QCOMPARE(toAnsi, QByteArray());
    QCOMPARE(fromAnsi, QString());
    QVERIFY(!representable);
    QCOMPARE(toAnsiExact, std::nullopt);
    QCOMPARE(fromAnsiExact, std::nullopt);

    // Once descriptors are free again, the same thread converts.
    QCOMPARE(cp::toAnsi(text), bytes);
    QCOMPARE(cp::fromAnsi(bytes), text);
    QVERIFY(cp::representable(text));
    QCOMPARE(cp::toAnsiExact(text), std::optional<QByteArray>(bytes));
    QCOMPARE(cp::fromAnsiExact(bytes), std::optional<QString>(text));
}

QTEST_GUILESS_MAIN(TestCodepageShortage)
#include "tst_codepageshortage.moc"
