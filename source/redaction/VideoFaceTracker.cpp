// The only file that uses OpenCV's motion measurement (pyramidal Lucas-Kanade).
#include "VideoFaceTracker.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <optional>
#include <vector>

namespace {

// Motion is measured on a grey copy at most this long.
constexpr int kTrackSide = 960;
// Lucas-Kanade's window and pyramid.
const cv::Size kWindow(21, 21);
constexpr int kLevels = 3;
// A point is followed when it comes back within this many pixels of where it started.
constexpr float kMaxRoundTrip = 1.0f;
// A point fits a motion when the motion puts it within this many pixels of where it went.
constexpr double kFitTolerance = 2.0;
// Points on the view (columns; the rows follow its shape) and on each face (a square grid).
constexpr int kViewColumns = 20;
constexpr int kFacePoints = 6;
// A face narrower than this in the grey copy is moved with the view: it has too few pixels to follow.
constexpr double kMinTrackedFace = 12;
// Motion smaller than this (pixels of the grey copy, and scale) is noise: a still picture stays still.
constexpr double kStillShift = 0.2;
constexpr double kStillScale = 0.003;
// The mean grey difference (0-255) between a frame and the one before it moved by the measured motion,
// above which the shot has changed.
constexpr double kCutDifference = 28;

// p' = scale * p + shift, in pixels of the grey copy.
struct Motion
{
    double scale = 1;
    cv::Point2d shift{0, 0};

    cv::Point2d Apply(cv::Point2d p) const { return scale * p + shift; }
    bool IsStill() const
    {
        return std::fabs(scale - 1) < kStillScale && std::fabs(shift.x) < kStillShift &&
               std::fabs(shift.y) < kStillShift;
    }
};

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + long(mid), values.end());
    return values[mid];
}

// The scale and shift that best carry the points from to the points to: medians first (robust to the
// points that went astray), then least squares over the points the medians explain. Nothing when fewer
// than minInliers points fit.
std::optional<Motion> FitMotion(const std::vector<cv::Point2d>& from, const std::vector<cv::Point2d>& to,
                                size_t minInliers)
{
    if (from.size() < 3 || from.size() < minInliers) return std::nullopt;
    std::vector<double> xs, ys, xt, yt;
    for (size_t i = 0; i < from.size(); ++i) {
        xs.push_back(from[i].x), ys.push_back(from[i].y);
        xt.push_back(to[i].x), yt.push_back(to[i].y);
    }
    // An enlargement keeps the order of coordinates, so the medians correspond.
    const cv::Point2d mf(Median(xs), Median(ys)), mt(Median(xt), Median(yt));
    std::vector<double> ratios;
    for (size_t i = 0; i < from.size(); ++i) {
        const double d = cv::norm(from[i] - mf);
        if (d > 4) ratios.push_back(cv::norm(to[i] - mt) / d);
    }
    Motion motion;
    motion.scale = ratios.size() >= 2 ? Median(ratios) : 1.0;
    motion.shift = mt - motion.scale * mf;
    std::vector<size_t> inliers;
    for (size_t i = 0; i < from.size(); ++i)
        if (cv::norm(motion.Apply(from[i]) - to[i]) <= kFitTolerance) inliers.push_back(i);
    if (inliers.size() < minInliers) return std::nullopt;
    // Least squares over the inliers: scale from the spread about the means, then the shift.
    cv::Point2d a(0, 0), b(0, 0);
    for (size_t i : inliers) a += from[i], b += to[i];
    a *= 1.0 / double(inliers.size()), b *= 1.0 / double(inliers.size());
    double num = 0, den = 0;
    for (size_t i : inliers) {
        const cv::Point2d p = from[i] - a, q = to[i] - b;
        num += p.dot(q), den += p.dot(p);
    }
    if (den > 1e-6) motion.scale = std::clamp(num / den, 0.5, 2.0);
    motion.shift = b - motion.scale * a;
    return motion;
}

