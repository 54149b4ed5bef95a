#pragma once

#include <QtCore/QObject>
#include <QtCore/QVariant>

// The "TsPhotoFaceScanDidFinish" notice: the canvas's photo display tells it after every face scan of
// the current photo, with the number of faces found (a negative number when the scan failed) as the
// object. Listeners connect to didFinish of the one instance; everything runs on the main thread.
class FaceScanNotifier : public QObject
{
    Q_OBJECT

public:
    static FaceScanNotifier& Instance();
    // Tells every listener; object is the number of faces, or null / not a number when there is none.
    void Post(const QVariant& object);

signals:
    void didFinish(const QVariant& object);
};
