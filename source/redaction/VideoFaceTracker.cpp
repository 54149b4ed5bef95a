// The only file that uses OpenCV's motion measurement (pyramidal Lucas-Kanade).
#include "VideoFaceTracker.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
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

} // namespace

struct VideoFaceTracker::State
{
    Cadence cadence;
    std::vector<Track> tracks;
    int64_t found = 0;
    Counts counts;

    cv::Mat grey;                 // the last frame's grey copy
    std::vector<cv::Mat> pyramid; // and its pyramid
    int framesSinceWhole = 0;
    int framesSinceScan = 0;
    // The motion of the view since the last whole scan: where that frame's view lies in this one.
    Motion sinceWhole;

    // Moves the faces from the last frame to this one; false when the shot changed.
    bool Follow(const cv::Mat& next, const std::vector<cv::Mat>& nextPyramid);
    void Merge(const FaceScanResult& scan, bool whole, bool cut, cv::Size2d frameSize);
    bool WantsWholeScan(cv::Size2d size) const;
};

bool VideoFaceTracker::State::Follow(const cv::Mat& next, const std::vector<cv::Mat>& nextPyramid)
{
    const cv::Size2d size(grey.cols, grey.rows);
    // The points: a grid over the view, then a grid over each face large enough to be followed.
    std::vector<cv::Point2f> from;
    const int rows = std::max(4, int(std::lround(kViewColumns * size.height / size.width)));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kViewColumns; ++c)
            from.emplace_back(float(size.width * (0.04 + 0.92 * (c + 0.5) / kViewColumns)),
                              float(size.height * (0.04 + 0.92 * (r + 0.5) / rows)));
    const size_t viewPoints = from.size();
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

    std::vector<cv::Point2f> to, back;
    std::vector<uchar> status, backStatus;
    std::vector<float> error;
    cv::calcOpticalFlowPyrLK(pyramid, nextPyramid, from, to, status, error, kWindow, kLevels);
    cv::calcOpticalFlowPyrLK(nextPyramid, pyramid, to, back, backStatus, error, kWindow, kLevels);
    const cv::Rect2f inside(0, 0, float(size.width), float(size.height));
    const auto good = [&](size_t i) {
        return status[i] && backStatus[i] && inside.contains(to[i]) &&
               cv::norm(back[i] - from[i]) <= kMaxRoundTrip;
    };
    const auto fit = [&](size_t begin, size_t end, size_t minInliers) -> std::optional<Motion> {
        std::vector<cv::Point2d> a, b;
        for (size_t i = begin; i < end; ++i)
            if (good(i)) a.emplace_back(from[i]), b.emplace_back(to[i]);
        return FitMotion(a, b, std::max<size_t>(minInliers, (a.size() + 1) / 2));
    };

    // The view: most of its points must follow one motion, and the frame moved by it must look like the
    // last one; otherwise the shot has changed.
    const std::optional<Motion> view = fit(0, viewPoints, (viewPoints * 2 + 4) / 5);
    bool cut = !view;
    if (view) {
        double difference = 0;
        int compared = 0;
        for (size_t i = 0; i < viewPoints; ++i) {
            const cv::Point2d q = view->Apply(cv::Point2d(from[i]));
            if (q.x < 0 || q.y < 0 || q.x > size.width - 1 || q.y > size.height - 1) continue;
            difference += std::fabs(double(grey.at<uchar>(int(from[i].y), int(from[i].x))) -
                                    double(next.at<uchar>(int(q.y), int(q.x))));
            ++compared;
        }
        // Single pixels are noisy: only a large mean counts.
        cut = compared > 0 && difference / compared > kCutDifference;
    }
    if (cut) return false;

    const Motion still;
    for (size_t t = 0; t < tracks.size(); ++t) {
        std::optional<Motion> motion;
        if (faceStart[t + 1] > faceStart[t]) motion = fit(faceStart[t], faceStart[t + 1], 8);
        if (!motion) motion = view;
        if (!motion->IsStill()) tracks[t].face = Moved(tracks[t].face, *motion, size);
    }
    if (!view->IsStill()) {
        sinceWhole.scale *= view->scale;
        sinceWhole.shift = view->scale * sinceWhole.shift + view->shift;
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
    return true;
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

VideoFaceTracker::~VideoFaceTracker() = default;

int64_t VideoFaceTracker::FacesFound() const
{
    return state->found;
}

VideoFaceTracker::Counts VideoFaceTracker::GetCounts() const
{
    return state->counts;
}

FaceScanResult VideoFaceTracker::Next(const QImage& frame)
{
    State& s = *state;
    ++s.counts.frames;
    if (frame.isNull()) return FaceScanResult{true, {}};
    double factor = 1;
    cv::Mat grey = GreyCopy(frame, &factor);
    if (grey.empty()) return FaceScanResult{true, {}};
    std::vector<cv::Mat> pyramid;
    cv::buildOpticalFlowPyramid(grey, pyramid, kWindow, kLevels);
    const cv::Size2d greySize(grey.cols, grey.rows);

    // A frame of another size, or one that does not follow from the last, starts a new shot.
    bool cut = s.grey.empty() || s.grey.size() != grey.size();
    if (!cut) cut = !s.Follow(grey, pyramid);
    s.grey = grey;
    s.pyramid = std::move(pyramid);
    if (cut && s.counts.frames > 1) ++s.counts.cuts;

    ++s.framesSinceWhole;
    ++s.framesSinceScan;
    const bool whole = cut || s.WantsWholeScan(greySize);
    const bool quick = !whole && s.framesSinceScan >= s.cadence.quickScanFrames;
    if (whole || quick) {
        const FaceScanResult scan = VisionFaceDetector::DetectFacesSync(
            frame, whole ? VisionFaceDetector::Depth::Whole : VisionFaceDetector::Depth::Quick);
        if (scan.failed) return scan;
        s.Merge(scan, whole, cut, cv::Size2d(frame.width(), frame.height()));
        s.framesSinceScan = 0;
        if (whole) {
            ++s.counts.wholeScans;
            s.framesSinceWhole = 0;
            s.sinceWhole = Motion();
        } else {
            ++s.counts.quickScans;
        }
    }
    FaceScanResult result;
    for (const Track& track : s.tracks) result.faces.push_back(track.face);
    return result;
}