// The frame in grey, at most kTrackSide long; factor: grey pixels per frame pixel.
cv::Mat GreyCopy(const QImage& frame, double* factor)
{
    QImage pixels = frame;
    if (pixels.format() != QImage::Format_RGB32 && pixels.format() != QImage::Format_ARGB32 &&
        pixels.format() != QImage::Format_ARGB32_Premultiplied)
        pixels = frame.convertToFormat(QImage::Format_RGB32);
    if (pixels.isNull()) return cv::Mat();
    // Bytes B, G, R, A in memory (little-endian 32-bit pixels).
    const cv::Mat bgra(pixels.height(), pixels.width(), CV_8UC4, const_cast<uchar*>(pixels.constBits()),
                       size_t(pixels.bytesPerLine()));
    cv::Mat grey;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    const int longSide = std::max(pixels.width(), pixels.height());
    *factor = 1;
    if (longSide > kTrackSide) {
        *factor = double(kTrackSide) / longSide;
        cv::Mat small;
        cv::resize(grey, small,
                   cv::Size(std::max(1, int(std::lround(pixels.width() * *factor))),
                            std::max(1, int(std::lround(pixels.height() * *factor)))),
                   0, 0, cv::INTER_AREA);
        grey = small;
    }
    return grey;
}

struct Track
{
    DetectedFaceRegion face;
    int missedWholeScans = 0;
};

// The face box in pixels of a picture of the size.
cv::Rect2d BoxOf(const DetectedFaceRegion& face, cv::Size2d size)
{
    const double w = face.faceWidthPercent() * size.width, h = face.faceHeightPercent() * size.height;
    return {face.faceCenterX() * size.width - w / 2, face.faceCenterY() * size.height - h / 2, w, h};
}

double Overlap(const cv::Rect2d& a, const cv::Rect2d& b)
{
    const double common = (a & b).area();
    const double all = a.area() + b.area() - common;
    return all > 0 ? common / all : 0;
}

// Whether two boxes show one face: they overlap well, or each one's centre lies in the other.
bool SameFace(const cv::Rect2d& a, const cv::Rect2d& b)
{
    const cv::Point2d ca(a.x + a.width / 2, a.y + a.height / 2), cb(b.x + b.width / 2, b.y + b.height / 2);
    return Overlap(a, b) >= 0.3 || (a.contains(cb) && b.contains(ca));
}

// The face moved by the motion (grey pixels of a copy of the size).
DetectedFaceRegion Moved(const DetectedFaceRegion& f, const Motion& m, cv::Size2d size)
{
    const auto point = [&](double x, double y) {
        const cv::Point2d p = m.Apply({x * size.width, y * size.height});
        return cv::Point2d(p.x / size.width, p.y / size.height);
    };
    const cv::Point2d eyes = point(f.eyeMidX(), f.eyeMidY());
    const cv::Point2d centre = point(f.faceCenterX(), f.faceCenterY());
    return DetectedFaceRegion(eyes.x, eyes.y, f.eyeDistancePercent() * m.scale, f.eyeAngleRadians(), centre.x,
                              centre.y, std::min(1.0, f.faceWidthPercent() * m.scale),
                              std::min(1.0, f.faceHeightPercent() * m.scale));
}

// A frame taken ahead: what the frames before it tell of it, and its scan, started at once.
struct FrameAhead
{
    bool followable = false; // false: a null frame, whose faces cannot be found
    cv::Size frameSize;
    cv::Size2d greySize;
    std::vector<cv::Mat> pyramid;
    bool cut = false;
    Motion view; // how the view moved from the frame before (not a cut)
    bool scanned = false, whole = false;
    std::future<FaceScanResult> scan;
};

// The points followed from one grey copy to the next, and which of them were followed well: they stay
// inside the view and come back to where they started.
std::vector<bool> FollowPoints(const std::vector<cv::Mat>& fromPyramid, const std::vector<cv::Mat>& toPyramid,
                               cv::Size2d size, const std::vector<cv::Point2f>& from,
                               std::vector<cv::Point2f>& to)
{
    to.clear();
    if (from.empty()) return {};
    std::vector<cv::Point2f> back;
    std::vector<uchar> status, backStatus;
    std::vector<float> error;
    cv::calcOpticalFlowPyrLK(fromPyramid, toPyramid, from, to, status, error, kWindow, kLevels);
    cv::calcOpticalFlowPyrLK(toPyramid, fromPyramid, to, back, backStatus, error, kWindow, kLevels);
    const cv::Rect2f inside(0, 0, float(size.width), float(size.height));
    std::vector<bool> good(from.size());
    for (size_t i = 0; i < from.size(); ++i)
        good[i] = status[i] && backStatus[i] && inside.contains(to[i]) &&
                  cv::norm(back[i] - from[i]) <= kMaxRoundTrip;
    return good;
}

