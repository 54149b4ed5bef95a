// The cover editor docked in the running window: it hosts the cover controls panel, writes what the
// panel reports into its own record only, and keeps the canvas in step (a layer or burned in).
#include "EditorTestFixture.h"
#include "ShellItemServicesScope.h"

#include "editors/CensorWatermarkPage.h"

#include "canvas/CanvasView.h"
#include "canvas/RedactionControls.h"
#include "canvas/RedactionControlsFactory.h"
#include "model/WatermarkStore.h"
#include "widgets/KwTableCell.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <atomic>
#include <thread>

namespace {

// Pins the rule for covers. On a video each case is a layer. On a photo, placements 1 and 2 are
// burned in whatever the shape, angle or scale, and placement 0 is burned in just when shape 1 is
// neither turned nor scaled.
TEST(CoverLayerRule, LayerOrBurnedIn)
{
    struct Case
    {
        int32_t placement, shape;
        float angle, scale;
        bool video, layer;
    };
    // The first element spells out Case so that the list's type can be deduced; the others can
    // then be bare braces. The angle 0.0005 still counts as unturned, while 5 degrees or a scale
    // of 1.5 makes shape 1 a layer.
    for (const Case& c : {Case{0, 0, 0, 1, false, true},
                          {0, 1, 0, 1, false, false},
                          {0, 1, 0.0005f, 1, false, false},
                          {0, 1, 5, 1, false, true},
                          {0, 1, 0, 1.5f, false, true},
                          {0, 2, 0, 1, false, true},
                          {2, 0, 0, 1, false, false},
                          {1, 2, 30, 2, false, false},
                          {2, 1, 0, 1, true, true},
                          {0, 1, 0, 1, true, true}}) {
        // A new record for each case keeps values from leaking from one row to the next.
        Watermark record;
        record.coverPlacement = c.placement;
        record.coverShape = c.shape;
        record.angle = c.angle;
        record.imageScale = c.scale;
        EXPECT_EQ(CensorWatermarkPage::IsDrawnAsLayer(record, c.video), c.layer)
            << c.placement << " " << c.shape << " " << c.angle << " " << c.scale << " " << c.video;
    }
}

// Opens a photo, makes one cover record and docks its editor, so that a test can drive the panel
// and read the result back through Record(). The record is remembered by its id, and OpenCover
// must run before Record() is of use.
class CoverEditorTest : public EditorTest
{
protected:
    ShellItemServicesScope shellItems;
    // Loads the photo first, then creates the record and opens its editor. The EXPECT checks don't
    // stop the test, and the result is null when no cover editor came to the top in time, so
    // callers must test it before use.
    CensorWatermarkPage* OpenCover(const QString& photo)
    {
        page->CatalystOpenUrls({QUrl::fromLocalFile(photo)});
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return page->HasPhotoToWatermark() && !page->IsLoadingPhoto(); }, 30000));
        Watermark* record = store->NewWatermark(Watermark::TYPE_COVER);
        record->name = KwStr("Hide it");
        // Placement 0 with shape 0 is a layer by the rule above, so the test starts with a layer
        // on the canvas that a later change can remove.
        record->coverPlacement = 0;
        record->coverShape = 0;
        record->coverFillMode = 0;
        record->x = 0.1f, record->y = 0.1f;
        record->coverWidth = 0.3f, record->coverHeight = 0.1f;
        record->imageScale = 1;
        record->angle = 0;
        id = record->id;
        page->OpenEditWatermarkPanel(store->FindWatermark(id));
        CensorWatermarkPage* editor = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The cast is repeated on each poll, because the page on top may not be the cover
                // editor yet.
                editor = qobject_cast<CensorWatermarkPage*>(Inspector()->GetTopPage());
                return editor && editor->isVisible() && editor->redactionController &&
                       editor->redactionController->isVisible();
            },
            20000));
        return editor;
    }
    // Gives null when the hosted controller is gone or is of another type.
    RedactionControls* Panel(CensorWatermarkPage* editor)
    {
        return qobject_cast<RedactionControls*>(editor->redactionController.data());
    }
    // Looks the record up anew on each call, so no pointer is kept across changes to the store.
    Watermark* Record() { return store->FindWatermark(id); }
    // The name holds blanks and a dash outside ASCII, so opening it also exercises such paths.
    QString SavePlainPhoto()
    {
        const QString path = folder.filePath(QStringLiteral("street – 2 people.jpg"));
        QImage image(900, 600, QImage::Format_RGB32);
        image.fill(QColor(120, 160, 90));
        EXPECT_TRUE(image.save(path, "JPEG", 90));
        return path;
    }
    QTemporaryDir folder;
    double id = 0;
};

