/*
 * Runs view animations as heap objects that Qt's animation timer drives and that schedule their
 * own deletion. Animate builds one, keeps it on a stack while the body adds tracks, then starts
 * it; updateCurrentTime turns each tick into a progress value for the tracks' steps. A
 * process-wide list of running animations lets new tracks and cancels find the ones they affect.
 * Ends by time, replacement or cancel go through Finish, which acts once and reports to the
 * completion.
 */
#include "KwViewAnimation.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtCore/QThread>

#include <algorithm>
#include <cmath>

namespace {

QList<KwViewAnimation*>& RunningAnimations()
{
    static QList<KwViewAnimation*> running;
    return running;
}

// A stack, since a body may call Animate again; the innermost body is last.
std::vector<KwViewAnimation*>& Bodies()
{
    static std::vector<KwViewAnimation*> bodies;
    return bodies;
}

bool gViewAnimationsEnabled = true;

bool Covers(const QWidget* view, const QWidget* tracked)
{
    return tracked && (tracked == view || view->isAncestorOf(tracked));
}

bool KeyMatches(const char* key, const QByteArray& trackKey)
{
    return !key || trackKey == key;
}

// Rounds to whole milliseconds within 1 to 2000000000 for a positive time, so 0.0002 s gives 1,
// not 0. The negated test also sends NaN to 0.
int Milliseconds(double seconds)
{
    if (!(seconds > 0)) return 0;
    const double ms = std::round(seconds * 1000);
    return ms < 1 ? 1 : ms > 2e9 ? 2000000000 : int(ms);
}

} // namespace

KwViewAnimation::KwViewAnimation(double seconds, const QEasingCurve& curve) : seconds(seconds), curve(curve)
{
    // An animation still running when the application object goes (its views freed, the event loop
    // stopped) goes with it.
    QCoreApplication* app = QCoreApplication::instance();
    // A QObject's parent must live in the same thread.
    if (app && app->thread() == QThread::currentThread()) setParent(app);
}

KwViewAnimation::~KwViewAnimation()
{
    // Covers deletion in mid-run, where Finish was not called; the completion does not run then.
    RunningAnimations().removeAll(this);
}

void KwViewAnimation::AddTrack(Track track)
{
    if (!track.view) return;
    tracks.push_back(std::move(track));
    if (!tracks.back().replaces) return;
    const Track& added = tracks.back();
    // A newer track of the same view and key takes over from the present value.
    const QList<KwViewAnimation*> running = RunningAnimations();
    // Walks a copy because EndIfEmpty takes animations out of the shared list.
    for (KwViewAnimation* other : running) {
        if (other == this || other->ended) continue;
        for (size_t i = other->tracks.size(); i-- > 0;) {
            if (other->tracks[i].view == added.view && other->tracks[i].key == added.key)
                other->RemoveTrackAt(i, false);
        }
        other->EndIfEmpty();
    }
    // The new track is last and is kept; with 3 tracks, i takes 1, then 0.
    for (size_t i = tracks.size() - 1; i-- > 0;) {
        if (tracks[i].view == tracks.back().view && tracks[i].key == tracks.back().key)
            tracks.erase(tracks.begin() + long(i));
    }
}

void KwViewAnimation::SetAutoReverse(bool value)
{
    autoReverse = value;
}

void KwViewAnimation::SetLoops(int value)
{
    loops = value < 1 ? 1 : value;
}

void KwViewAnimation::SetCompletion(Completion value)
{
    completion = std::move(value);
}

void KwViewAnimation::Start()
{
    if (tracks.empty() || duration() == 0) {
        Finish(true);
        return;
    }
    // Qt counts the whole time in milliseconds of an int: longer runs loop without end instead (a
    // count of that size outlasts any session).
    setLoopCount(double(loops) * duration() > 2e9 ? -1 : loops);
    // Listed before start(), so that callbacks run by the first tick can already find and cancel
    // it.
    RunningAnimations().append(this);
    start();
}

void KwViewAnimation::Animate(double seconds, const QEasingCurve& curve, const std::function<void()>& body,
                              Completion completion, int loops, bool autoReverse)
{
    if (!(seconds > 0) || !gViewAnimationsEnabled) {
        if (body) body();
        if (completion) completion(true);
        return;
    }
    auto* animation = new KwViewAnimation(seconds, curve);
    animation->SetCompletion(std::move(completion));
    animation->SetLoops(loops);
    animation->SetAutoReverse(autoReverse);
    Bodies().push_back(animation);
    try {
        if (body) body();
    } catch (...) {
        // Unwinds the stack so Current() is right again; with tracks and completion cleared,
        // Finish only marks the end and schedules deletion.
        Bodies().pop_back();
        animation->tracks.clear();
        animation->completion = nullptr;
        animation->Finish(false);
        throw;
    }
    // Popped before Start, which may run the completion at once; changes made there must not join
    // this animation.
    Bodies().pop_back();
    animation->Start();
}