// The motion of the points [begin, end) that were followed well.
std::optional<Motion> FitFollowed(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to,
                                  const std::vector<bool>& good, size_t begin, size_t end, size_t minInliers)
{
    std::vector<cv::Point2d> a, b;
    for (size_t i = begin; i < end; ++i)
        if (good[i]) a.emplace_back(from[i]), b.emplace_back(to[i]);
    return FitMotion(a, b, std::max<size_t>(minInliers, (a.size() + 1) / 2));
}

} // namespace

struct VideoFaceTracker::State
{
    Cadence cadence;
    Counts counts;
    std::deque<FrameAhead> ahead;

    // Taking frames ahead: the last frame's grey copy and pyramid, and when it was scanned.
    cv::Mat lastGrey;
    std::vector<cv::Mat> lastPyramid;
    int framesSinceWhole = 0;
    int framesSinceScan = 0;
    // The motion of the view since the last whole scan: where that frame's view lies in this one.
    Motion sinceWhole;

    // Following the faces, frame after frame: the last frame's pyramid and the faces in it.
    std::vector<cv::Mat> pyramid;
    std::vector<Track> tracks;
    int64_t found = 0;

    void TakeAhead(const QImage& frame);
    // How the view moved from the last frame to this one; nothing when the shot changed.
    std::optional<Motion> ViewMotion(const cv::Mat& next, const std::vector<cv::Mat>& nextPyramid) const;
    bool WantsWholeScan(cv::Size2d size) const;
    // Moves the faces from the last frame to this one, each by the motion of the points on it (the view's
    // where it has too few).
    void FollowFaces(const FrameAhead& next);
    void Merge(const FaceScanResult& scan, bool whole, bool cut, cv::Size2d frameSize);
};

std::optional<Motion> VideoFaceTracker::State::ViewMotion(const cv::Mat& next,
                                                          const std::vector<cv::Mat>& nextPyramid) const
{
    const cv::Size2d size(lastGrey.cols, lastGrey.rows);
    // A grid over the view: most of its points must follow one motion, and the frame moved by it must
    // look like the last one; otherwise the shot has changed.
    std::vector<cv::Point2f> from, to;
    const int rows = std::max(4, int(std::lround(kViewColumns * size.height / size.width)));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kViewColumns; ++c)
            from.emplace_back(float(size.width * (0.04 + 0.92 * (c + 0.5) / kViewColumns)),
                              float(size.height * (0.04 + 0.92 * (r + 0.5) / rows)));
    const std::vector<bool> good = FollowPoints(lastPyramid, nextPyramid, size, from, to);
    const std::optional<Motion> view = FitFollowed(from, to, good, 0, from.size(), (from.size() * 2 + 4) / 5);
    if (!view) return std::nullopt;
    double difference = 0;
    int compared = 0;
    for (const cv::Point2f& p : from) {
        const cv::Point2d q = view->Apply(cv::Point2d(p));
        if (q.x < 0 || q.y < 0 || q.x > size.width - 1 || q.y > size.height - 1) continue;
        difference += std::fabs(double(lastGrey.at<uchar>(int(p.y), int(p.x))) -
                                double(next.at<uchar>(int(q.y), int(q.x))));
        ++compared;
    }
    // Single pixels are noisy: only a large mean counts.
    if (compared > 0 && difference / compared > kCutDifference) return std::nullopt;
    return view;
}

