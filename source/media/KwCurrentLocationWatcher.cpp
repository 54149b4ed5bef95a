/*
 * Runs a positioning source for a limited time per request and passes each valid position to
 * KwCoreLocation. Shared makes the one watcher, and Request either calls StartOnMainThread
 * directly or queues it there. The first start makes and connects the source, and later starts
 * reuse it. A timer or an access error ends the updates through Stop, while SetSourceFactory
 * resets the state so that the next request makes a new source.
 */
#include "KwCurrentLocationWatcher.h"

#include "imaging/KwCoreLocation.h"

#include "core/KwPrint.h"
#include "core/KwQtEdge.h"
#include "core/KwStatus.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtPositioning/QGeoPositionInfoSource>

#include <cmath>

namespace {

QGeoPositionInfoSource* SystemSource(QObject* parent)
{
    return QGeoPositionInfoSource::createDefaultSource(parent);
}

KwCurrentLocationWatcher* gWatcher = nullptr;

bool OnMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

KwService<KwCurrentLocationWatcher::SourceFactory>
    gLocationSourceFactory("current location's position source", "tests (the system's source serves)",
                           &SystemSource);

KwCurrentLocationWatcher::KwCurrentLocationWatcher(QObject* parent) : QObject(parent) {}

KwCurrentLocationWatcher* KwCurrentLocationWatcher::Shared()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    if (!gWatcher && OnMainThread()) {
        gWatcher = new KwCurrentLocationWatcher(app);
        // The application object deletes its child watcher; clearing the pointer keeps Shared from
        // returning a deleted object and lets a later application object get a new one.
        QObject::connect(gWatcher, &QObject::destroyed, [] { gWatcher = nullptr; });
    }
    return gWatcher;
}

void KwCurrentLocationWatcher::SetSourceFactory(SourceFactory factory)
{
    gLocationSourceFactory.Install(factory);
    if (gWatcher) gWatcher->ForgetSource();
}

// Deleting the source also drops its connections, so no late position arrives from it. Raising
// stopSerial makes the timer of its request return early instead of stopping a request on the next
// source.
void KwCurrentLocationWatcher::ForgetSource()
{
    delete source;
    source = nullptr;
    sourceTried = false;
    denied = false;
    unavailable = false;
    requesting = false;
    stopSerial++;
}

void KwCurrentLocationWatcher::SetWatchSeconds(double seconds)
{
    // Read when a request starts its timer, so a running request keeps its length.
    watchSeconds = seconds;
}

KwLocation KwCurrentLocationWatcher::LocationOf(const QGeoPositionInfo& info)
{
    KwLocation location;
    const QGeoCoordinate coordinate = info.coordinate();
    location.latitude = coordinate.latitude();
    location.longitude = coordinate.longitude();
    // A two-dimensional position has NaN as its altitude, which becomes 0 here.
    location.altitude = std::isnan(coordinate.altitude()) ? 0 : coordinate.altitude();
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
        location.horizontalAccuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    if (info.hasAttribute(QGeoPositionInfo::VerticalAccuracy))
        location.verticalAccuracy = info.attribute(QGeoPositionInfo::VerticalAccuracy);
    location.timestamp = info.timestamp().isValid() ? KwReferenceTimeOf(info.timestamp()) : KwLocationNow();
    return location;
}

bool KwCurrentLocationWatcher::Request()
{
    if (OnMainThread()) return StartOnMainThread();
    // The source belongs to the main thread: the request is handed over and answered from what is
    // known so far.
    QMetaObject::invokeMethod(
        this, [this] { KwRunAtQtEdge("KwCurrentLocationWatcher::Request", [this] { StartOnMainThread(); }); },
        Qt::QueuedConnection);
    // True means only that nothing known so far rules the request out; before the first start,
    // with sourceTried false, the answer is true.
    return !denied && !unavailable && (!sourceTried || source);
}

bool KwCurrentLocationWatcher::StartOnMainThread()
{
    if (denied) return false;
    if (requesting) return true;
    if (!sourceTried) {
        // Set before the factory runs, so a null result is remembered and the factory is not asked
        // again until ForgetSource.
        sourceTried = true;
        source = gLocationSourceFactory.Get()(this);
        if (!source) {
            KwPrint("Current location: no position source is available");
            return false;
        }
        connect(source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo& info) {
            KwRunAtQtEdge("KwCurrentLocationWatcher position", [&] {
                if (!info.isValid()) return;
                answered = true;
                KwCoreLocation::SetCurrentLocation(LocationOf(info));
            });
        });
        connect(source, &QGeoPositionInfoSource::errorOccurred, this,
                [this](QGeoPositionInfoSource::Error error) {
                    if (error == QGeoPositionInfoSource::NoError) return;
                    KwPrint("Current location: the position source failed (error %d)", int(error));
                    if (error == QGeoPositionInfoSource::AccessError) {
                        denied = true;
                        Stop();
                    }
                });
    }
    if (!source) return false;
    // A positioning plug-in without its service (GeoClue not running) makes a source that knows no way
    // to position and would never answer.
    unavailable = source->supportedPositioningMethods() == QGeoPositionInfoSource::NoPositioningMethods;
    if (unavailable) {
        KwPrint("Current location: no location source (%@ offers no positioning method)",
                source->sourceName());
        return false;
    }
    // Set before startUpdates, since a source may report an error from within that call and Stop
    // ends the updates only while requesting is set.
    requesting = true;
    answered = false;
    source->startUpdates();
    // Each start takes its own number for its timer to compare. With watchSeconds at 8.0 the timer
    // fires after 8000 ms.
    const int serial = ++stopSerial;
    QTimer::singleShot(int(watchSeconds * 1000), this, [this, serial] {
        if (serial != stopSerial) return;
        if (!answered)
            KwPrint("Current location: no location source answered within %.0f s (%@)", watchSeconds,
                    source ? source->sourceName() : QString());
        Stop();
    });
    return true;
}

void KwCurrentLocationWatcher::Stop()
{
    // The source stays in place with its connections, so the next request starts it again without
    // connecting twice.
    if (source && requesting) source->stopUpdates();
    requesting = false;
}