TEST_F(CoverEditorTest, ThePanelWritesItsRecordAndTheCanvasFollows)
{
    CensorWatermarkPage* editor = OpenCover(SavePlainPhoto());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetHelpTopic(), 4);
    EXPECT_EQ(editor->redactionWatermarkId, id);
    // The panel's row is as high as the panel.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->redactionControlsCell->height() > 100; }, 20000))
        << editor->redactionControlsCell->height();
    RedactionControls* panel = Panel(editor);
    ASSERT_NE(panel, nullptr);
    CanvasView* canvas = page->GetCanvasView();
    // A rounded bar by hand: a layer of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->GetCanvasWatermark(id) != nullptr; }, 20000));

    // An unturned rectangle is burned into the photo: the layer goes.
    panel->SetShape(1);
    // The record changes within the call and is checked at once; the canvas follows later and has
    // to be waited for.
    EXPECT_EQ(Record()->coverShape, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->GetCanvasWatermark(id) == nullptr; }, 20000));
    // Moving it re-renders the photo only.
    panel->SetWidth(0.5);
    EXPECT_FLOAT_EQ(Record()->coverWidth, 0.5f);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !canvas->IsUpdatingImage(); }, 20000));
    // Checked after the update has ended, so a layer brought back by the new render would be
    // noticed.
    EXPECT_EQ(canvas->GetCanvasWatermark(id), nullptr);
    panel->SetColor(QColor(0, 0, 255));
    // Colour channels are stored as fractions: 255 becomes 1.
    EXPECT_FLOAT_EQ(Record()->colorB, 1);
    EXPECT_FLOAT_EQ(Record()->colorR, 0);

    // A panel that outlives its binding writes nothing.
    const QPointer<RedactionControls> old(panel);
    editor->RemoveRedactionControls();
    // The QPointer would be null if the panel had been deleted. This proves that the call below
    // reaches a living panel and that its silence comes from the removed binding.
    ASSERT_FALSE(old.isNull());
    const float width = Record()->coverWidth;
    // The record holds 0.5 from the earlier step, so a 0.2 that got through would show.
    old->SetWidth(0.2);
    EXPECT_FLOAT_EQ(Record()->coverWidth, width);
}

// A face cover on a photo with a face, exported: the face is covered in the written file.
TEST_F(CoverEditorTest, AFaceCoverIsBurnedIntoTheExport)
{
    const QString face = QStringLiteral(TESSARO_TESTS_DIR "/redaction/fixtures/face.jpg");
    ASSERT_TRUE(QFile::exists(face));
    const QString photo = folder.filePath(QStringLiteral("portrait of Ann & Bo.jpg"));
    // The editor works on a copy, which leaves the fixture untouched as the picture to compare
    // with.
    ASSERT_TRUE(QFile::copy(face, photo));
    CensorWatermarkPage* editor = OpenCover(photo);
    ASSERT_NE(editor, nullptr);
    RedactionControls* panel = Panel(editor);
    ASSERT_NE(panel, nullptr);
    // Placement 2 is burned into a photo even with the shape 0 that OpenCover set, so the wait
    // below expects the layer to vanish.
    panel->SetPlacement(2);
    panel->SetMode(0);
    panel->SetColor(QColor(255, 0, 255));
    EXPECT_EQ(Record()->coverPlacement, 2);
    CanvasView* canvas = page->GetCanvasView();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return canvas->GetCanvasWatermark(id) == nullptr && !canvas->IsUpdatingImage(); }, 30000));
    QAction* save = BarAction(editor, "inspectorDone");
    ASSERT_NE(save, nullptr);
    save->trigger();

    const QString out = folder.filePath(QStringLiteral("covered.jpg"));
    // The flag is atomic because this thread polls it while the worker runs. The plain bool is set
    // before the flag and read after the join, so it needs no lock.
    std::atomic<bool> done{false};
    bool written = false;
    std::thread worker([&] {
        written = page->WatermarkPhoto(KwFilePath(out));
        done = true;
    });
    _KwAsyncYieldWhile([&] { return !done; });
    worker.join();
    ASSERT_TRUE(written);
    const QImage before(face), after(out);
    ASSERT_FALSE(after.isNull());
    ASSERT_EQ(after.size(), before.size());
    // Magenta where the face was.
    int magenta = 0;
    // Takes one pixel in 16, so more than 50 hits stand for roughly 800 covered pixels.
    for (int y = 0; y < after.height(); y += 4)
        for (int x = 0; x < after.width(); x += 4) {
            const QColor c = after.pixelColor(x, y);
            // JPEG is lossy, so pure magenta (255, 0, 255) comes back slightly off and is matched
            // with margins.
            if (c.red() > 200 && c.blue() > 200 && c.green() < 60) ++magenta;
        }
    EXPECT_GT(magenta, 50);
    // QFile::copy doesn't overwrite, so a picture left there by an earlier run stays as it is.
    if (const QByteArray dir = qgetenv("TESSARO_EDITORS_PNG_DIR"); !dir.isEmpty())
        QFile::copy(out, QString::fromLocal8Bit(dir) + QStringLiteral("/face-cover-export.jpg"));
}

} // namespace