void VideoFaceTracker::State::FollowFaces(const FrameAhead& next)
{
    const cv::Size2d size = next.greySize;
    // A grid over each face large enough to be followed.
    std::vector<cv::Point2f> from, to;
    std::vector<size_t> faceStart;
    for (const Track& track : tracks) {
        faceStart.push_back(from.size());
        const cv::Rect2d box = BoxOf(track.face, size);
        if (box.width < kMinTrackedFace) continue;
        for (int r = 0; r < kFacePoints; ++r)
            for (int c = 0; c < kFacePoints; ++c)
                from.emplace_back(float(box.x + box.width * (0.2 + 0.6 * (c + 0.5) / kFacePoints)),
                                  float(box.y + box.height * (0.2 + 0.6 * (r + 0.5) / kFacePoints)));
    }
    faceStart.push_back(from.size());
    const std::vector<bool> good = FollowPoints(pyramid, next.pyramid, size, from, to);
    for (size_t t = 0; t < tracks.size(); ++t) {
        std::optional<Motion> motion;
        if (faceStart[t + 1] > faceStart[t])
            motion = FitFollowed(from, to, good, faceStart[t], faceStart[t + 1], 8);
        if (!motion) motion = next.view;
        if (!motion->IsStill()) tracks[t].face = Moved(tracks[t].face, *motion, size);
    }
    // Faces that have left the view go; two faces that have come to lie on one another are one.
    std::vector<Track> kept;
    for (Track& track : tracks) {
        const DetectedFaceRegion& f = track.face;
        if (f.faceCenterX() < 0 || f.faceCenterX() > 1 || f.faceCenterY() < 0 || f.faceCenterY() > 1)
            continue;
        const cv::Rect2d box = BoxOf(f, size);
        if (std::any_of(kept.begin(), kept.end(),
                        [&](const Track& k) { return Overlap(BoxOf(k.face, size), box) > 0.6; }))
            continue;
        kept.push_back(std::move(track));
    }
    tracks = std::move(kept);
}

bool VideoFaceTracker::State::WantsWholeScan(cv::Size2d size) const
{
    if (framesSinceWhole >= cadence.wholeScanFrames) return true;
    if (framesSinceWhole < cadence.minWholeScanGap) return false;
    const double zoom = sinceWhole.scale;
    if (zoom > cadence.zoomChange || zoom < 1 / cadence.zoomChange) return true;
    // The last whole scan's view, as it lies in this frame's; what of this view lies outside it is new.
    const cv::Rect2d scanned(sinceWhole.shift.x, sinceWhole.shift.y, size.width * zoom, size.height * zoom);
    const double seen = (scanned & cv::Rect2d(0, 0, size.width, size.height)).area();
    return 1 - seen / (size.width * size.height) > cadence.newViewFraction;
}

void VideoFaceTracker::State::Merge(const FaceScanResult& scan, bool whole, bool cut, cv::Size2d frameSize)
{
    std::vector<bool> matched(tracks.size(), false);
    std::vector<Track> added;
    for (const DetectedFaceRegion& face : scan.faces) {
        const cv::Rect2d box = BoxOf(face, frameSize);
        // The best overlapping face not yet matched by this scan.
        size_t best = tracks.size();
        double bestOverlap = -1;
        for (size_t t = 0; t < tracks.size(); ++t) {
            if (matched[t]) continue;
            const cv::Rect2d other = BoxOf(tracks[t].face, frameSize);
            if (!SameFace(box, other)) continue;
            const double overlap = Overlap(box, other);
            if (overlap > bestOverlap) best = t, bestOverlap = overlap;
        }
        if (best < tracks.size()) {
            matched[best] = true;
            tracks[best].face = face;
            tracks[best].missedWholeScans = 0;
        } else if (std::none_of(added.begin(), added.end(),
                                [&](const Track& a) { return SameFace(BoxOf(a.face, frameSize), box); })) {
            added.push_back(Track{face, 0});
        }
    }
    std::vector<Track> kept;
    for (size_t t = 0; t < tracks.size(); ++t) {
        if (!matched[t] && whole) {
            // A new shot keeps only what its first scan finds.
            if (cut || ++tracks[t].missedWholeScans >= cadence.missedWholeScans) continue;
        }
        kept.push_back(std::move(tracks[t]));
    }
    found += int64_t(added.size());
    for (Track& track : added) kept.push_back(std::move(track));
    tracks = std::move(kept);
}

