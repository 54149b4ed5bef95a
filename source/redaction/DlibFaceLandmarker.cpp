// The only file that includes dlib: its headers are heavy to compile, so they stay here.
#include "DlibFaceLandmarker.h"

#include "core/KwPrint.h"

#include <QtCore/QFileInfo>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/image_transforms/interpolation.h>
#include <dlib/serialize.h>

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

FaceLandmarkResult DlibFaceLandmarker::Detect(const QImage& picture)
{
    FaceLandmarkResult result;
    if (!LoadModel()) {
        result.failed = true;
        result.error = model_->error;
        return result;
    }
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1) return result;
    try {
        dlib::array2d<unsigned char> gray = ToGray(picture);
        dlib::frontal_face_detector detector = model_->detector;
        std::vector<dlib::rectangle> boxes;
        if (std::max(picture.width(), picture.height()) < kUpsampleBelowSide) {
            const dlib::pyramid_down<2> pyramid;
            dlib::array2d<unsigned char> larger;
            dlib::pyramid_up(gray, larger, pyramid);
            boxes = detector(larger);
            for (dlib::rectangle& box : boxes) box = pyramid.rect_down(box);
        } else {
            boxes = detector(gray);
        }
        const double w = picture.width(), h = picture.height();
        for (const dlib::rectangle& box : boxes) {
            FaceObservation face;
            // dlib's rectangles include their right and bottom pixel.
            face.box = QRectF(box.left() / w, box.top() / h, box.width() / w, box.height() / h);
            const dlib::full_object_detection shape = model_->predictor(gray, box);
            if (shape.num_parts() == 68) {
                for (unsigned long i = 0; i < kEyePoints; ++i) {
                    const dlib::point &l = shape.part(kLeftEyeFirst + i), &r = shape.part(kRightEyeFirst + i);
                    // A point's centre lies half a pixel inside its pixel.
                    face.leftEye.emplace_back((l.x() + 0.5) / w, (l.y() + 0.5) / h);
                    face.rightEye.emplace_back((r.x() + 0.5) / w, (r.y() + 0.5) / h);
                }
            }
            result.faces.push_back(std::move(face));
        }
    } catch (const std::exception& e) {
        result.failed = true;
        result.error = QString::fromLocal8Bit(e.what()).simplified().left(200);
        result.faces.clear();
    }
    return result;
}
