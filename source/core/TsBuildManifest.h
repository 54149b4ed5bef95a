#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <mutex>
#include <vector>

// Build stamps: a source file that carries TS_TU_BUILD_STAMP(); at file scope registers, before main,
// the date and time it was compiled; the main page logs the manifest when it starts, so that a developer
// sees at once that some files of a partly rebuilt build are stale. The stamps exist only in builds
// configured with TESSARO_BUILD_STAMPS (the compile time makes a build unreproducible); elsewhere the
// marker does nothing and the manifest is empty.

// One registered source: its file name (no folders), the compiler's date ("Nov 18 2026") and time
// ("14:05:09").
struct TsBuildStampEntry
{
    QString file, date, time;
};

// The process's stamps, in registration order.
class TsBuildManifest
{
public:
    // The tracked file: the editor base page, whose freshness gets a line of its own.
    static constexpr const char* kTrackedFile = "WatermarkPropsPanel";
    // A file is stale when its stamp is more than this many seconds older than the newest one.
    static constexpr int64_t kFreshnessWindow = 1800;

    static TsBuildManifest& Get();
    void Register(const char* path, const char* date, const char* time);
    std::vector<TsBuildStampEntry> Entries() const;

    // The log lines for the entries at the time now (seconds since 1970): the tracked file's line after
    // two empty lines, then the manifest.
    static QStringList LogLines(const std::vector<TsBuildStampEntry>& entries, int64_t now);
    // Writes LogLines of the registered entries at the current time to the log.
    void Log() const;

private:
    mutable std::mutex lock_;
    std::vector<TsBuildStampEntry> entries_;
};

// Appends an entry; the path is cut after its last "/".
void TsRegisterBuildStamp(const char* path, const char* date, const char* time);
// The date and time texts joined as "%b %d %Y %H:%M:%S" (English month names), read as local time:
// seconds since 1970, 0 when the texts do not match.
int64_t TsBuildParseStamp(const QString& date, const QString& time);

#if defined(TESSARO_BUILD_STAMPS) && TESSARO_BUILD_STAMPS
#define TS_TU_BUILD_STAMP()                                                                                  \
    [[maybe_unused]] static const bool tsTuBuildStamp_ =                                                     \
        (TsRegisterBuildStamp(__FILE__, __DATE__, __TIME__), true)
#else
#define TS_TU_BUILD_STAMP() static_assert(true, "build stamps are off")
#endif
