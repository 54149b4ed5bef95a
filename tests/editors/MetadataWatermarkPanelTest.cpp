// The metadata editor docked in the window: its fields against the record, the rule that one text makes
// it valid, the clear buttons; and a photo exported through the running window with the texts typed
// here and the location stripped, read back by exiftool.
#include "NonDrawingEditorTest.h"

#include "editors/ExportOpsWatermarkPage.h"
#include "editors/MetadataWatermarkPanel.h"

#include "support/ExifTool.h"

#include "core/KwSettings.h"
#include "shell/ExportDestinations.h"

#include <QtCore/QJsonArray>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

namespace {

class MetadataEditorTest : public NonDrawingEditorTest
{
protected:
    MetadataWatermarkPanel* Open(const std::function<void(Watermark&)>& fill = {})
    {
        return OpenNew<MetadataWatermarkPanel>(Watermark::TYPE_METADATA, fill);
    }
};

TEST_F(MetadataEditorTest, TheFieldsShowAndTakeTheRecordsTexts)
{
    MetadataWatermarkPanel* editor = Open([](Watermark& w) {
        w.authorTag = KwStr("Ann Lee");
        w.copyrightTag = KwStr("© 2026 Ann");
        w.keywordsTag = KwStr("sky\nsea");
        w.useCaptionAsTitle = true;
    });
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return editor->authorField->text() == QStringLiteral("Ann Lee"); }, 20000));
    EXPECT_EQ(editor->copyrightField->text(), QStringLiteral("© 2026 Ann"));
    EXPECT_EQ(editor->keywordsField->toPlainText(), QStringLiteral("sky\nsea"));
    EXPECT_TRUE(editor->commentsField->toPlainText().isEmpty());
    EXPECT_TRUE(editor->titleCheck->isChecked());
    EXPECT_EQ(editor->GetHelpTopic(), 13);
    for (QToolButton* clear : {editor->clearAuthorButton, editor->clearCopyrightButton,
                               editor->clearKeywordsButton, editor->clearCommentsButton})
        EXPECT_EQ(clear->property("kwTag").toInt(), -1000);
    // The drawing rows are not shown for a watermark that draws nothing.
    EXPECT_EQ(editor->angleSlider, nullptr);

    TypeIntoField(editor->authorField, QStringLiteral("Zoë \"50% off\" Ng"));
    TypeIntoView(editor->commentsField, QStringLiteral("Line one\nline two"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->authorTag == "Zoë \"50% off\" Ng"; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->commentsTag == "Line one\nline two"; }, 20000));
    Click(editor->titleCheck);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Record()->useCaptionAsTitle; }, 20000));
}

TEST_F(MetadataEditorTest, OneTextMakesItValidAndClearingTheLastOneDoesNot)
{
    MetadataWatermarkPanel* editor = Open([](Watermark& w) { w.keywordsTag = KwStr("sky"); });
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->keywordsField->toPlainText() == QStringLiteral("sky"); },
                                20000));
    EXPECT_TRUE(editor->ValidateWatermark());
    Click(editor->clearKeywordsButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->keywordsTag.IsEmpty(); }, 20000));
    EXPECT_FALSE(editor->ValidateWatermark());
    // A clear button on an empty field clears nothing.
    Click(editor->clearAuthorButton);
    EXPECT_TRUE(Record()->authorTag.IsEmpty());
    // Done keeps nothing invalid: the store file does not get the cleared record's state as committed.
    TypeIntoField(editor->copyrightField, QStringLiteral("(c) Ann"));
    PressReturn(editor->copyrightField);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->copyrightTag == "(c) Ann"; }, 20000));
    EXPECT_TRUE(editor->ValidateWatermark());
}

// A text typed and left at once for a field above it (before it has been applied) reaches the record: the
// left input's sync runs after the new field's, which must not put the record's old text back over it.
TEST_F(MetadataEditorTest, AnEditLeftAtOnceForAFieldAboveIsKept)
{
    MetadataWatermarkPanel* editor = Open([](Watermark& w) { w.authorTag = KwStr("Ann"); });
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->authorField->text() == QStringLiteral("Ann"); }, 20000));

    // A text view, then a one-line field, each left by a click into the author field above.
    TypeIntoView(editor->commentsField, QStringLiteral("Shot at dawn\n50% off"));
    TypeIntoField(editor->authorField, QStringLiteral("Bo"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->authorTag == "Bo"; }, 20000));
    EXPECT_EQ(Record()->commentsTag.GetQString(), QStringLiteral("Shot at dawn\n50% off"));
    EXPECT_EQ(editor->commentsField->toPlainText(), QStringLiteral("Shot at dawn\n50% off"));

    TypeIntoField(editor->copyrightField, QStringLiteral("(c) Bo"));
    TypeIntoField(editor->authorField, QStringLiteral("Cy"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->authorTag == "Cy"; }, 20000));
    EXPECT_EQ(Record()->copyrightTag.GetQString(), QStringLiteral("(c) Bo"));
    EXPECT_EQ(editor->copyrightField->text(), QStringLiteral("(c) Bo"));
    EXPECT_EQ(Record()->commentsTag.GetQString(), QStringLiteral("Shot at dawn\n50% off"));
}

