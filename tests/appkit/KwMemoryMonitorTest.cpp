// Memory warnings from the kernel's pressure figures, the cgroup's memory events and the desktop portal,
// as the root page hears them.
#include "appkit/KwMemoryMonitor.h"
#include "appkit/KwApp.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

namespace {

// Notes the memory state at every OnMemoryLow.
class RootPage : public KwPage
{
public:
    void OnMemoryLow() override
    {
        heard.append(gMemoryIsCritical ? "critical" : gMemoryIsLow ? "low" : "normal");
    }
    QStringList heard;
};

class KwMemoryMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gRootPage = &root;
        KwApp_InitMemoryWarnings();
        monitor = KwMemoryMonitor::Get();
        ASSERT_TRUE(monitor);
        Write(pressure, "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"
                        "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
        Write(events, "low 0\nhigh 3\nmax 0\noom 0\noom_kill 0\n");
        monitor->Watch(pressure, events);
    }
    void TearDown() override
    {
        KwApp_InitMemoryWarnings(); // back to this process's own sources, state normal
        gRootPage = nullptr;
    }
    static void Write(const QString& path, const char* text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    QTemporaryDir dir;
    const QString pressure = dir.filePath("memory.pressure");
    const QString events = dir.filePath("memory.events");
    RootPage root;
    KwMemoryMonitor* monitor = nullptr;
};

} // namespace

TEST_F(KwMemoryMonitorTest, PressureWarnsThenTurnsCriticalAndClearsLater)
{
    monitor->Poll();
    EXPECT_TRUE(root.heard.isEmpty()) << "no stalls, and the events counted so far are no news";
    EXPECT_FALSE(gMemoryIsLow);

    Write(pressure, "some avg10=12.50 avg60=3.00 avg300=1.00 total=400000\n"
                    "full avg10=0.50 avg60=0.10 avg300=0.00 total=1000\n");
    monitor->Poll();
    EXPECT_TRUE(gMemoryIsLow);
    EXPECT_FALSE(gMemoryIsCritical);
    monitor->Poll(); // the second warning before the state cleared
    EXPECT_TRUE(gMemoryIsCritical);
    monitor->Poll(); // a third changes nothing
    EXPECT_EQ(root.heard, (QStringList{"low", "critical"}));

    // The pressure is gone: 3.5 s after the last warning the state is normal again, told once.
    Write(pressure, "some avg10=0.20 avg60=3.00 avg300=1.00 total=400100\n"
                    "full avg10=0.00 avg60=0.10 avg300=0.00 total=1000\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gMemoryIsLow; }, 10000));
    EXPECT_FALSE(gMemoryIsCritical);
    EXPECT_EQ(root.heard, (QStringList{"low", "critical", "normal"}));
}

TEST_F(KwMemoryMonitorTest, CgroupEventsAndThePortal)
{
    struct Case
    {
        const char* what;
        const char* events; // written before the poll; null: a warning from the portal
        uchar portalLevel;
        const char* state;
    };
    const Case cases[] = {
        {"more 'high' events warn", "low 0\nhigh 5\nmax 0\noom 0\noom_kill 0\n", 0, "low"},
        {"the same counts again are no news", "low 0\nhigh 5\nmax 0\noom 0\noom_kill 0\n", 0, "normal"},
        {"the cgroup at its limit is critical", "low 0\nhigh 5\nmax 1\noom 0\noom_kill 0\n", 0, "critical"},
        {"an out-of-memory kill is critical", "high 5\nmax 1\noom 1\noom_kill 1\n", 0, "critical"},
        {"a malformed file is no warning", "high lots\n\nmax\n", 0, "normal"},
        {"the portal's low level warns", nullptr, 50, "low"},
        {"the portal's critical level is critical", nullptr, 255, "critical"},
    };
    for (const Case& c : cases) {
        // Each case from the normal state, with the counts of the file as it stands as the baseline.
        KwApp_InitMemoryWarnings();
        monitor = KwMemoryMonitor::Get();
        monitor->Watch(pressure, events);
        ASSERT_FALSE(gMemoryIsLow);
        if (c.events) {
            Write(events, c.events);
            monitor->Poll();
        } else {
            QMetaObject::invokeMethod(monitor, "OnPortalWarning", Q_ARG(uchar, c.portalLevel));
        }
        const QString state = gMemoryIsCritical ? "critical" : gMemoryIsLow ? "low" : "normal";
        EXPECT_EQ(state, QString::fromLatin1(c.state)) << c.what;
    }
}
