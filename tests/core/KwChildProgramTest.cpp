/*
 * Runs small shell scripts as child processes and checks what comes back: outputs, exit code,
 * environment, time limit and the report of the end. Run blocks and returns a result, while Start
 * returns at once and calls back later, so its test has to turn the event loop.
 */
#include "core/KwChildProgram.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <chrono>

namespace {

KwChildProgram Shell(const QString& script)
{
    KwChildProgram shell;
    shell.program = QStringLiteral("sh");
    shell.arguments = QStringList{QStringLiteral("-c"), script};
    return shell;
}

} // namespace

TEST(KwChildProgram, RunCollectsBothOutputsTheExitCodeAndTheEnvironmentSetOverOurs)
{
    // The script writes to both streams and then reads a line. The exit code 7 appears only if
    // that read fails.
    KwChildProgram shell = Shell(QStringLiteral("printf 'out:%s' \"$TESSARO_CHILD_WORD\"; printf err >&2; "
                                                "printf '[%s]' \"$HOME\" >&2; read line || exit 7"));
    shell.environment = QStringList{QStringLiteral("TESSARO_CHILD_WORD=50% off & more")};
    KwChildProgramResult result = shell.Run();
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.finished);
    // Its input is empty: the read fails at once.
    EXPECT_EQ(result.exitCode, 7);
    // A program can finish and still not succeed: the exit code has to be 0 as well.
    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(result.output, QByteArray("out:50% off & more"));
    // The rest of our environment reaches it unchanged.
    EXPECT_EQ(result.errors, "err[" + qgetenv("HOME") + "]");

    // With merged errors the second stream lands in `output` in the order it was written, and
    // `errors` stays empty.
    shell.mergeErrors = true;
    result = shell.Run();
    EXPECT_EQ(result.output, "out:50% off & moreerr[" + qgetenv("HOME") + "]");
    EXPECT_TRUE(result.errors.isEmpty());
}

// A program that writes much to both outputs never waits on a full pipe, whatever order it writes them in.
TEST(KwChildProgram, RunReadsLargeOutputsOnBothStreams)
{
    const KwChildProgramResult result =
        Shell(QStringLiteral("head -c 1000000 /dev/zero >&2; head -c 3000000 /dev/zero; exit 0")).Run();
    ASSERT_TRUE(result.Succeeded());
    EXPECT_EQ(result.errors.size(), 1000000);
    EXPECT_EQ(result.output.size(), 3000000);
}

TEST(KwChildProgram, AMissingProgramDoesNotStartAndOneThatHangsIsKilledAtItsLimit)
{
    KwChildProgram missing;
    missing.program = QStringLiteral("tessaro-no-such-program");
    EXPECT_TRUE(missing.ResolvedPath().isEmpty());
    EXPECT_FALSE(missing.Run().started);
    EXPECT_FALSE(missing.Start([](int) {}));
    // A folder is not a program.
    missing.program = QDir::tempPath();
    EXPECT_FALSE(missing.Run().started);

    // exec replaces the shell with sleep, so the process killed at the limit is the sleeping one
    // itself and no child is left holding the pipes open.
    KwChildProgram hang = Shell(QStringLiteral("printf before; exec sleep 30"));
    hang.timeoutMs = 300;
    const KwChildProgramResult result = hang.Run();
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.finished);
    // What was written before the kill is still delivered.
    EXPECT_EQ(result.output, QByteArray("before"));
}

// A program at a path with the characters Linux allows in names, started and heard of on the main thread.
TEST(KwChildProgram, StartReportsTheEndOnTheMainThread)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("50% off 'quoted' \"end\".sh"));
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script exits with its first argument, so each round chooses the code it expects back.
    script.write("#!/bin/sh\nexit \"$1\"\n");
    script.close();
    // A newly written file has no execute permission and could not be started.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    for (const int code : {0, 3}) {
        KwChildProgram program;
        program.program = path;
        program.arguments = QStringList{QString::number(code)};
        // Lies outside the range of exit codes, so it can mark that no report has come yet.
        int reported = -100;
        QThread* reportedOn = nullptr;
        ASSERT_TRUE(program.Start([&](int exitCode) {
            reported = exitCode;
            reportedOn = QThread::currentThread();
        }));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The callback arrives through the main thread's event loop, so the wait has to process
        // events.
        while (reported == -100 && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(reported, code);
        EXPECT_EQ(reportedOn, QCoreApplication::instance()->thread());
    }
}
