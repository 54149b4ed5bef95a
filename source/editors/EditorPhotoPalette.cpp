/*
 * Picks up to four colours that stand for a photo. The current photo's path leads to a small
 * decoded thumbnail, whose pixels are counted in coarse colour bins; each filled bin becomes a
 * candidate with its mean colour, and candidates are taken greedily as long as they differ enough
 * from those already chosen. The result for the last file is kept, so asking again for an
 * unchanged file decodes nothing.
 */
#include "EditorPhotoPalette.h"

#include "shell/MainPanel.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace EditorPhotoPalette {

namespace {

// Sums of the channels, so that a candidate gets the mean of its real pixels rather than the
// centre of its bin.
struct Bin
{
    int count = 0;
    uint64_t r = 0, g = 0, b = 0;
};

// Squared distance in RGB; limits compared with it must be squared too.
int Distance2(const CatalystPhotoColorCandidate& a, const CatalystPhotoColorCandidate& b)
{
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

bool FarFromAll(const CatalystPhotoColorCandidate& c, const std::vector<CatalystPhotoColorCandidate>& taken,
                int minimum)
{
    for (const CatalystPhotoColorCandidate& t : taken)
        if (Distance2(c, t) < minimum) return false;
    return true;
}

struct Cache
{
    QString key;
    std::vector<QColor> colors;
};

// Holds one entry: a different file, or the same one with a new date or size, replaces it.
Cache& TheCache()
{
    static Cache cache;
    return cache;
}

} // namespace

std::vector<QColor> ColorsOfImage(const QImage& image)
{
    if (image.isNull()) return {};
    QImage sample(64, 64, QImage::Format_RGBA8888_Premultiplied);
    // A new QImage has undefined pixels, and transparent parts of the picture would let them show
    // through.
    sample.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&sample);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, 64, 64), image);
    }
    Bin bins[512];
    int total = 0;
    for (int y = 0; y < 64; ++y) {
        const uchar* row = sample.constScanLine(y);
        for (int x = 0; x < 64; ++x) {
            const uchar* p = row + x * 4;
            if (p[3] < 128) continue;
            // Each channel gives 0 to 7: a pixel of 200, 100, 40 falls into bin 6 * 64 + 3 * 8 + 1
            // = 409.
            Bin& bin = bins[(p[0] / 32) * 64 + (p[1] / 32) * 8 + p[2] / 32];
            ++bin.count;
            bin.r += p[0];
            bin.g += p[1];
            bin.b += p[2];
            ++total;
        }
    }
    std::vector<CatalystPhotoColorCandidate> candidates;
    for (const Bin& bin : bins) {
        if (bin.count == 0) continue;
        CatalystPhotoColorCandidate c;
        c.r = int(bin.r / uint64_t(bin.count));
        c.g = int(bin.g / uint64_t(bin.count));
        c.b = int(bin.b / uint64_t(bin.count));
        c.count = bin.count;
        const int maximum = std::max({c.r, c.g, c.b}), minimum = std::min({c.r, c.g, c.b});
        // Black has no saturation and would divide by zero.
        c.saturation = maximum == 0 ? 0 : double(maximum - minimum) / maximum;
        c.value = maximum / 255.0;
        candidates.push_back(c);
    }
    if (candidates.empty()) return {};
    std::vector<CatalystPhotoColorCandidate> byCount = candidates;
    std::stable_sort(byCount.begin(), byCount.end(),
                     [](const auto& a, const auto& b) { return a.count > b.count; });
    std::vector<CatalystPhotoColorCandidate> eligible;
    // Half a percent of the counted pixels, but at least 2: a fully opaque sample of 4096 needs
    // 20.
    const int least = std::max(2, total / 200);
    for (const CatalystPhotoColorCandidate& c : candidates)
        if (c.count >= least && c.value >= 0.32 && (c.saturation >= 0.25 || c.value >= 0.62))
            eligible.push_back(c);
    // The logarithm keeps large dull areas from winning by size: 40 pixels of a full, bright
    // colour score about 4.3, 1000 of a grey of value 0.7 about 2.7.
    const auto score = [](const CatalystPhotoColorCandidate& c) {
        return std::log(c.count + 1.0) * (0.65 * c.saturation + 0.35 * c.value + 0.15);
    };
    std::stable_sort(eligible.begin(), eligible.end(),
                     [&](const auto& a, const auto& b) { return score(a) > score(b); });

    // The most frequent colour enters without any test, so the result is never empty here.
    std::vector<CatalystPhotoColorCandidate> result{byCount.front()};
    // 5184 is 72 squared. Stopping at three leaves the fourth place to the next pass, which goes
    // by frequency alone.
    for (const CatalystPhotoColorCandidate& c : eligible)
        if (result.size() < 3 && FarFromAll(c, result, 5184)) result.push_back(c);
    for (const CatalystPhotoColorCandidate& c : byCount)
        if (result.size() < 4 && FarFromAll(c, result, 5184)) result.push_back(c);
    // Places still free are filled with a looser distance of 40 (1600 squared out).
    for (const CatalystPhotoColorCandidate& c : byCount)
        if (result.size() < 4 && FarFromAll(c, result, 1600)) result.push_back(c);

    std::vector<QColor> colors;
    for (const CatalystPhotoColorCandidate& c : result)
        colors.push_back(QColor::fromRgbF(c.r / 255.f, c.g / 255.f, c.b / 255.f, 1));
    return colors;
}

std::vector<QColor> ColorsOfFile(const QString& path)
{
    if (path.isEmpty()) return {};
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return {};
    const QString key = QStringLiteral("%1|%2|%3")
                            .arg(path, info.lastModified().toString(Qt::ISODateWithMs))
                            .arg(info.size());
    Cache& cache = TheCache();
    if (cache.key == key) return cache.colors;
    // A thumbnail of at most 64 pixels on its longer side, upright, decoded small.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A picture of 4000 by 20 would scale to a height of 0; expandedTo keeps it at 1.
    if (size.isValid() && (size.width() > 64 || size.height() > 64))
        reader.setScaledSize(size.scaled(64, 64, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage thumbnail = reader.read();
    // A failed read is stored as well, as an empty list, so it is not retried until the key
    // changes.
    cache.key = key;
    cache.colors = thumbnail.isNull() ? std::vector<QColor>{} : ColorsOfImage(thumbnail);
    return cache.colors;
}

std::vector<QColor> CatalystColorsFromCurrentPhoto()
{
    if (!gMainPanel || !gMainPanel->HasPhotoToWatermark()) return {};
    return ColorsOfFile(gMainPanel->GetPreviewImageFilePath());
}

} // namespace EditorPhotoPalette