// The road a user takes: the texts typed into the metadata editor, location stripping switched on in the
// export-options editor, a camera photo with a position imported and exported to a file.
TEST_F(MetadataEditorTest, AnExportedPhotoCarriesTheTypedTextsAndNoLocation)
{
    QTemporaryDir folder, saves;
    ASSERT_TRUE(folder.isValid() && saves.isValid());
    const QString source = folder.filePath("Beach day 50% off.jpg");
    {
        QImage pixels(320, 240, QImage::Format_RGB32);
        pixels.fill(QColor(40, 120, 200));
        ASSERT_TRUE(pixels.save(source, "JPEG", 90));
    }
    ASSERT_TRUE(WriteWithExifTool(source, {"-GPSLatitude=48.8584", "-GPSLatitudeRef=N",
                                           "-GPSLongitude=2.2945", "-GPSLongitudeRef=E",
                                           "-XMP-dc:Rights=Old rights", "-XMP-exif:GPSLatitude=48.8584"}));

    MetadataWatermarkPanel* editor = Open();
    ASSERT_NE(editor, nullptr);
    TypeIntoField(editor->authorField, QStringLiteral("Zoë Ng"));
    TypeIntoField(editor->copyrightField, QStringLiteral("© 2026 Zoë Ng <all> & \"rights\""));
    TypeIntoView(editor->keywordsField, QStringLiteral("beach\nsummer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->keywordsTag == "beach\nsummer"; }, 20000))
        << Record()->keywordsTag.GetQString().toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Record()->copyrightTag == "© 2026 Zoë Ng <all> & \"rights\""; }, 20000));
    BarAction(editor, "inspectorDone")->trigger();
    const double metadataId = id;
    EXPECT_TRUE(store->FindWatermark(metadataId)->selected);

    ExportOpsWatermarkPage* options = OpenNew<ExportOpsWatermarkPage>(Watermark::TYPE_EXPORT_OPS);
    ASSERT_NE(options, nullptr);
    Click(options->stripGPSMetadataSwitch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->exportStripGPSMetadata; }, 20000));
    BarAction(options, "inspectorDone")->trigger();
    EXPECT_TRUE(Record()->selected);
    EXPECT_TRUE(store->FindWatermark(metadataId)->selected);

    page->CatalystOpenUrls({QUrl::fromLocalFile(source)});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->HasPhotoToWatermark() && !page->catalystAwaitingPhotoImportCompletion; }, 20000));

    QString saved;
    QSettings().setValue("Export/LastOutputFolder", saves.path());
    ExportDestinations::SetSavePanel(
        [&](QWidget*, const QString& dir, const QString& name, std::function<void(const QString&)> done) {
            saved = QDir(dir).filePath(name);
            done(saved);
        });
    page->OnExportPhoto();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !saved.isEmpty() && QFileInfo::exists(saved) && !page->IsWatermarking(); }, 60000));
    ExportDestinations::SetSavePanel(nullptr);

    const QJsonObject tags = ReadWithExifTool(saved);
    EXPECT_EQ(tags.value("EXIF:Artist").toString(), QStringLiteral("Zoë Ng"));
    EXPECT_EQ(tags.value("IPTC:By-line").toString(), QStringLiteral("Zoë Ng"));
    EXPECT_EQ(tags.value("XMP:Creator").toString(), QStringLiteral("Zoë Ng"));
    const QString rights = QStringLiteral("© 2026 Zoë Ng <all> & \"rights\"");
    EXPECT_EQ(tags.value("EXIF:Copyright").toString(), rights);
    EXPECT_EQ(tags.value("IPTC:CopyrightNotice").toString(), rights);
    EXPECT_EQ(tags.value("XMP:Rights").toString(), rights);
    const QJsonArray iptcKeywords = tags.value("IPTC:Keywords").toArray();
    EXPECT_EQ(iptcKeywords.size(), 2);
    EXPECT_EQ(tags.value("XMP:Subject").toArray(), (QJsonArray{"beach", "summer"}));
    for (auto it = tags.begin(); it != tags.end(); ++it)
        EXPECT_FALSE(it.key().contains("GPS")) << it.key().toStdString();
}

} // namespace
