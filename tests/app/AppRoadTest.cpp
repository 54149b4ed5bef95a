// The main road through the whole program as the user walks it, in the real window on an X server (ctest
// "app_road_under_xvfb"): every library installed as the program installs them, a photo with a face and a
// camera's EXIF opened, a text watermark made in the text editor with two tags, its font and colour chosen
// in the pickers and placed with the position editor, an image watermark, a border and a face cover added,
// the export options changed (PNG, location stripped, a name pattern), the photo and a short video exported
// through the save dialog, and the watermarks exported into a package and imported back. Each step checks
// what it left in the store or on disk; the window is grabbed at the main stations (kept in
// TESSARO_APP_PNG_DIR when set) and each picture must show more than a blank window.
#include "AppInstall.h"

#include "appkit/KwNavPage.h"
#include "canvas/CanvasView.h"
#include "core/KwAsyncQueue.h"
#include "core/KwChildProgram.h"
#include "core/KwFilePath.h"
#include "core/KwFileType.h"
#include "editors/BorderWatermarkPanel.h"
#include "editors/CensorWatermarkPage.h"
#include "editors/ExportOpsWatermarkPage.h"
#include "editors/ImageWatermarkPanel.h"
#include "editors/InsertFileNameTagPage.h"
#include "editors/KeyboardExt.h"
#include "editors/NewWatermarkPage.h"
#include "editors/PositionPanel.h"
#include "editors/TSCatalystTagPicker.h"
#include "editors/TextWatermarkPanel.h"
#include "model/WatermarkStore.h"
#include "pickers/FontCatalogue.h"
#include "pickers/PickColorPanel.h"
#include "pickers/PickFontPanel.h"
#include "shell/AppDelegate.h"
#include "shell/CatalystWatermarksSidebarHost.h"
#include "shell/MainPanel.h"
#include "shell/MainWindow.h"
#include "support/ExifTool.h"
#include "support/NewWatermarkKindRow.h"
#include "widgets/KwTableCell.h"
#include "widgets/KwUIMenuSwitch.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <set>