KwViewAnimation* KwViewAnimation::Current()
{
    return Bodies().empty() ? nullptr : Bodies().back();
}

void KwViewAnimation::SetEnabled(bool enabled)
{
    gViewAnimationsEnabled = enabled;
}

bool KwViewAnimation::IsEnabled()
{
    return gViewAnimationsEnabled;
}

bool KwViewAnimation::DoesViewAnimate(const QWidget* view, const char* key)
{
    if (!view) return false;
    for (const KwViewAnimation* animation : RunningAnimations()) {
        if (animation->ended) continue;
        for (const Track& track : animation->tracks) {
            if (Covers(view, track.view) && KeyMatches(key, track.key)) return true;
        }
    }
    return false;
}

void KwViewAnimation::Cancel(const QWidget* view, const char* key)
{
    if (!view) return;
    const QList<KwViewAnimation*> running = RunningAnimations();
    for (KwViewAnimation* animation : running) {
        // A finish or completion run for an earlier entry may have ended this one, so membership
        // is tested before the pointer is used.
        if (!RunningAnimations().contains(animation) || animation->ended) continue;
        for (size_t i = animation->tracks.size(); i-- > 0;) {
            // The finish of a removed track may have shortened the vector further.
            if (i >= animation->tracks.size()) continue;
            const Track& track = animation->tracks[i];
            if (Covers(view, track.view) && KeyMatches(key, track.key)) animation->RemoveTrackAt(i, true);
        }
        animation->EndIfEmpty();
    }
}

int KwViewAnimation::duration() const
{
    const int pass = Milliseconds(seconds);
    return autoReverse ? 2 * pass : pass;
}

void KwViewAnimation::updateCurrentTime(int currentTime)
{
    if (ended) return;
    const int pass = Milliseconds(seconds);
    if (pass <= 0) return;
    double linear = double(currentTime) / pass;
    // Folds the way back: with a pass of 200 ms, 300 ms gives 1.5, then 0.5.
    if (autoReverse && linear > 1) linear = 2 - linear;
    linear = std::clamp(linear, 0.0, 1.0);
    const double progress = curve.valueForProgress(linear);
    // Counts earlier loops too: loop index 2 of 400 ms at 100 ms gives 0.9 s.
    const double elapsed = (double(currentLoop()) * duration() + currentTime) / 1000.0;
    // A step may end tracks of this animation (a completion elsewhere, a cancel): walk a copy.
    const std::vector<Track> steps = tracks;
    for (const Track& track : steps) {
        if (track.view && track.step) track.step(progress, elapsed);
    }
}

void KwViewAnimation::updateState(State newState, State oldState)
{
    // The stopping flag tells EndIfEmpty's own stop() from a run that reached its end; other stops
    // count as finished.
    if (newState == Stopped && oldState != Stopped && !stopping) Finish(true);
}

void KwViewAnimation::RemoveTrackAt(size_t index, bool finishIt)
{
    // Taken out before its finish runs, as that callback may change the tracks. Callers follow
    // with EndIfEmpty.
    Track track = std::move(tracks[index]);
    tracks.erase(tracks.begin() + long(index));
    if (finishIt && track.view && track.finish) track.finish();
}

void KwViewAnimation::EndIfEmpty()
{
    if (ended || !tracks.empty()) return;
    stopping = true;
    stop();
    stopping = false;
    Finish(false);
}

void KwViewAnimation::Finish(bool finished)
{
    if (ended) return;
    // Set first, so that callbacks below that lead back here return at once.
    ended = true;
    RunningAnimations().removeAll(this);
    if (finished) {
        const std::vector<Track> ending = std::move(tracks);
        tracks.clear();
        for (const Track& track : ending) {
            if (track.view && track.finish) track.finish();
        }
    }
    tracks.clear();
    const Completion done = std::move(completion);
    completion = nullptr;
    // Deferred because Qt's timer or stop() may still be executing inside this object.
    deleteLater();
    if (done) done(finished);
}
