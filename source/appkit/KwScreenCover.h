#pragma once

#include "KwPage.h"

#include <QtGui/QColor>

#include <cstdint>

class QPropertyAnimation;

// The orientation lock: while locked, only the current orientation is enabled. The mask saved by the
// lock; 0 when not locked.
extern uint32_t enabledOrientationsMask0;
void KwApp_LockOrientation();
void KwApp_UnlockOrientation();
// Reads the window's shape again. Forced, the orientation is forgotten first so that the same one is
// reported again; otherwise it is reported when the window's width or the implied orientation changed.
void KwApp_RefreshOrientation(bool force);

// The screen cover: a translucent overlay over the whole main window that progress pages, banners and
// dialogs put behind themselves. Uses nest: the cover goes when the last use ends. An invalid colour
// means "#UI-DARKEN-COLOR"; a duration of -1 (or the unset value 234487808) means 0.45 s. A fully
// transparent cover lets clicks through and neither fades in nor out. Main thread only.
class KwScreenCoverPage : public KwPage
{
    Q_OBJECT
    Q_PROPERTY(QColor coverColor READ GetCoverColor WRITE SetCoverColor)

public:
    explicit KwScreenCoverPage(QWidget* window);
    QColor GetCoverColor() const { return color_; }
    void SetCoverColor(const QColor& color);
    // Fades the colour over the seconds (at once for 0), then runs the job when given.
    void FadeTo(const QColor& color, double seconds, std::function<void()> finished = {});
    bool IsFading() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_ = Qt::transparent;
    QPropertyAnimation* fade_ = nullptr;
};

KwScreenCoverPage* KwApp_PresentScreenCover(const QColor& color = QColor(), double duration = -1);
// Ends one use 0.1 s later; the last one fades the cover out and removes it.
void KwApp_DismissScreenCover(double duration = -1);
// Removes the cover at once, whatever its uses.
void KwApp_CleanUpScreenCover();
int KwApp_GetScreenCoverUsage();
KwScreenCoverPage* KwApp_GetScreenCover();