namespace {

constexpr int kWait = 30000;        // ms for a step of the interface
constexpr int kExportWait = 120000; // ms for an export under a sanitiser on a loaded machine

class AppRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window test of the X server run; the headless discovery run leaves it to that one.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "runs on an X server (app_road_under_xvfb)";
        ASSERT_TRUE(folder.isValid());
        KwFilePath::SetupAppGroupDir(WatermarkStore::kAppGroupIdentifier);
        App_InstallLibraries();
        delegate = std::make_unique<AppDelegate>();
        windowOwner = std::make_unique<MainWindow>();
        delegate->window = windowOwner.get();
        ASSERT_TRUE(delegate->DidFinishLaunching({QStringLiteral("tessaro")}));
        page = window().LoadMainPage();
        window().resize(1300, 860);
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return gMainPanel && gWatermarkStore && gWatermarkStore->watermarks.numberOfItems > 0; },
            kWait));
        ASSERT_EQ(gMainPanel, page);
    }

    // ---- The user's hands
    static void Click(QWidget* widget, QPoint at = {})
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }
    static void TypeInto(QLineEdit* field, const QString& text)
    {
        Click(field, QPoint(4, field->height() / 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, kWait));
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    static QAction* BarAction(KwPage* editor, const char* name)
    {
        for (QAction* action : editor->GetLeftBarItems() + editor->GetRightBarItems())
            if (action->objectName() == QLatin1String(name)) return action;
        return nullptr;
    }
    // The menu item of the window's menu bar with that title, as the user picks it.
    QAction* MenuItem(const QString& title)
    {
        for (QAction* top : window().menuBar()->actions())
            if (top->menu())
                for (QAction* item : top->menu()->actions())
                    if (item->text() == title) return item;
        return nullptr;
    }
    KwNavPage* Inspector() { return page->CatalystInspectorNav(); }
    template <class Page>
    Page* TopPage(const std::function<bool(Page*)>& ready = {})
    {
        Page* top = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                top = Inspector() ? qobject_cast<Page*>(Inspector()->GetTopPage()) : nullptr;
                return top && top->isVisible() && (!ready || ready(top));
            },
            kWait))
            << Page::staticMetaObject.className();
        return top;
    }
    // The Create tab of the sidebar and a click on the kind's row: the kind's editor opens on a new
    // record.
    template <class Page>
    Page* CreateWatermark(int32_t type)
    {
        page->CatalystSidebarShowCreateTab();
        auto* create = qobject_cast<NewWatermarkPage*>(page->GetCatalystSidebarHost()->GetCreatePage());
        EXPECT_NE(create, nullptr);
        if (!create) return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return create->GetKindList()->isVisible(); }, kWait));
        QListWidget* kinds = create->GetKindList();
        EXPECT_TRUE(ClickNewWatermarkKindRow(kinds, type)) << "no row for kind " << type;
        Page* editor = TopPage<Page>([type](Page* p) {
            auto* props = qobject_cast<WatermarkPropsPanel*>(p);
            return props && props->LiveWatermark() && props->LiveWatermark()->type == type &&
                   props->nameTextBox && props->nameTextBox->width() > 50;
        });
        // A new watermark's name field takes the focus a moment after the editor shows, as the user sees.
        auto* props = qobject_cast<WatermarkPropsPanel*>(editor);
        EXPECT_TRUE(props && QTest::qWaitFor([&] { return props->nameTextBox->hasFocus(); }, kWait));
        return editor;
    }
    static double RecordId(WatermarkPropsPanel* editor) { return editor->LiveWatermark()->id; }
    static Watermark* Record(double id) { return gWatermarkStore->FindWatermark(id); }
    void Finish(KwPage* editor)
    {
        QAction* done = BarAction(editor, "inspectorDone");
        ASSERT_NE(done, nullptr);
        done->trigger();
        QCoreApplication::processEvents();
        _KwAsyncYieldWhile([] { return WatermarkStore::IsSaving(); });
    }
    // The visible file dialog of that object name (any when empty).
    static QFileDialog* ShownFileDialog(const QString& name = {})
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(top);
            if (dialog && dialog->isVisible() && (name.isEmpty() || dialog->objectName() == name))
                return dialog;
        }
        return nullptr;
    }
    // Types the path into the dialog's name field and presses Return, as the user answers it.
    static void AnswerFileDialog(QFileDialog* dialog, const QString& path)
    {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ShownFileDialog(); }, kWait));
    }
    // The export command of the menu, answered in the save dialog in the folder of the outputs; the written
    // file, and the name the dialog suggested.
    QString ExportThroughTheMenu(QString* suggested)
    {
        QAction* save = MenuItem(QStringLiteral("Save Watermarked Image…"));
        EXPECT_NE(save, nullptr);
        if (!save) return {};
        save->trigger();
        QFileDialog* dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = ShownFileDialog()) != nullptr; }, kExportWait))
            << page->watermarkingStatus.GetMessage().toStdString();
        if (!dialog) return {};
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        *suggested = name ? name->text() : QString();
        const QString path = QDir(outputs()).filePath(*suggested);
        AnswerFileDialog(dialog, path);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return QFileInfo::exists(path) && !page->IsWatermarking(); }, kExportWait));
        return path;
    }
    // A picture of the window as the user sees it; it must show more than a blank window.
    void Grab(const QString& station)
    {
        QCoreApplication::processEvents();
        const QImage shot = window().grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shot.isNull()) << station.toStdString();
        std::set<QRgb> colours;
        for (int y = 0; y < shot.height() && colours.size() < 200; y += 7)
            for (int x = 0; x < shot.width() && colours.size() < 200; x += 7)
                colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 40u) << station.toStdString() << " looks blank";
        if (const QString dir = qEnvironmentVariable("TESSARO_APP_PNG_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            shot.save(QDir(dir).filePath(QStringLiteral("road-%1.png").arg(station)), "PNG");
        }
    }
    QString outputs()
    {
        const QString dir = folder.filePath(QStringLiteral("out put"));
        QDir().mkpath(dir);
        return dir;
    }
    // Pixels of the picture near the colour (every channel within the tolerance) inside the rectangle.
    static int CountNear(const QImage& image, QColor colour, int tolerance, QRect area = {})
    {
        if (area.isNull()) area = image.rect();
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) <= tolerance &&
                    std::abs(c.green() - colour.green()) <= tolerance &&
                    std::abs(c.blue() - colour.blue()) <= tolerance)
                    ++count;
            }
        return count;
    }
    static QString Run(const QString& program, const QStringList& arguments)
    {
        KwChildProgram child;
        child.program = program;
        child.arguments = arguments;
        child.timeoutMs = 60000;
        const KwChildProgramResult result = child.Run();
        EXPECT_TRUE(result.finished) << program.toStdString();
        EXPECT_EQ(result.exitCode, 0) << program.toStdString() << ": " << result.errors.toStdString();
        return QString::fromUtf8(result.output).trimmed();
    }

    void TearDown() override
    {
        windowOwner.reset();
        delegate.reset();
    }
    MainWindow& window() { return *windowOwner; }

    QTemporaryDir folder;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<MainWindow> windowOwner;
    MainPanel* page = nullptr;
};

