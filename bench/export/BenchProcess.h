#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// One child process of a benchmark driver: its wall and processor time and its peak memory.
struct BenchRun
{
    bool ok = false; // the child exited with 0
    double wall = 0; // seconds
    double cpu = 0;  // user + system seconds
    double peakMiB = 0;
};

// Runs the program with the arguments (the first is the child's own name) and waits for it.
inline BenchRun RunBenchChild(const char* program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr); // the child's lines after the driver's
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execv(program, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    BenchRun run;
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ok) {
        std::fprintf(stderr, "%s %s failed\n", arguments.empty() ? program : arguments[0].c_str(),
                     arguments.size() > 1 ? arguments[1].c_str() : "");
    }
    return run;
}

inline double BenchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
