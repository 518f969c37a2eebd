#pragma once
// Runs one test of the test program again, in a process of its own on the
// xcb platform of a virtual X server (xvfb-run), for what only a real
// window system shows: lock keys, where windows are put. The parent gets
// the child's output, or the reason no X server could be had here.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <string>

namespace keq::test {

// Set in the child's environment.
inline constexpr char kXServerChildMark[] = "KEQ_X_SERVER_TEST_CHILD";

struct XServerChild {
    bool ran = false;       // false: no X server here (see skipReason)
    std::string skipReason; // why not
    int exitCode = -1;
    std::string output;
    // The child ran `testName` to its end without a failure.
    bool passed(const QString& testName) const
    {
        return ran && exitCode == 0 &&
            output.find("[       OK ] " + testName.toStdString()) != std::string::npos;
    }
};

inline XServerChild RunTestOnVirtualXServer(const QString& testName,
                                            const QString& screen = QStringLiteral("1024x768x24"))
{
    XServerChild result;
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) {
        result.skipReason = "No X server to test on: install xvfb (xvfb-run) to run this test.";
        return result;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kXServerChildMark), QStringLiteral("1"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The child runs this one test, whichever shard of the program this is.
    for (const char* shardVariable :
         {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        env.remove(QString::fromLatin1(shardVariable));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(xvfbRun,
                {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 ") + screen,
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=") + testName});
    if (!child.waitForStarted() || !child.waitForFinished(180000)) {
        child.kill();
        child.waitForFinished();
        result.ran = true;
        result.output = "the child did not finish";
        return result;
    }
    result.output = child.readAll().toStdString();
    result.exitCode = child.exitCode();
    // A machine that cannot run the virtual server (no xauth, no sockets)
    // has no X server to test on either.
    for (const char* noServer :
         {"Xvfb failed to start", "xauth command not found", "could not connect to display"}) {
        if (result.exitCode != 0 && result.output.find(noServer) != std::string::npos) {
            result.skipReason =
                "No X server to test on: xvfb-run could not start one.\n" + result.output;
            return result;
        }
    }
    result.ran = true;
    return result;
}

// The name of the test running now, as --gtest_filter takes it.
inline QString CurrentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromStdString(std::string(info->test_suite_name()) + "." + info->name());
}

} // namespace keq::test

// Opens a test whose body needs a real window system: anywhere but on xcb,
// the test runs itself again on a virtual X server, reports that run's
// result (or skips where no X server can be had) and returns; in that run,
// the rest of the body goes on.
#define KEQ_RUN_ON_A_VIRTUAL_X_SERVER()                                                            \
    do {                                                                                           \
        if (QGuiApplication::platformName() == QStringLiteral("xcb"))                              \
            break;                                                                                 \
        ASSERT_FALSE(qEnvironmentVariableIsSet(::keq::test::kXServerChildMark))                    \
            << "the xcb platform did not start";                                                   \
        const QString name = ::keq::test::CurrentTestName();                                       \
        const ::keq::test::XServerChild child = ::keq::test::RunTestOnVirtualXServer(name);        \
        if (!child.ran)                                                                            \
            GTEST_SKIP() << child.skipReason;                                                      \
        EXPECT_TRUE(child.passed(name)) << child.output;                                           \
        return;                                                                                    \
    } while (false)