TEST_F(AppRoad, TheMainRoadThroughTheEditorsAndPickers)
{
    QElapsedTimer clock;
    clock.start();
    // ---- A photo with a face, the camera's EXIF and a location, opened as a dropped file is.
    const QString photoPath = folder.filePath(QStringLiteral("portrait 50% off #1.jpg"));
    {
        const QImage face(QStringLiteral(TESSARO_TESTS_DIR "/redaction/fixtures/face.jpg"));
        ASSERT_FALSE(face.isNull());
        ASSERT_TRUE(face.scaled(480, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .save(photoPath, "JPEG", 92));
        ASSERT_TRUE(WriteWithExifTool(
            photoPath, {QStringLiteral("-Make=TessaroTest"), QStringLiteral("-Model=Probe 7"),
                        QStringLiteral("-DateTimeOriginal=2021:07:04 10:30:00"),
                        QStringLiteral("-GPSLatitude=48.85"), QStringLiteral("-GPSLatitudeRef=N"),
                        QStringLiteral("-GPSLongitude=2.35"), QStringLiteral("-GPSLongitudeRef=E")}));
    }
    page->CatalystOpenUrls({QUrl::fromLocalFile(photoPath)});
    CanvasView* canvas = page->GetCanvasView();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page->HasPhotoToWatermark() && !page->IsLoadingPhoto() && !canvas->GetImage().isNull() &&
                   !canvas->IsUpdatingImage();
        },
        kWait));
    // Start from no active watermark: the road's own are the ones that end up on the photo.
    for (Watermark& record : gWatermarkStore->watermarks)
        gWatermarkStore->SetWatermarkActive(record.id, false);
    canvas->SyncWatermarks(true);

    // ---- A text watermark with two tags, typed into the text editor.
    auto* text = CreateWatermark<TextWatermarkPanel>(Watermark::TYPE_TEXT);
    ASSERT_NE(text, nullptr);
    const double textId = RecordId(text);
    TypeInto(text->nameTextBox, QStringLiteral("Credit: 50% off"));
    Click(text->textBox->viewport(), QPoint(6, 6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->textBox->hasFocus(); }, kWait));
    QTest::keyClick(text->textBox, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(text->textBox, QStringLiteral("By "));
    for (const QString& token : {QStringLiteral("%META[{TIFF}|Model]"), QStringLiteral("%PDATE1")}) {
        Click(text->keyboardExt->Button(1003));
        TSCatalystTagPicker* picker = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (picker = window().findChild<TSCatalystTagPicker*>()) && picker->isVisible(); },
            kWait));
        const QPointer<TSCatalystTagPicker> guard(picker);
        if (picker->IncludesLabels()) Click(picker->includeLabels);
        QTest::keyClicks(picker->searchField, token);
        int row = -1;
        for (size_t i = 0; i < picker->FilteredRows().size(); ++i)
            if (picker->FilteredRows()[i].token == token) row = int(i);
        ASSERT_GE(row, 0) << token.toStdString();
        QListWidgetItem* item = picker->list->item(row);
        QTest::mouseClick(picker->list->viewport(), Qt::LeftButton, {},
                          picker->list->visualItemRect(item).center());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return guard.isNull() && Record(textId)->text.GetQString().endsWith(token); }, kWait));
        ASSERT_TRUE(QTest::qWaitFor([&] { return text->textBox->hasFocus(); }, kWait))
            << Record(textId)->text.GetQString().toStdString() << " focus: " <<
            [] {
                QString chain;
                for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
                    chain += QStringLiteral("%1(%2) < ").arg(w->metaObject()->className(), w->objectName());
                return chain.toStdString();
            }()
            << " active: " << (QApplication::activeWindow() ? "yes" : "no");
        if (token.startsWith(QLatin1String("%META"))) QTest::keyClicks(text->textBox, QStringLiteral(", "));
    }
    EXPECT_EQ(Record(textId)->text.GetQString(), QStringLiteral("By %META[{TIFF}|Model], %PDATE1"));
    EXPECT_EQ(Record(textId)->name.GetQString(), QStringLiteral("Credit: 50% off"));

    // The font: the row of DejaVu Serif clicked in the font page, then Done.
    Click(text->fontButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return gFontPage && gFontPage->isVisible() && Inspector()->GetTopPage() == gFontPage &&
                   gFontPage->fontTable->height() > 100;
        },
        kWait));
    {
        const int family = GetFontCatalogue().GetFamilyIndex(QStringLiteral("DejaVu Serif"));
        ASSERT_GE(family, 0) << "the system has DejaVu Serif (fonts-dejavu-core)";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !gFontPage->GetFilteredFonts().empty(); }, kWait))
            << GetFontCatalogue().GetFamilyCount() << " families, favourites "
            << gFontPage->IsShowingFavorites() << ", search '" << gFontPage->GetSearchText().toStdString()
            << "', footer '" << gFontPage->GetFooterText().toStdString() << "', rows "
            << gFontPage->fontTable->model()->rowCount();
        const std::vector<int>& rows = gFontPage->GetFilteredFonts();
        const auto at = std::find(rows.begin(), rows.end(), family);
        ASSERT_NE(at, rows.end());
        QListView* list = gFontPage->fontTable;
        const QModelIndex index = list->model()->index(int(at - rows.begin()), 0);
        list->scrollTo(index);
        QCoreApplication::processEvents();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Record(textId)->textFontName.GetQString() == QStringLiteral("DejaVu Serif"); },
            kWait));
        gFontPage->doneAction->trigger();
    }
    text = TopPage<TextWatermarkPanel>();
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return text->fontLabel->text() == QStringLiteral("DejaVu Serif"); }, kWait));

    // The colour: the green swatch of the colour page.
    Click(text->colorButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return gPickColorPanel && gPickColorPanel->isVisible() &&
                   Inspector()->GetTopPage() == gPickColorPanel && gPickColorPanel->GetSwatchesLaidOut();
        },
        kWait));
    Grab(QStringLiteral("1-colour-page"));
    Click(gPickColorPanel->GetPaletteButton(11));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::lround(Record(textId)->colorR * 255) == 80 &&
                   std::lround(Record(textId)->colorG * 255) == 249 &&
                   std::lround(Record(textId)->colorB * 255) == 0;
        },
        kWait));
    text = TopPage<TextWatermarkPanel>();
    ASSERT_NE(text, nullptr);
    // Larger, so that the tags' values can be read on the small photo.
    const float sizeBefore = Record(textId)->textFontSize;
    TypeInto(text->fontSizeTextBox, QStringLiteral("8"));
    QTest::keyClick(text->fontSizeTextBox, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record(textId)->textFontSize != sizeBefore; }, kWait));

    // The place: the lower right corner in the position editor.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->positionLabel->isVisible(); }, kWait));
    Click(text->positionLabel);
    auto* position = TopPage<PositionPanel>([](PositionPanel* p) { return p->horPosSlider->width() > 40; });
    ASSERT_NE(position, nullptr);
    Click(position->horPinTypeBar->Segment(2));
    Click(position->verPinTypeBar->Segment(2));
    const int horPin = Record(textId)->horPosPin, verPin = Record(textId)->verPosPin;
    TypeInto(position->horPosValue, QStringLiteral("3"));
    QTest::keyClick(position->horPosValue, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::fabs(Record(textId)->x - 0.03f) < 1e-6; }, kWait));
    BarAction(position, "doneButton")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !PositionPanel::IsUp(); }, kWait));
    text = TopPage<TextWatermarkPanel>();
    ASSERT_NE(text, nullptr);
    Grab(QStringLiteral("2-text-editor"));
    Finish(text);
    ASSERT_TRUE(Record(textId)->selected);

    // ---- An image watermark: a red logo chosen in the picture dialog.
    const QString logoPath = folder.filePath(QStringLiteral("logo 50% off.png"));
    {
        QImage logo(160, 80, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        QPainter painter(&logo);
        painter.fillRect(QRect(0, 0, 160, 80), QColor(200, 30, 40));
        painter.end();
        ASSERT_TRUE(logo.save(logoPath, "PNG"));
    }
    auto* image = CreateWatermark<ImageWatermarkPanel>(Watermark::TYPE_GRAPHIC);
    ASSERT_NE(image, nullptr);
    const double imageId = RecordId(image);
    Click(image->pickImageButton);
    QFileDialog* pictureDialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pictureDialog = window().findChild<QFileDialog*>(QStringLiteral("pictureFileDialog"));
            return pictureDialog && pictureDialog->isVisible();
        },
        kWait));
    AnswerFileDialog(pictureDialog, logoPath);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Record(imageId)->imageFileName == "logo 50% off.png" && image->PendingWork() == 0; },
        kWait));
    EXPECT_EQ(Record(imageId)->imageWidth, 160);
    EXPECT_TRUE(QFileInfo::exists(WatermarkStore::GetWatermarkImagePath(Record(imageId)).GetQString()));
    Finish(image);

    // ---- A border and a face cover, each made in its editor.
    auto* border = CreateWatermark<BorderWatermarkPanel>(Watermark::TYPE_BORDER);
    ASSERT_NE(border, nullptr);
    const double borderId = RecordId(border);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !border->imageView->pixmap().isNull(); }, kWait));
    Finish(border);

    auto* cover = CreateWatermark<CensorWatermarkPage>(Watermark::TYPE_COVER);
    ASSERT_NE(cover, nullptr);
    const double coverId = RecordId(cover);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cover->redactionController && cover->redactionController->isVisible(); }, kWait));
    {
        // The placement menu: faces.
        const QList<QComboBox*> menus = cover->redactionController->findChildren<QComboBox*>();
        ASSERT_FALSE(menus.isEmpty());
        QComboBox* placement = menus.first();
        int faces = -1;
        for (int i = 0; i < placement->count(); ++i)
            if (placement->itemText(i).contains(QLatin1String("face"), Qt::CaseInsensitive)) faces = i;
        ASSERT_GE(faces, 0);
        // The menu opened with a click and its item clicked, as the user chooses.
        Click(placement);
        QAbstractItemView* items = placement->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return items->isVisible(); }, kWait));
        // The arrow keys to the item, Return to take it.
        while (items->currentIndex().row() != faces) {
            const int row = items->currentIndex().row();
            QTest::keyClick(items, row < faces ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_NE(items->currentIndex().row(), row);
        }
        QTest::keyClick(items, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !items->isVisible(); }, kWait));
        ASSERT_EQ(placement->currentIndex(), faces);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record(coverId)->coverPlacement == 2; }, kWait))
        << "the cover editor edits " << (cover->LiveWatermark() ? cover->LiveWatermark()->id : 0.0)
        << ", not " << coverId;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->IsUpdatingImage(); }, kExportWait));
    Grab(QStringLiteral("3-face-cover"));
    Finish(cover);

    // ---- The export options: PNG, the location stripped, a name pattern.
    auto* options = CreateWatermark<ExportOpsWatermarkPage>(Watermark::TYPE_EXPORT_OPS);
    ASSERT_NE(options, nullptr);
    const double optionsId = RecordId(options);
    // The menu's right arrow steps through the types until PNG shows.
    for (int step = 0; step < 5 && !(Record(optionsId)->exportPhotoFileType == kUTTypePNG); ++step) {
        const QString before = Record(optionsId)->exportPhotoFileType.GetQString();
        QTest::mouseClick(options->photoFileTypeMenuSwitch, Qt::LeftButton, {},
                          options->photoFileTypeMenuSwitch->SegmentRect(2).center().toPoint());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Record(optionsId)->exportPhotoFileType.GetQString() != before; }, kWait));
    }
    ASSERT_EQ(Record(optionsId)->exportPhotoFileType.GetQString(), QString::fromLatin1(kUTTypePNG));
    if (!Record(optionsId)->exportStripGPSMetadata) Click(options->stripGPSMetadataSwitch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record(optionsId)->exportStripGPSMetadata; }, kWait));
    Click(options->fileNamePatternButton);
    auto* patterns = TopPage<InsertFileNameTagPage>();
    ASSERT_NE(patterns, nullptr);
    Click(patterns->findChild<KwTableCell*>(QStringLiteral("%FNAME-%YEAR")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Record(optionsId)->exportFileNamePattern == "%FNAME-%YEAR"; }, kWait));
    options = TopPage<ExportOpsWatermarkPage>();
    ASSERT_NE(options, nullptr);
    Finish(options);

    // Every watermark of the road is active, and the store file holds them.
    for (const double id : {textId, imageId, borderId, coverId, optionsId})
        EXPECT_TRUE(Record(id)->selected) << id;
    {
        QFile file(WatermarkStore::GetSharedFilePath().GetQString());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        EXPECT_TRUE(saved.contains("By %META[{TIFF}|Model], %PDATE1")) << saved.left(400).toStdString();
        EXPECT_TRUE(saved.contains("DejaVu Serif"));
        EXPECT_TRUE(saved.contains("logo 50% off.png"));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !canvas->IsUpdatingImage() && !CanvasView::DoWatermarksLoadStill(); }, kExportWait));
    Grab(QStringLiteral("4-ready-to-export"));

    // ---- The photo exported through the menu and the save dialog.
    QString suggested;
    const QString exported = ExportThroughTheMenu(&suggested);
    ASSERT_FALSE(exported.isEmpty());
    // The pattern's year is the year of the export.
    EXPECT_EQ(suggested, QStringLiteral("portrait 50% off #1-%1.png").arg(QDate::currentDate().year()))
        << suggested.toStdString();
    {
        QFile file(exported);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.read(8).startsWith("\x89PNG")) << "the export is a PNG";
    }
    const QImage out(exported);
    ASSERT_EQ(out.size(), QSize(480, 480));
    const QImage in = QImage(photoPath).convertToFormat(QImage::Format_RGB32);
    if (const QString dir = qEnvironmentVariable("TESSARO_APP_PNG_DIR"); !dir.isEmpty())
        QFile::copy(exported, QDir(dir).filePath(QStringLiteral("road-5-exported-photo.png")));
    // The green text stands in the corner the position editor chose; the red logo is there too.
    const int green = CountNear(out, QColor(80, 249, 0), 40);
    EXPECT_GT(green, 30) << "the text watermark";
    const int greenRight = CountNear(out, QColor(80, 249, 0), 40, QRect(240, 0, 240, 480));
    const int greenBottom = CountNear(out, QColor(80, 249, 0), 40, QRect(0, 240, 480, 240));
    std::cout << "text pins " << horPin << "/" << verPin << ": green " << green << ", right " << greenRight
              << ", bottom " << greenBottom << "\n";
    EXPECT_GT(greenRight, green * 2 / 3);
    EXPECT_GT(greenBottom, green * 9 / 10);
    EXPECT_GT(CountNear(out, QColor(200, 30, 40), 30), 100) << "the image watermark";
    // The border's frame runs along the top a little inside the edge; the face is covered in the middle.
    int edgeChanged = 0;
    for (int y = 0; y < 60; ++y) {
        int changed = 0;
        for (int x = 200; x < 440; x += 4) {
            const QColor a = out.pixelColor(x, y), b = in.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                    std::abs(a.blue() - b.blue()) >
                40)
                ++changed;
        }
        edgeChanged = std::max(edgeChanged, changed);
    }
    EXPECT_GT(edgeChanged, 50) << "the border";
    int faceChanged = 0;
    for (int y = 140; y < 340; y += 4)
        for (int x = 140; x < 340; x += 4) {
            const QColor a = out.pixelColor(x, y), b = in.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                    std::abs(a.blue() - b.blue()) >
                60)
                ++faceChanged;
        }
    EXPECT_GT(faceChanged, 200) << "the face cover";
    // The location is gone; the camera stays.
    EXPECT_EQ(
        Run(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-GPSLatitude"), exported}),
        QString());
    Grab(QStringLiteral("5-after-export"));

    // ---- A short video, exported the same way.
    const QString clipPath = folder.filePath(QStringLiteral("clip 50% off.mp4"));
    Run(QStringLiteral("ffmpeg"), {"-v",
                                   "error",
                                   "-y",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "color=c=0x1f4e8c:s=320x240:r=15:d=1",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "sine=f=440:d=1",
                                   "-c:v",
                                   "libx264",
                                   "-pix_fmt",
                                   "yuv420p",
                                   "-c:a",
                                   "aac",
                                   "-shortest",
                                   "-metadata",
                                   "creation_time=2021-07-04T10:30:00Z",
                                   clipPath});
    ASSERT_TRUE(QFileInfo::exists(clipPath));
    // The face cover has nothing to find in the clip; it stays out of the video.
    gWatermarkStore->SetWatermarkActive(coverId, false);
    page->CatalystOpenUrls({QUrl::fromLocalFile(clipPath)});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->HasVideoToWatermark() && !page->IsLoadingPhoto() && !canvas->IsUpdatingImage(); },
        kExportWait));
    Grab(QStringLiteral("6-video"));
    const QString video = ExportThroughTheMenu(&suggested);
    ASSERT_FALSE(video.isEmpty());
    EXPECT_TRUE(suggested.startsWith(QStringLiteral("clip 50% off-%1.").arg(QDate::currentDate().year())))
        << suggested.toStdString();
    const QString streams =
        Run(QStringLiteral("ffprobe"),
            {"-v", "error", "-show_entries", "stream=codec_type,width,height", "-of", "csv=p=0", video});
    EXPECT_TRUE(streams.contains(QLatin1String("video,320,240"))) << streams.toStdString();
    EXPECT_TRUE(streams.contains(QLatin1String("audio"))) << streams.toStdString();
    const double duration = Run(QStringLiteral("ffprobe"),
                                {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", video})
                                .toDouble();
    EXPECT_GT(duration, 0.7);
    EXPECT_LT(duration, 1.5);
    const QString frame = folder.filePath(QStringLiteral("frame.png"));
    Run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-ss", "0.5", "-i", video, "-frames:v", "1", frame});
    const QImage still(frame);
    ASSERT_FALSE(still.isNull());
    EXPECT_GT(CountNear(still, QColor(80, 249, 0), 90), 10) << "the text on the video";
    EXPECT_GT(CountNear(still, QColor(200, 30, 40), 50), 50) << "the logo on the video";
    if (const QString dir = qEnvironmentVariable("TESSARO_APP_PNG_DIR"); !dir.isEmpty())
        QFile::copy(frame, QDir(dir).filePath(QStringLiteral("road-7-video-frame.png")));

    // ---- The active watermarks exported into a package, the image watermark deleted, the package
    // imported: the watermark and its picture come back.
    gWatermarkStore->SetWatermarkActive(coverId, true);
    const QString packagePath = QDir(outputs()).filePath(QStringLiteral("road 50% off.ts+"));
    MenuItem(QStringLiteral("Export Watermark Package…"))->trigger();
    QFileDialog* packageDialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (packageDialog = ShownFileDialog(QStringLiteral("watermarkPackageExportDialog"))); },
        kWait));
    AnswerFileDialog(packageDialog, packagePath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(packagePath).size() > 0; }, kWait));
    gWatermarkStore->DeleteWatermark(imageId);
    ASSERT_EQ(Record(imageId), nullptr);
    MenuItem(QStringLiteral("Import Watermark Package…"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (packageDialog = ShownFileDialog(QStringLiteral("watermarkPackageImportDialog"))); },
        kWait));
    AnswerFileDialog(packageDialog, packagePath);
    const Watermark* back = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            back = nullptr;
            for (const Watermark& record : gWatermarkStore->watermarks)
                if (record.type == Watermark::TYPE_GRAPHIC && record.imageFileName == "logo 50% off.png")
                    back = &record;
            return back != nullptr;
        },
        kWait));
    EXPECT_EQ(back->imageWidth, 160);
    EXPECT_TRUE(QFileInfo::exists(WatermarkStore::GetWatermarkImagePath(back).GetQString()));
    EXPECT_NE(Record(textId), nullptr);
    Grab(QStringLiteral("8-package-imported"));
    std::cout << "the road took " << clock.elapsed() / 1000.0 << " s\n";
}

} // namespace
