#pragma once

#include "core/KwAppServices.h"
#include "core/KwClock.h"
#include "core/KwGeometry.h"

#include <atomic>
#include <cstdint>

// The one fixture for the interface globals that tests set: the screen's scale and size, the system
// version and orientation that display texts wait for, and the replaceable clock. Made at the start of a
// test (or as a fixture's member), it keeps what they were and puts them back when it goes, so no test
// leaves them changed for the next. Main thread.
class InterfaceGlobals
{
public:
    InterfaceGlobals()
        : scale_(gScreenScale.load()), width_(gScreenWidth.load()), height_(gScreenHeight.load()),
          osVersion_(gOSVersion.load()), orientation_(gOrientation.load()), clock_(gClock.Get())
    {}
    ~InterfaceGlobals()
    {
        gScreenScale = scale_;
        gScreenWidth = width_;
        gScreenHeight = height_;
        gOSVersion = osVersion_;
        gOrientation = orientation_;
        gClock.Install(clock_);
    }
    InterfaceGlobals(const InterfaceGlobals&) = delete;
    InterfaceGlobals& operator=(const InterfaceGlobals&) = delete;

    InterfaceGlobals& SetScreenScale(float scale)
    {
        gScreenScale = scale;
        return *this;
    }
    InterfaceGlobals& SetScreenSize(float width, float height)
    {
        gScreenWidth = width;
        gScreenHeight = height;
        return *this;
    }
    // The system version and orientation (0 and 0 hold display texts back; the framework's start-up
    // sets both above 0).
    InterfaceGlobals& SetSystem(float osVersion, int64_t orientation)
    {
        gOSVersion = osVersion;
        gOrientation = orientation;
        return *this;
    }
    // Makes display texts resolvable, as the framework's start-up does, where they are not yet.
    InterfaceGlobals& SetResolvable()
    {
        if (gOSVersion <= 0) gOSVersion = 1;
        if (gOrientation == 0) gOrientation = 4;
        return *this;
    }
    // Installs a clock of the test's own (null: the steady clock).
    InterfaceGlobals& SetClock(KwClockSource clock)
    {
        gClock.Install(clock);
        return *this;
    }
    // Installs the manual clock, standing at the given second until moved.
    InterfaceGlobals& UseManualClock(double seconds = 1000)
    {
        ManualNow() = seconds;
        gClock.Install(&ManualSeconds);
        return *this;
    }
    // Moves the manual clock on (or back, with a negative step) and sets it.
    static void AdvanceClock(double seconds) { ManualNow() = ManualNow().load() + seconds; }
    static void SetClockTo(double seconds) { ManualNow() = seconds; }

private:
    static std::atomic<double>& ManualNow()
    {
        static std::atomic<double> now{1000};
        return now;
    }
    static double ManualSeconds() { return ManualNow().load(); }

    float scale_, width_, height_, osVersion_;
    int64_t orientation_;
    KwClockSource clock_;
};
