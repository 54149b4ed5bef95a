#pragma once

#include "FaceLandmarker.h"

#include <memory>

// The landmark finder of the system: dlib's HOG frontal face detector and its 68-point shape predictor.
// The face box is the detector's rectangle; the eyes are the predictor's points 36-41 (the eye on the
// picture's left) and 42-47. The model file is read on the first request, once per object, on the
// thread of that request (never the interface thread: detection runs on workers); a file that is missing
// or cannot be read makes every request of the object fail.
class DlibFaceLandmarker : public FaceLandmarker
{
public:
    // The 68-point model of Debian's libdlib-data.
    static constexpr const char* kDefaultModelPath = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";

    explicit DlibFaceLandmarker(const QString& modelPath = QString::fromLatin1(kDefaultModelPath));
    ~DlibFaceLandmarker() override;

    FaceLandmarkResult Detect(const QImage& picture) override;
    // A request in three parts of the detector's image pyramid: the levels from the third down, the
    // whole picture, and the second level (the sizes of about a half, a third and a fifth of the work).
    // Its faces are those of Detect, found by the same steps.
    size_t RequestParts() const override { return 3; }
    std::unique_ptr<FaceLandmarkRequest> Request(const QImage& picture) override;
    void Prepare() override { (void)LoadModel(); }

    // Reads the model now when it was not read yet; answers whether it is usable.
    [[nodiscard]] bool LoadModel();

private:
    struct Model;
    class PyramidRequest;
    std::unique_ptr<Model> model_;
};
