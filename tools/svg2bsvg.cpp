// svg2bsvg: converts SVG clip art into ".bsvg" files (packed in the compressed container) for the
// clip-art resources.
//
//   svg2bsvg <input.svg> [<output.bsvg>]
//   svg2bsvg -d <output folder> <input.svg>...
//
// Without an output the ".bsvg" file is written beside its source. Each source is read with the vector
// clip art's SVG reader (a subset: ellipse, circle, rect, path and polygon elements, fill and stroke
// colours, the view box), and the result is checked by loading it back. The exit status is 0 when every
// file converted, 1 when any failed (its reason is on standard error), 2 for a usage error.
#include "core/KwFilePath.h"
#include "imaging/KwVectorImage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <cstdio>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: svg2bsvg <input.svg> [<output.bsvg>]\n"
                         "       svg2bsvg -d <output folder> <input.svg>...\n");
    return 2;
}

bool Convert(const QString& input, const QString& output)
{
    const QString source = QFileInfo(input).absoluteFilePath();
    const QString target = QFileInfo(output).absoluteFilePath();
    if (QFileInfo(source).suffix().compare("bsvg", Qt::CaseInsensitive) == 0) {
        std::fprintf(stderr, "svg2bsvg: %s is already a .bsvg file\n", qPrintable(input));
        return false;
    }
    if (source == target) {
        std::fprintf(stderr, "svg2bsvg: %s would be written over itself\n", qPrintable(input));
        return false;
    }
    KwVectorImage image;
    if (!image.Load(KwFilePath(source), KwFilePath(target)) || !QFileInfo::exists(target)) {
        std::fprintf(stderr, "svg2bsvg: %s could not be converted\n", qPrintable(input));
        return false;
    }
    KwVectorImage check;
    if (!check.Load(KwFilePath(target)) || !check.isValid || check.shapeCount != image.shapeCount) {
        std::fprintf(stderr, "svg2bsvg: %s does not read back\n", qPrintable(output));
        return false;
    }
    std::printf("%s: %d shapes, view box %g %g %g %g\n", qPrintable(output), int(check.shapeCount),
                double(check.viewBox.x), double(check.viewBox.y), double(check.viewBox.w),
                double(check.viewBox.h));
    return true;
}

QString BesideSource(const QString& input, const QString& folder)
{
    const QFileInfo info(input);
    const QString name = info.completeBaseName() + ".bsvg";
    return folder.isEmpty() ? info.dir().filePath(name) : QDir(folder).filePath(name);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return Usage();

    if (args.first() == "-d") {
        if (args.size() < 3) return Usage();
        const QString folder = args.at(1);
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "svg2bsvg: cannot make the folder %s\n", qPrintable(folder));
            return 1;
        }
        bool allConverted = true;
        for (const QString& input : args.mid(2))
            allConverted = Convert(input, BesideSource(input, folder)) && allConverted;
        return allConverted ? 0 : 1;
    }
    if (args.size() > 2) return Usage();
    const QString output = args.size() == 2 ? args.at(1) : BesideSource(args.at(0), QString());
    return Convert(args.at(0), output) ? 0 : 1;
}
