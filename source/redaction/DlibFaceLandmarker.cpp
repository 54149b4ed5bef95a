// The only file that includes dlib: its headers are heavy to compile, so they stay here.
#include "DlibFaceLandmarker.h"

#include "core/KwPrint.h"

#include <QtCore/QFileInfo>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/image_transforms/interpolation.h>
#include <dlib/serialize.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace {

// A model file larger than this is not the 68-point model (about 100 MB).
constexpr qint64 kMaxModelBytes = 512LL * 1024 * 1024;
// The predictor's points of the eye on the picture's left (the person's right eye) and of the other.
constexpr unsigned long kLeftEyeFirst = 36, kRightEyeFirst = 42, kEyePoints = 6;
// Faces smaller than the detector's 80-pixel window are found on a copy of twice the size; the analysis
// copy is at most 960 pixels long, so this stays bounded.
constexpr int kUpsampleBelowSide = 1000;

dlib::array2d<unsigned char> ToGray(const QImage& picture)
{
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    dlib::array2d<unsigned char> out(gray.height(), gray.width());
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x) out[y][x] = row[x];
    }
    return out;
}

} // namespace

struct DlibFaceLandmarker::Model
{
    QString path;
    std::mutex lock; // guards the loading
    bool tried = false;
    bool usable = false;
    QString error;
    dlib::frontal_face_detector detector; // copied for each request: detecting changes the detector
    dlib::shape_predictor predictor;      // read-only once loaded, shared by all requests
};

DlibFaceLandmarker::DlibFaceLandmarker(const QString& modelPath) : model_(std::make_unique<Model>())
{
    model_->path = modelPath;
}

DlibFaceLandmarker::~DlibFaceLandmarker() = default;

bool DlibFaceLandmarker::LoadModel()
{
    Model& m = *model_;
    std::lock_guard<std::mutex> guard(m.lock);
    if (m.tried) return m.usable;
    m.tried = true;
    const QFileInfo info(m.path);
    if (!info.exists()) {
        m.error = QStringLiteral("the face model \"%1\" is missing").arg(m.path);
    } else if (!info.isFile() || !info.isReadable() || info.size() <= 0 || info.size() > kMaxModelBytes) {
        m.error = QStringLiteral("the face model \"%1\" is not a readable model file").arg(m.path);
    } else {
        try {
            dlib::deserialize(m.path.toStdString()) >> m.predictor;
            if (m.predictor.num_parts() != 68) {
                m.error = QStringLiteral("the face model \"%1\" has %2 points, not 68")
                              .arg(m.path)
                              .arg(qulonglong(m.predictor.num_parts()));
            } else {
                m.detector = dlib::get_frontal_face_detector();
                m.usable = true;
            }
        } catch (const std::exception& e) {
            m.error = QStringLiteral("the face model \"%1\" cannot be read: %2")
                          .arg(m.path, QString::fromLocal8Bit(e.what()).simplified().left(200));
        } catch (...) {
            m.error = QStringLiteral("the face model \"%1\" cannot be read").arg(m.path);
        }
    }
    if (!m.usable) {
        m.predictor = dlib::shape_predictor();
        KwPrint("DlibFaceLandmarker: %@", m.error);
    }
    return m.usable;
}

namespace {

using Detections = std::vector<std::pair<double, dlib::rectangle>>;

} // namespace

