#pragma once

#include <QtCore/QAbstractAnimation>
#include <QtCore/QByteArray>
#include <QtCore/QEasingCurve>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

// One running animation of views: a Qt animation that drives tracks, each of which changes one thing of
// one view under a key ("opacity", "position", "transform", "backgroundColor", "textColor", or the key
// of an effect such as "shake-hor-animation"). A track of a view and key replaces the running track of
// the same view and key in any other animation, which stops once it has none left (not finished).
//
// The body form (Animate) is the framework's view animation: the property setters of KwViewProps called
// inside the body become tracks from the present value to the new one. Cancelling a track puts its view
// in the track's end state; the animation's completion then reports "not finished".
//
// The duration is one pass; with auto-reverse a loop is the pass forth and back. Time comes from Qt's
// animation timer, which tests replace by KwAnimationClock. Main thread only.
class KwViewAnimation : public QAbstractAnimation
{
    Q_OBJECT

public:
    using Completion = std::function<void(bool finished)>;

    struct Track
    {
        QPointer<QWidget> view;
        QByteArray key;
        // Called with the progress 0..1 after the timing curve, and with the seconds since the start.
        std::function<void(double progress, double seconds)> step;
        // Puts the view in the track's end state.
        std::function<void()> finish;
        // Whether the track replaces running tracks of the same view and key (the effects that run
        // several tracks under one key, such as pulse rings, do not).
        bool replaces = true;
    };

    KwViewAnimation(double seconds, const QEasingCurve& curve);
    ~KwViewAnimation() override;

    void AddTrack(Track track);
    void SetAutoReverse(bool autoReverse);
    // The number of loops (at least 1).
    void SetLoops(int loops);
    void SetCompletion(Completion completion);
    // Starts the animation; one without tracks completes at once (finished).
    void Start();
    double GetSeconds() const { return seconds; }
    const QEasingCurve& GetCurve() const { return curve; }

    // Runs body as a view animation of the duration and curve: with a duration above 0 while view
    // animations are on, the property changes made in the body are animated and the completion runs
    // when they end (at once, finished, when the body changed nothing); otherwise the body's changes
    // apply at once and the completion runs at once, finished.
    // The loops and auto-reverse are those of SetLoops and SetAutoReverse.
    static void Animate(double seconds, const QEasingCurve& curve, const std::function<void()>& body,
                        Completion completion, int loops = 1, bool autoReverse = false);
    // The animation whose body is running, else null.
    static KwViewAnimation* Current();

    // View animations on or off (off: every body applies at once).
    static void SetEnabled(bool enabled);
    static bool IsEnabled();

    // Whether a track of the view or of any view inside it runs under the key (null: any key).
    static bool DoesViewAnimate(const QWidget* view, const char* key);
    // Ends the tracks of the view and of the views inside it under the key (null: every key), each in
    // its end state.
    static void Cancel(const QWidget* view, const char* key);

    int duration() const override;

protected:
    void updateCurrentTime(int currentTime) override;
    void updateState(State newState, State oldState) override;

private:
    void RemoveTrackAt(size_t index, bool finishIt);
    void EndIfEmpty();
    void Finish(bool finished);

    double seconds;
    QEasingCurve curve;
    bool autoReverse = false;
    int loops = 1;
    bool ended = false;
    bool stopping = false;
    std::vector<Track> tracks;
    Completion completion;
};
