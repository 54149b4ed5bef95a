#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The machine's load over the last minute (the first figure of /proc/loadavg); -1 when unknown.
inline double BenchLoadAverage()
{
    double load = -1;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = -1;
        std::fclose(file);
    }
    return load;
}

// The floor of a folder of photos: the floor program (tessaro_jpeg_floor IN OUT) on each .jpg of the
// folder, as many at once as the machine has processors (xargs -P$(nproc)), the outputs into outFolder.
inline std::vector<std::string> BenchFolderFloor(const std::string& floorProgram, const std::string& folder,
                                                 const std::string& outFolder)
{
    const auto quoted = [](const std::string& text) {
        std::string out = "'";
        for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    return {"/bin/sh", "-c",
            "mkdir -p " + quoted(outFolder) + " && cd " + quoted(folder) +
                " && find . -maxdepth 1 -name '*.jpg' -print0 | xargs -0 -P\"$(nproc)\" -I{} " +
                quoted(floorProgram) + " {} " + quoted(outFolder) + "/{}"};
}

// Two commands side by side: a warm-up of each, then rounds of one run of each in turn; the figures are
// medians, the ratio the median of the per-round ratios (so that the machine's drift between rounds
// cancels). A round whose run failed is left out; ok is false when any failed.
struct BenchComparison
{
    int rounds = 0; // rounds counted
    bool ok = true;
    double wall = 0, cpu = 0, peakMiB = 0;                // the command's medians
    double floorWall = 0, floorCpu = 0, floorPeakMiB = 0; // the floor's
    double ratio = 0, ratioMin = 0, ratioMax = 0;         // wall time, command / floor
    double cpuRatio = 0;                                  // processor time, command / floor
    double loadBefore = 0, loadAfter = 0;
};

inline BenchComparison BenchCompare(const std::vector<std::string>& command,
                                    const std::vector<std::string>& floor, int rounds)
{
    BenchComparison result;
    result.loadBefore = BenchLoadAverage();
    RunBenchChild(command[0].c_str(), command); // warm-up: the page cache and the libraries
    RunBenchChild(floor[0].c_str(), floor);
    std::vector<double> wall, cpu, peak, floorWall, floorCpu, floorPeak, ratio, cpuRatio;
    for (int i = 0; i < rounds; ++i) {
        const BenchRun a = RunBenchChild(command[0].c_str(), command);
        const BenchRun b = RunBenchChild(floor[0].c_str(), floor);
        // A run that failed did not do the work: its time is no figure.
        if (!a.ok || !b.ok) {
            result.ok = false;
            continue;
        }
        wall.push_back(a.wall);
        cpu.push_back(a.cpu);
        peak.push_back(a.peakMiB);
        floorWall.push_back(b.wall);
        floorCpu.push_back(b.cpu);
        floorPeak.push_back(b.peakMiB);
        ratio.push_back(a.wall / b.wall);
        cpuRatio.push_back(b.cpu > 0 ? a.cpu / b.cpu : 0);
    }
    result.loadAfter = BenchLoadAverage();
    result.rounds = int(ratio.size());
    if (ratio.empty()) return result;
    result.wall = BenchMedian(wall);
    result.cpu = BenchMedian(cpu);
    result.peakMiB = BenchMedian(peak);
    result.floorWall = BenchMedian(floorWall);
    result.floorCpu = BenchMedian(floorCpu);
    result.floorPeakMiB = BenchMedian(floorPeak);
    result.ratio = BenchMedian(ratio);
    result.ratioMin = *std::min_element(ratio.begin(), ratio.end());
    result.ratioMax = *std::max_element(ratio.begin(), ratio.end());
    result.cpuRatio = BenchMedian(cpuRatio);
    return result;
}

// Prints a comparison of a command over a number of items (photos, clips: unit names one): times,
// processor time per item, peak memory, the ratios and the load.
inline void BenchPrintComparison(const char* title, const char* name, const char* floorName,
                                 const BenchComparison& c, int photos, const char* unit = "photo")
{
    std::printf("%s (%d rounds, medians; load %.1f before, %.1f after)\n", title, c.rounds, c.loadBefore,
                c.loadAfter);
    if (c.rounds == 0) {
        std::printf("  not measured: every round had a run that failed\n");
        return;
    }
    std::printf("  %-16s %.3f s wall, %.3f s cpu (%.3f s per %s), peak %.0f MiB, %.2f %ss/s\n", name, c.wall,
                c.cpu, c.cpu / photos, unit, c.peakMiB, photos / c.wall, unit);
    std::printf("  %-16s %.3f s wall, %.3f s cpu (%.3f s per %s), peak %.0f MiB, %.2f %ss/s\n", floorName,
                c.floorWall, c.floorCpu, c.floorCpu / photos, unit, c.floorPeakMiB, photos / c.floorWall,
                unit);
    std::printf("  wall ratio %.3f (min %.3f, max %.3f), rate ratio %.3f, cpu ratio %.3f\n", c.ratio,
                c.ratioMin, c.ratioMax, 1 / c.ratio, c.cpuRatio);
    if (!c.ok) std::printf("  (some rounds left out: a run failed)\n");
    std::fflush(stdout);
}
