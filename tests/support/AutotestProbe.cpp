// Pixel probes for the self-test runs' checks (AutotestRun.sh):
//   autotest_probe <image> warm             pixels clearly warmer than blue (red above blue by 60, red
//                                            above 130): the default store's yellow watermark over the
//                                            test pictures' blue and green
//   autotest_probe <image> near <#rrggbb> <tolerance>
//                                            pixels whose every channel is within the tolerance
// print "<count> <x> <y> <width> <height>" (the bounding box of those pixels; zeros when none), and
//   autotest_probe <image> pixel <x> <y>    prints "<r> <g> <b>".
// The exit status is 2 when the picture cannot be read.
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

int Count(const QImage& image, const std::function<bool(QRgb)>& rule)
{
    int count = 0, left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (!rule(row[x])) continue;
            ++count;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (count == 0)
        std::printf("0 0 0 0 0\n");
    else
        std::printf("%d %d %d %d %d\n", count, left, top, right - left + 1, bottom - top + 1);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: autotest_probe <image> warm | near <#rrggbb> <tolerance> | pixel <x> <y>\n");
        return 2;
    }
    const QImage image = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        std::fprintf(stderr, "autotest_probe: cannot read %s\n", argv[1]);
        return 2;
    }
    if (std::strcmp(argv[2], "warm") == 0)
        return Count(image, [](QRgb p) { return qRed(p) - qBlue(p) > 60 && qRed(p) > 130; });
    if (std::strcmp(argv[2], "near") == 0 && argc == 5) {
        const QColor colour(QString::fromLatin1(argv[3]));
        const int tolerance = std::atoi(argv[4]);
        return Count(image, [&](QRgb p) {
            return std::abs(qRed(p) - colour.red()) <= tolerance &&
                   std::abs(qGreen(p) - colour.green()) <= tolerance &&
                   std::abs(qBlue(p) - colour.blue()) <= tolerance;
        });
    }
    if (std::strcmp(argv[2], "pixel") == 0 && argc == 5) {
        const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
        if (!image.valid(x, y)) return 2;
        const QRgb p = image.pixel(x, y);
        std::printf("%d %d %d\n", qRed(p), qGreen(p), qBlue(p));
        return 0;
    }
    std::fprintf(stderr, "autotest_probe: unknown probe\n");
    return 2;
}