// The detector's own steps (dlib's object_detector over scan_fhog_pyramid: a feature pyramid, each of the
// detector's filters over every level, its detections sorted by score, then the overlapping ones
// dropped), with the levels of the pyramid split among the parts. Each part makes the levels it needs
// from the picture itself, so that the parts never wait for one another.
class DlibFaceLandmarker::PyramidRequest : public FaceLandmarkRequest
{
public:
    PyramidRequest(Model& m, const QImage& picture) : model(m)
    {
        if (!model.usable || picture.isNull() || picture.width() < 1 || picture.height() < 1) return;
        try {
            gray = ToGray(picture);
            upsampled = std::max(picture.width(), picture.height()) < kUpsampleBelowSide;
            if (upsampled) dlib::pyramid_up(gray, larger, dlib::pyramid_down<2>());
            const Scanner& scanner = model.detector.get_scanner();
            // The number of levels, as the scanner counts them.
            dlib::rectangle rect = dlib::get_rect(Base());
            do {
                rect = Pyramid().rect_down(rect);
                ++levels;
            } while (rect.width() >= scanner.get_min_pyramid_layer_width() &&
                     rect.height() >= scanner.get_min_pyramid_layer_height() &&
                     levels < scanner.get_max_pyramid_levels());
        } catch (const std::exception& e) {
            Fail(QString::fromLocal8Bit(e.what()));
        }
        for (auto& found : perLevel) found.resize(model.detector.num_detectors());
    }

    void RunPart(size_t part) override
    {
        if (!model.usable || levels == 0 || failed) return;
        // Part 0: the levels from the third on; part 1: the first; part 2: the second.
        const unsigned long first = part == 0 ? 2 : part == 1 ? 0 : 1;
        const unsigned long last = part == 0 ? levels : std::min(first + 1, levels);
        if (first >= last) return;
        try {
            const Scanner& scanner = model.detector.get_scanner();
            const auto& extractor = scanner.get_feature_extractor();
            const unsigned long windowWidth = scanner.get_fhog_window_width();
            const unsigned long windowHeight = scanner.get_fhog_window_height();
            const Pyramid pyramid;
            dlib::array2d<unsigned char> level, next;
            const dlib::array2d<unsigned char>* picture = &Base();
            for (unsigned long l = 0; l < last; ++l) {
                if (l > 0) {
                    pyramid(*picture, next);
                    level.swap(next);
                    picture = &level;
                }
                if (l < first) continue;
                dlib::array<dlib::array<dlib::array2d<float>>> features;
                features.set_max_size(1);
                features.set_size(1);
                extractor(*picture, features[0], scanner.get_cell_size(), windowHeight, windowWidth);
                std::vector<Detections>& found = perLevel[Slot(l)];
                for (unsigned long d = 0; d < model.detector.num_detectors(); ++d) {
                    const auto& weights = model.detector.get_processed_w(d);
                    Detections dets;
                    dlib::impl::detect_from_fhog_pyramid<Pyramid>(
                        features, extractor, weights.get_detect_argument(),
                        weights.w(scanner.get_num_dimensions()), windowHeight - 2 * scanner.get_padding(),
                        windowWidth - 2 * scanner.get_padding(), scanner.get_cell_size(), windowHeight,
                        windowWidth, dets);
                    // Found on this level alone: moved to the picture as the whole pyramid moves them.
                    for (auto& det : dets) det.second = pyramid.rect_up(det.second, l);
                    if (l == first || part != 0) {
                        found[d] = std::move(dets);
                    } else {
                        found[d].insert(found[d].end(), dets.begin(), dets.end());
                    }
                }
            }
        } catch (const std::exception& e) {
            Fail(QString::fromLocal8Bit(e.what()));
        }
    }

