#include "appkit/KwAppClipboard.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace {

QByteArray PngBytes(QColor color)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(KwAppClipboard, ImagesComeFromEveryForm)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("copied photo.png"));
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PngBytes(Qt::blue));
    file.close();
    const QString liar = dir.filePath(QStringLiteral("notes.png"));
    QFile text(liar);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));

    struct Case
    {
        const char* name;
        std::function<void(QMimeData*)> fill;
        bool has;
        QColor color; // invalid: no image
    };
    const QString dataUrl =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(PngBytes(Qt::green).toBase64());
    const Case cases[] = {
        {"picture",
         [](QMimeData* d) {
             QImage i(2, 2, QImage::Format_RGB32);
             i.fill(Qt::red);
             d->setImageData(i);
         },
         true, Qt::red},
        {"image data", [](QMimeData* d) { d->setData("image/png", PngBytes(Qt::yellow)); }, true, Qt::yellow},
        {"corrupt image data", [](QMimeData* d) { d->setData("image/png", "garbage"); }, true, {}},
        {"image file", [&](QMimeData* d) { d->setUrls({QUrl::fromLocalFile(png)}); }, true, Qt::blue},
        {"file that lies", [&](QMimeData* d) { d->setUrls({QUrl::fromLocalFile(liar)}); }, true, {}},
        {"folder",
         [&](QMimeData* d) { d->setUrls({QUrl::fromLocalFile(dir.filePath("folder.png"))}); },
         true,
         {}},
        {"web picture", [&](QMimeData* d) { d->setHtml("<p>x</p><img alt='a' src='" + dataUrl + "'>"); },
         false, Qt::green},
        {"web page with style sheets only",
         [](QMimeData* d) {
             d->setHtml("<link rel='stylesheet' href='data:text/css;base64,Ym9keXt9'><p>x</p>");
         },
         false,
         {}},
        {"remote picture is never fetched",
         [](QMimeData* d) { d->setHtml("<img src='https://example.org/a.png'>"); },
         false,
         {}},
        {"plain text", [](QMimeData* d) { d->setText("hello"); }, false, {}},
    };
    for (const Case& c : cases) {
        QMimeData data;
        c.fill(&data);
        EXPECT_EQ(KwApp_MimeDataHasImage(&data), c.has) << c.name;
        const QImage image = LoadImageFromPasteboard(&data);
        EXPECT_EQ(image.isNull(), !c.color.isValid()) << c.name;
        if (!image.isNull()) {
            EXPECT_EQ(image.pixelColor(0, 0), c.color) << c.name;
        }
    }
    EXPECT_TRUE(LoadImageFromPasteboard(nullptr).isNull());
}

TEST(KwAppClipboard, ReadsTheApplicationClipboard)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* data = new QMimeData;
    data->setData("image/png", PngBytes(Qt::cyan));
    clipboard->setMimeData(data);
    EXPECT_TRUE(KwApp_ClipboardHasImage());
    EXPECT_EQ(KwApp_LoadClipboardImage().pixelColor(1, 1), QColor(Qt::cyan));
    clipboard->setText(QStringLiteral("words"));
    EXPECT_FALSE(KwApp_ClipboardHasImage());
    EXPECT_TRUE(KwApp_LoadClipboardImage().isNull());
}
