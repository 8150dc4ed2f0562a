// The window benchmarks measure on both platforms a user meets: the program runs itself once more
// offscreen and once on a private X server, and prints each child's figures with the platform as suffix.
#pragma once

// ---- the end-to-end tests' private X server
#include "e2e/xsession.h"

// ---- Qt
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

// ---- system
#include <cstdio>

namespace qv::bench
{

// Set in the child: the platform it measures on.
inline constexpr char kPlatformVariable[] = "QV_BENCH_PLATFORM";

[[nodiscard]] inline bool isPlatformRun()
{
    return qEnvironmentVariableIsSet(kPlatformVariable);
}

// Runs this program once more on a platform and prints its figures with the platform's suffix.
[[nodiscard]] inline bool runOn(const QString& platform, const QProcessEnvironment& env, int timeoutMs)
{
    QProcess child;
    QProcessEnvironment e = env;
    e.insert(QString::fromLatin1(kPlatformVariable), platform);
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(timeoutMs))
        return false;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            std::printf("%s_%s=%s\n", line.left(eq).constData(), qPrintable(platform),
                        line.mid(eq + 1).constData());
    }
    std::fflush(stdout);
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// Offscreen, then xcb on a private X server on a free display (as the end-to-end tests start theirs),
// at the dots per inch the window's layout was drawn for when fixedDpi is set.
[[nodiscard]] inline bool runOnBothPlatforms(int timeoutMs, bool fixedDpi = false)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    bool ok = runOn(QStringLiteral("offscreen"), env, timeoutMs);
    XSession xvfb;
    if (!xvfb.start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    QProcessEnvironment x = env;
    x.insert(QStringLiteral("DISPLAY"), xvfb.display());
    if (fixedDpi)
        x.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
    ok = runOn(QStringLiteral("xcb"), x, timeoutMs) && ok;
    xvfb.stop();
    return ok;
}

} // namespace qv::bench