    FaceLandmarkResult Result() override
    {
        FaceLandmarkResult result;
        if (!model.usable) {
            result.failed = true;
            result.error = model.error;
            return result;
        }
        if (failed) {
            result.failed = true;
            result.error = error.simplified().left(200);
            return result;
        }
        if (levels == 0) return result;
        try {
            // Each filter's detections over all levels, strongest first, as one scan finds them.
            std::vector<dlib::rect_detection> all;
            for (unsigned long d = 0; d < model.detector.num_detectors(); ++d) {
                Detections dets;
                for (unsigned long slot : {1ul, 2ul, 0ul})
                    dets.insert(dets.end(), perLevel[slot][d].begin(), perLevel[slot][d].end());
                std::sort(dets.rbegin(), dets.rend(), dlib::impl::compare_pair_rect);
                const double threshold =
                    model.detector.get_processed_w(d).w(model.detector.get_scanner().get_num_dimensions());
                for (const auto& det : dets) {
                    dlib::rect_detection r;
                    r.detection_confidence = det.first - threshold;
                    r.weight_index = d;
                    r.rect = det.second;
                    all.push_back(r);
                }
            }
            if (model.detector.num_detectors() > 1) std::sort(all.rbegin(), all.rend());
            std::vector<dlib::rectangle> boxes;
            const dlib::test_box_overlap& overlaps = model.detector.get_overlap_tester();
            for (const dlib::rect_detection& det : all)
                if (std::none_of(boxes.begin(), boxes.end(),
                                 [&](const dlib::rectangle& kept) { return overlaps(kept, det.rect); }))
                    boxes.push_back(det.rect);
            if (upsampled)
                for (dlib::rectangle& box : boxes) box = dlib::pyramid_down<2>().rect_down(box);
            result.faces = Landmarks(model, gray, boxes);
        } catch (const std::exception& e) {
            result.failed = true;
            result.error = QString::fromLocal8Bit(e.what()).simplified().left(200);
            result.faces.clear();
        }
        return result;
    }

private:
    using Scanner = dlib::frontal_face_detector::image_scanner_type;
    using Pyramid = Scanner::pyramid_type;

    // The faces of the boxes, in fractions of the picture, with the predictor's eye points.
    static std::vector<FaceObservation> Landmarks(const Model& model,
                                                  const dlib::array2d<unsigned char>& gray,
                                                  const std::vector<dlib::rectangle>& boxes)
    {
        std::vector<FaceObservation> faces;
        const double w = gray.nc(), h = gray.nr();
        for (const dlib::rectangle& box : boxes) {
            FaceObservation face;
            // dlib's rectangles include their right and bottom pixel.
            face.box = QRectF(box.left() / w, box.top() / h, box.width() / w, box.height() / h);
            const dlib::full_object_detection shape = model.predictor(gray, box);
            if (shape.num_parts() == 68) {
                for (unsigned long i = 0; i < kEyePoints; ++i) {
                    const dlib::point &l = shape.part(kLeftEyeFirst + i), &r = shape.part(kRightEyeFirst + i);
                    // A point's centre lies half a pixel inside its pixel.
                    face.leftEye.emplace_back((l.x() + 0.5) / w, (l.y() + 0.5) / h);
                    face.rightEye.emplace_back((r.x() + 0.5) / w, (r.y() + 0.5) / h);
                }
            }
            faces.push_back(std::move(face));
        }
        return faces;
    }

    const dlib::array2d<unsigned char>& Base() const { return upsampled ? larger : gray; }
    // Where a level's detections are kept: the first and second levels apart, the others together.
    static size_t Slot(unsigned long level) { return level == 0 ? 1 : level == 1 ? 2 : 0; }

    void Fail(const QString& reason)
    {
        std::lock_guard<std::mutex> guard(failLock);
        failed = true;
        error = reason;
    }

    Model& model;
    dlib::array2d<unsigned char> gray, larger;
    bool upsampled = false;
    unsigned long levels = 0;
    // By part: for each of the detector's filters, the detections of the part's levels, in level order.
    std::vector<Detections> perLevel[3];
    std::mutex failLock;
    std::atomic<bool> failed{false};
    QString error;
};

std::unique_ptr<FaceLandmarkRequest> DlibFaceLandmarker::Request(const QImage& picture)
{
    (void)LoadModel();
    return std::make_unique<PyramidRequest>(*model_, picture);
}

FaceLandmarkResult DlibFaceLandmarker::Detect(const QImage& picture)
{
    const std::unique_ptr<FaceLandmarkRequest> request = Request(picture);
    for (size_t part = 0; part < RequestParts(); ++part) request->RunPart(part);
    return request->Result();
}
