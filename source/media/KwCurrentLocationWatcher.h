#pragma once

#include "core/KwService.h"
#include "imaging/KwLocation.h"

#include <QtCore/QObject>

#include <functional>

class QGeoPositionInfo;
class QGeoPositionInfoSource;

// Learns where the device is for a few seconds at a time, through Qt Positioning (GeoClue2 where the
// desktop runs it). Each position reported replaces KwCoreLocation's current location; errors are only
// logged, and an access error (the user refused) makes later requests do nothing. A source that offers
// no positioning method (the plug-in is installed, its service does not run) is no location source:
// the request answers false and says so; a request that nothing answers ends after the watch time and
// says so too.
//
// The watcher lives on the main thread and is made there on first use, as a child of the application
// object; requests from other threads are handed to it.
class KwCurrentLocationWatcher final : public QObject
{
public:
    // Makes the position source; null when the machine has none (gLocationSourceFactory).
    using SourceFactory = QGeoPositionInfoSource* (*)(QObject* parent);

    // The process's watcher, made on the main thread on first use (KwLocationResolver::Install makes it);
    // null without an application object, or on another thread before the main thread made it.
    static KwCurrentLocationWatcher* Shared();
    // Installs the factory in gLocationSourceFactory (null: the system's default source) and forgets the
    // source made so far. Main thread only.
    static void SetSourceFactory(SourceFactory factory);

    // Starts learning the location for the watch time (8 s) unless a request is under way. False when
    // there is no position source or the user refused access.
    bool Request();
    // Seconds that a request keeps the updates running.
    void SetWatchSeconds(double seconds);
    bool IsRequesting() const { return requesting; }

    // The location of a position report (coordinate, altitude, accuracies, time stamp).
    static KwLocation LocationOf(const QGeoPositionInfo& info);

private:
    explicit KwCurrentLocationWatcher(QObject* parent);
    bool StartOnMainThread();
    void Stop();
    void ForgetSource();

    QGeoPositionInfoSource* source = nullptr;
    bool sourceTried = false;
    bool denied = false;
    bool requesting = false;
    bool answered = false;    // a position arrived during the running request
    bool unavailable = false; // the source offers no positioning method
    double watchSeconds = 8.0;
    int stopSerial = 0;
};

// The position source the current location comes from: the system's default source (Qt Positioning's
// plug-ins), made on the main thread. Tests install fakes (KwCurrentLocationWatcher::SetSourceFactory).
extern KwService<KwCurrentLocationWatcher::SourceFactory> gLocationSourceFactory;
