#pragma once

// Programs started as child processes: the mail program, and in the tests the outside readers of what the
// program writes (exiftool, ffprobe, zbarimg) and the program itself.
//
// They start through the C library's posix_spawn, not through QProcess: this Qt starts a child with a
// shared-memory clone of its own making, which the thread sanitizer cannot follow; after one such start it
// loses the order a mutex gives and reports races between accesses that the mutex orders.
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

// What a program run to its end left.
struct KwChildProgramResult
{
    bool started = false;  // found and started
    bool finished = false; // ended by itself before the time limit (else it was killed)
    int exitCode = -1;     // its exit code; -1 when a signal ended it
    QByteArray output;     // its standard output
    QByteArray errors;     // its standard error (empty when merged into the output)

    // Started, ended by itself, with exit code 0.
    bool Succeeded() const { return started && finished && exitCode == 0; }
};

class KwChildProgram
{
public:
    // The program: a path, or a name looked up in PATH.
    QString program;
    QStringList arguments;
    // Arguments passed as the bytes they are, after `arguments` (file names that are no UTF-8).
    QList<QByteArray> byteArguments;
    // "NAME=value" entries set over this process's environment for the child.
    QStringList environment;
    // Standard error goes into the output.
    bool mergeErrors = false;
    // Run: milliseconds before the program is killed.
    int timeoutMs = 30000;

    // Runs the program to its end or the time limit, its input empty, and collects its output.
    [[nodiscard]] KwChildProgramResult Run() const;

    // Starts the program with its input and output on the null device and returns at once; on the main
    // thread, `ended` is called once it has ended, with its exit code (-1 when a signal ended it). Called
    // on the main thread. False when it could not start (`ended` is then never called).
    [[nodiscard]] bool Start(std::function<void(int exitCode)> ended) const;

    // The path of the program, found as a shell would find it; empty when it is nowhere.
    QString ResolvedPath() const;
};
