// The photo palette of the colour rows: the colours sampled from a picture, and from a file through its
// cache.
#include "editors/EditorPhotoPalette.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace {

using namespace EditorPhotoPalette;

QImage Filled(QColor color, QSize size = QSize(200, 120))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

TEST(EditorPhotoPalette, ColoursOfPictures)
{
    // One flat colour: exactly that colour, bright or dark, saturated or grey.
    for (const QColor flat : {QColor(10, 10, 10), QColor(200, 30, 30), QColor(128, 128, 128)}) {
        const std::vector<QColor> colors = ColorsOfImage(Filled(flat));
        ASSERT_EQ(colors.size(), 1u) << flat.name().toStdString();
        EXPECT_EQ(colors[0].rgb(), flat.rgb());
    }
    // Nothing opaque, nothing at all: no colours.
    EXPECT_TRUE(ColorsOfImage(Filled(Qt::transparent)).empty());
    EXPECT_TRUE(ColorsOfImage(QImage()).empty());

    // A dark grey photo with a little red: the grey first (the most frequent), the red from a later pass.
    QImage dark = Filled(QColor(40, 40, 40));
    QPainter(&dark).fillRect(QRect(0, 0, 40, 120), QColor(220, 20, 20));
    std::vector<QColor> colors = ColorsOfImage(dark);
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[0].rgb(), QColor(40, 40, 40).rgb());
    EXPECT_EQ(colors[1].rgb(), QColor(220, 20, 20).rgb());

    // Two colours closer than 40 never both; at most four colours.
    QImage close = Filled(QColor(100, 100, 200));
    QPainter(&close).fillRect(QRect(0, 0, 100, 120), QColor(120, 100, 200));
    EXPECT_EQ(ColorsOfImage(close).size(), 1u);
    QImage many(256, 64, QImage::Format_RGB32);
    for (int i = 0; i < 8; ++i)
        QPainter(&many).fillRect(QRect(i * 32, 0, 32, 64), QColor::fromHsv(i * 45, 255, 255));
    EXPECT_EQ(ColorsOfImage(many).size(), 4u);
}

TEST(EditorPhotoPalette, FilesAndTheirCache)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("50% off (blue).png"));
    ASSERT_TRUE(Filled(QColor(30, 60, 200), QSize(640, 480)).save(path));
    std::vector<QColor> colors = ColorsOfFile(path);
    ASSERT_EQ(colors.size(), 1u);
    EXPECT_EQ(colors[0].rgb(), QColor(30, 60, 200).rgb());
    // A file that is not a picture, a folder, a missing file: none.
    const QString text = folder.filePath(QStringLiteral("notes.png"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    EXPECT_TRUE(ColorsOfFile(text).empty());
    EXPECT_TRUE(ColorsOfFile(folder.path()).empty());
    EXPECT_TRUE(ColorsOfFile(folder.filePath(QStringLiteral("missing.png"))).empty());
    // Without a main page there is no current photo.
    EXPECT_TRUE(CatalystColorsFromCurrentPhoto().empty());
}

} // namespace