VideoFaceTracker::VideoFaceTracker(Cadence cadence) : state(std::make_unique<State>())
{
    state->cadence = cadence;
    state->cadence.wholeScanFrames = std::max(1, cadence.wholeScanFrames);
    state->cadence.quickScanFrames = std::max(1, cadence.quickScanFrames);
    state->cadence.missedWholeScans = std::max(1, cadence.missedWholeScans);
}

VideoFaceTracker::VideoFaceTracker() : VideoFaceTracker(Cadence()) {}

// Scans still running are waited for (their futures end with them).
VideoFaceTracker::~VideoFaceTracker() = default;

int64_t VideoFaceTracker::FacesFound() const
{
    return state->found;
}

VideoFaceTracker::Counts VideoFaceTracker::GetCounts() const
{
    return state->counts;
}

int VideoFaceTracker::FramesAhead() const
{
    return int(state->ahead.size());
}

void VideoFaceTracker::Ahead(const QImage& frame)
{
    state->TakeAhead(frame);
}

void VideoFaceTracker::State::TakeAhead(const QImage& frame)
{
    ++counts.frames;
    FrameAhead& next = ahead.emplace_back();
    if (frame.isNull()) return;
    double factor = 1;
    const cv::Mat grey = GreyCopy(frame, &factor);
    if (grey.empty()) return;
    next.followable = true;
    next.frameSize = cv::Size(frame.width(), frame.height());
    next.greySize = cv::Size2d(grey.cols, grey.rows);
    cv::buildOpticalFlowPyramid(grey, next.pyramid, kWindow, kLevels);

    // A frame of another size, or one that does not follow from the last, starts a new shot.
    std::optional<Motion> view;
    if (!lastGrey.empty() && lastGrey.size() == grey.size()) view = ViewMotion(grey, next.pyramid);
    next.cut = !view;
    if (view) {
        next.view = *view;
        if (!view->IsStill()) {
            sinceWhole.scale *= view->scale;
            sinceWhole.shift = view->scale * sinceWhole.shift + view->shift;
        }
    }
    lastGrey = grey;
    lastPyramid = next.pyramid;
    if (next.cut && counts.frames > 1) ++counts.cuts;

    // Which frames are scanned follows from the frames alone, never from what a scan found: the scan
    // starts now, on a thread of its own, and whatever the timing every frame gets the same faces.
    ++framesSinceWhole;
    ++framesSinceScan;
    next.whole = next.cut || WantsWholeScan(next.greySize);
    next.scanned = next.whole || framesSinceScan >= cadence.quickScanFrames;
    if (!next.scanned) return;
    framesSinceScan = 0;
    if (next.whole) {
        ++counts.wholeScans;
        framesSinceWhole = 0;
        sinceWhole = Motion();
    } else {
        ++counts.quickScans;
    }
    const VisionFaceDetector::Depth depth =
        next.whole ? VisionFaceDetector::Depth::Whole : VisionFaceDetector::Depth::Quick;
    // The scan has a copy of its own: the caller's pixels may go before it ends (a failed export).
    next.scan = std::async(std::launch::async | std::launch::deferred, [copy = frame.copy(), depth] {
        return VisionFaceDetector::DetectFacesSync(copy, depth);
    });
}

FaceScanResult VideoFaceTracker::Next(const QImage& frame)
{
    State& s = *state;
    if (s.ahead.empty()) s.TakeAhead(frame);
    FrameAhead next = std::move(s.ahead.front());
    s.ahead.pop_front();
    if (!next.followable) return FaceScanResult{true, {}};

    if (!next.cut && !s.pyramid.empty()) s.FollowFaces(next);
    s.pyramid = std::move(next.pyramid);
    if (next.scanned) {
        const FaceScanResult scan = next.scan.get();
        if (scan.failed) return scan;
        s.Merge(scan, next.whole, next.cut, cv::Size2d(next.frameSize.width, next.frameSize.height));
    }
    FaceScanResult result;
    for (const Track& track : s.tracks) result.faces.push_back(track.face);
    return result;
}
