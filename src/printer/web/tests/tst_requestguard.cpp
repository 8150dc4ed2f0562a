/*
 * Tests the three decisions of RequestGuard against tables of cases: whether an Origin belongs to
 * the server, whether an Authorization header carries the token, and whether a request target may
 * be served. Qt Test pairs each test slot with the slot of the same name ending in _data, calls it
 * once per row and hands it that row's values. The origin and token tests build a fresh guard on
 * port 8123 for each row, while the path check is static and needs no guard.
 */
#include "printer/web/requestguard.h"

// Qt
#include <QTest>

using qv::printer::RequestGuard;

class TestRequestGuard : public QObject
{
    Q_OBJECT

private slots:
    // Only the server's own address is its origin: a rebinding page names it in Host, never in Origin.
    void origins_data()
    {
        // QFETCH finds a column by its name at run time, so the names and types here must match
        // those fetched in origins().
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<bool>("allowed");
        // An empty origin stands for a request without the header, as programs that are not
        // browsers send it.
        QTest::newRow("no origin (curl)") << "127.0.0.1" << QByteArray() << true;
        QTest::newRow("own page") << "127.0.0.1" << QByteArray("http://127.0.0.1:8123") << true;
        QTest::newRow("localhost") << "127.0.0.1" << QByteArray("http://localhost:8123") << true;
        QTest::newRow("upper case") << "127.0.0.1" << QByteArray("HTTP://LOCALHOST:8123") << true;
        // The port is part of an origin: the guard is built for 8123, so 8124 on the same host is
        // refused.
        QTest::newRow("other port") << "127.0.0.1" << QByteArray("http://127.0.0.1:8124") << false;
        QTest::newRow("other site") << "127.0.0.1" << QByteArray("http://evil.example") << false;
        // The port is right here, so the host name alone must cause the refusal.
        QTest::newRow("rebound name") << "127.0.0.1" << QByteArray("http://evil.example:8123") << false;
        // Browsers send the word null for an origin they will not name, such as a sandboxed frame;
        // it must not pass for a missing header.
        QTest::newRow("opaque") << "127.0.0.1" << QByteArray("null") << false;
        QTest::newRow("https") << "127.0.0.1" << QByteArray("https://127.0.0.1:8123") << false;
        QTest::newRow("ipv6 own") << "::1" << QByteArray("http://[::1]:8123") << true;
        QTest::newRow("ipv6 other port") << "::1" << QByteArray("http://[::1]:1") << false;
        QTest::newRow("any: loopback") << "0.0.0.0" << QByteArray("http://127.0.0.1:8123") << true;
        QTest::newRow("any: other site") << "0.0.0.0" << QByteArray("http://evil.example:8123") << false;
    }
    void origins()
    {
        QFETCH(QString, listen);
        QFETCH(QByteArray, origin);
        QFETCH(bool, allowed);
        const RequestGuard guard(QHostAddress(listen), 8123);
        QCOMPARE(guard.originAllowed(origin), allowed);
    }

    void token_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("allowed");
        // With an empty token the guard asks for none, and a request without the header passes.
        QTest::newRow("no token asked") << QByteArray() << QByteArray() << true;
        QTest::newRow("right") << QByteArray("s3cret") << QByteArray("Bearer s3cret") << true;
        QTest::newRow("missing") << QByteArray("s3cret") << QByteArray() << false;
        // Same length as the right header and different in the last byte only, so a comparison
        // that stops early would be caught.
        QTest::newRow("wrong") << QByteArray("s3cret") << QByteArray("Bearer s3cres") << false;
        QTest::newRow("prefix") << QByteArray("s3cret") << QByteArray("Bearer s3cre") << false;
        QTest::newRow("longer") << QByteArray("s3cret") << QByteArray("Bearer s3crets") << false;
        QTest::newRow("no scheme") << QByteArray("s3cret") << QByteArray("s3cret") << false;
    }
    void token()
    {
        QFETCH(QByteArray, token);
        QFETCH(QByteArray, header);
        QFETCH(bool, allowed);
        const RequestGuard guard(QHostAddress::LocalHost, 8123, token);
        QCOMPARE(guard.authorized(header), allowed);
    }

    void paths_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("page") << QByteArray("/") << true;
        QTest::newRow("receipt") << QByteArray("/api/printers/bar/receipts/3.png") << true;
        QTest::newRow("query with dots") << QByteArray("/api/printers?x=../..") << true;
        // Two dots inside a longer name are no step to the parent folder.
        QTest::newRow("dots in a name") << QByteArray("/api/printers/a..b") << true;
        QTest::newRow("plain") << QByteArray("/api/printers/../../etc/passwd") << false;
        QTest::newRow("at the end") << QByteArray("/api/..") << false;
        QTest::newRow("encoded") << QByteArray("/api/printers/%2e%2e/x") << false;
        QTest::newRow("upper case") << QByteArray("/api/%2E%2E/x") << false;
        QTest::newRow("half encoded") << QByteArray("/api/.%2e/x") << false;
        // One decoding turns %252e into %2e and a second turns that into a dot, so a single pass
        // would miss the step up.
        QTest::newRow("twice encoded") << QByteArray("/api/%252e%252e/x") << false;
        QTest::newRow("encoded slash") << QByteArray("/api/printers/..%2fx") << false;
        QTest::newRow("backslash") << QByteArray("/api/..\\x") << false;
        QTest::newRow("encoded backslash") << QByteArray("/api/%5cx") << false;
        QTest::newRow("nul") << QByteArray("/api/x%00.png") << false;
        // Each decoding strips one layer of %25 and leaves another escape, so the target is
        // refused rather than decoded on and on.
        QTest::newRow("never settles") << QByteArray("/api/%25252525252525252525252e") << false;
    }
    void paths()
    {
        QFETCH(QByteArray, target);
        QFETCH(bool, allowed);
        QCOMPARE(RequestGuard::pathAllowed(target), allowed);
    }
};

QTEST_GUILESS_MAIN(TestRequestGuard)
#include "tst_requestguard.moc"
