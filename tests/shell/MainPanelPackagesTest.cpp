/*
 * Drives export and import of watermark packages through a shown MainPanel: by its button
 * handlers, the file dialogs, a drop and an open from outside. A round trip makes a watermark,
 * packs it, deletes the original and brings it back, then checks the store, the banner and the
 * disk. Dialogs and banners are awaited by running the event loop with a time limit. Alerts go to
 * a list instead of the screen, so nothing blocks a test.
 */
#include "support/FakeSoundPlayer.h"
#include "support/FullDiskScope.h"
#include "support/StoreTestFixture.h"

#include "shell/MainPanel.h"

#include "appkit/KwMessageBanner.h"
#include "core/KwAppServices.h"
#include "model/WatermarkPackage.h"

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <memory>

namespace {

// Skips hidden dialogs, so a null result serves both for "not open yet" and for "closed again",
// even while the dialog object still exists.
QFileDialog* OpenDialog(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget);
            dialog && dialog->isVisible() && dialog->objectName() == name)
            return dialog;
    return nullptr;
}

// Gives an empty string while there is no banner or no title label, so it can be polled before the
// first banner appears.
QString BannerTitle()
{
    KwMessageBanner* banner = KwApp_GetMessageBanner();
    return banner && banner->GetTitleLabel() ? banner->GetTitleLabel()->text() : QString();
}

} // namespace

class MainPanelPackagesTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The list is static and outlives each test, so entries of the test before must go first.
        alerts.clear();
        savedPresenter = gAppAlertPresenter;
        // The lambda captures nothing and can therefore write only to the static list. Title and
        // message are joined as "title | message", the form the checks below rely on.
        gAppAlertPresenter = [](const QString& title, const QString& message, const QStringList&,
                                const KwAlertCompletion&) -> QObject* {
            alerts << title + QStringLiteral(" | ") + message;
            return nullptr;
        };
        page = std::make_unique<MainPanel>();
        page->resize(900, 700);
        page->show();
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        // A test that stopped early may leave its file dialog open; it is closed while the page
        // still exists.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QFileDialog*>(widget)) widget->close();
        page.reset();
        // Restored only after the page is gone, so an alert raised during its destruction still
        // lands in the list.
        gAppAlertPresenter = savedPresenter;
        StoreTest::TearDown();
    }
    // Types the name into Qt's own dialog, in the test's folder, and presses its accept button.
    void ChooseInDialog(const QString& dialogName, const QString& fileName)
    {
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = OpenDialog(dialogName)) != nullptr; }, 5000));
        EXPECT_TRUE(dialog->nameFilters().contains(QStringLiteral("Watermark packages (*.ts+)")));
        dialog->setDirectory(folder.path());
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(field) << "not Qt's own dialog";
        field->setFocus();
        field->setText(fileName);
        auto* box = dialog->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(box);
        // One helper serves both dialogs: the export dialog has a Save button, and where that is
        // null the Open button is taken.
        QPushButton* accept = box->button(QDialogButtonBox::Save);
        if (!accept) accept = box->button(QDialogButtonBox::Open);
        ASSERT_TRUE(accept && accept->isEnabled());
        QTest::mouseClick(accept, Qt::LeftButton);
        // Waits for the dialog to go, so that a later search cannot find this one again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return OpenDialog(dialogName) == nullptr; }, 5000));
    }
    // Returns at once if the title is already up, so successive waits within a test must expect
    // different titles. On a timeout the title actually shown is printed.
    void WaitForBanner(const QString& title)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return BannerTitle() == title; }, 20000))
            << BannerTitle().toStdString();
    }
    void Drop(QWidget* target, const QList<QUrl>& urls)
    {
        // Both events hold only a plain pointer to the data, which must live until the second
        // sendEvent has returned.
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    }

    FakeSoundPlayer sounds;
    std::unique_ptr<MainPanel> page;
    QTemporaryDir folder;
    static inline QStringList alerts;
    KwAppAlertPresenter savedPresenter = nullptr;
};

// Export through the save dialog to a name with any character, then import it back through the open
// dialog: the watermarks return, active, with their files.
TEST_F(MainPanelPackagesTest, ExportAndImportThroughTheDialogs)
{
    Watermark* one = store->NewWatermark(Watermark::TYPE_TEXT);
    one->name = "Sale: 50% off";
    one->text = "50% off";
    // The id and the path are copied now, because the record is deleted before they are needed
    // again.
    const double id = one->id;
    const QString thumb =
        WatermarkStore::GetWatermarkDirPath(one).GetQString() + QStringLiteral("/thumb.png");
    {
        // The inner scope closes the file, so its bytes are on disk before the export reads them.
        QFile file(thumb);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("thumb");
    }
    page->OnExportWatermarksButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenDialog("watermarkPackageExportDialog") != nullptr; }, 5000));
    // The suggested file name is the watermark's name with the colon and the percent sign each
    // replaced by an underscore: "Sale: 50% off" becomes "Sale_ 50_ off.ts+".
    EXPECT_EQ(OpenDialog("watermarkPackageExportDialog")->selectedFiles().value(0).section('/', -1),
              QStringLiteral("Sale_ 50_ off.ts+"));
    // The typed name replaces the suggestion and holds characters with a meaning in URLs, so the
    // path must pass through unaltered.
    ChooseInDialog("watermarkPackageExportDialog", QStringLiteral("Mine #1 & 50% off.ts+"));
    WaitForBanner(QStringLiteral("Watermark(s) Exported!"));
    const QString saved = folder.filePath(QStringLiteral("Mine #1 & 50% off.ts+"));
    ASSERT_TRUE(QFileInfo(saved).isFile());
    // No file under the suggested name may remain in the temporary folder once the export is done.
    EXPECT_FALSE(QFileInfo::exists(KwFilePath::GetTempPath("Sale_ 50_ off.ts+").GetQString()));

    // Record and folder both go, so whatever is found after the import came out of the package.
    store->DeleteWatermark(id);
    QDir(QFileInfo(thumb).path()).removeRecursively();
    page->OnImportWatermarksButton();
    ChooseInDialog("watermarkPackageImportDialog", QStringLiteral("Mine #1 & 50% off.ts+"));
    WaitForBanner(QStringLiteral("Watermark(s) Imported!"));
    const Watermark* back = store->FindWatermark(id);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "Sale: 50% off");
    EXPECT_TRUE(back->selected);
    QFile file(thumb);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("thumb"));
}

// Without an active watermark nothing is written and the banner says what to do.
TEST_F(MainPanelPackagesTest, ExportWithoutActiveWatermarksAsksForOne)
{
    Watermark* one = store->NewWatermark(Watermark::TYPE_TEXT);
    ASSERT_TRUE(store->SetWatermarkActive(one->id, false));
    page->OnExportWatermarksButton();
    WaitForBanner(QStringLiteral("Select Watermark(s) to Export"));
    // Checked after the banner wait, which ran the event loop and gave a wrongly opened dialog
    // time to show.
    EXPECT_EQ(OpenDialog("watermarkPackageExportDialog"), nullptr);
}

// A package dropped on the window, or handed over from outside, is imported; a damaged one is refused
// with the failure banner and nothing changes; a picture watermark without its picture is named.
TEST_F(MainPanelPackagesTest, DroppedAndOpenedPackagesAreImported)
{
    Watermark* one = store->NewWatermark(Watermark::TYPE_TEXT);
    one->name = "Dropped";
    const double id = one->id;
    const QString path = folder.filePath(QStringLiteral("Dropped (1).ts+"));
    ASSERT_TRUE(WatermarkPackage::ExportWatermarkPackage(KwFilePath(path)).written);
    store->DeleteWatermark(id);

    Drop(page.get(), {QUrl::fromLocalFile(path)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->FindWatermark(id) != nullptr; }, 20000));
    WaitForBanner(QStringLiteral("Watermark(s) Imported!"));

    const QString damaged = folder.filePath(QStringLiteral("Damaged.ts+"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kpiz and nothing more");
    }
    // Counted after the first import, so the "Dropped" watermark is included and the damaged
    // package must leave the number as it is.
    const int count = store->watermarks.numberOfItems;
    page->OpenExternalImage(QUrl::fromLocalFile(damaged));
    WaitForBanner(QStringLiteral("Watermark Import Failure!"));
    EXPECT_EQ(store->watermarks.numberOfItems, count);

    // A picture watermark exported without its picture.
    Watermark* picture = store->NewWatermark(Watermark::TYPE_GRAPHIC);
    picture->name = "Logo";
    // Names a picture file that the test never creates, so the package has none to carry.
    picture->imageFileName = "logo.png";
    const double pictureId = picture->id;
    const QString logo = folder.filePath(QStringLiteral("Logo.ts+"));
    ASSERT_TRUE(WatermarkPackage::ExportWatermarkPackage(KwFilePath(logo), picture).written);
    page->OpenExternalImage(QUrl::fromLocalFile(logo));
    // There is no wait here: the alert must be there when the call returns. Exactly one entry also
    // means that the two earlier imports raised none.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("Pictures Missing | "))) << alerts[0].toStdString();
    EXPECT_TRUE(alerts[0].endsWith(QStringLiteral("Logo"))) << alerts[0].toStdString();
    // The watermark is in the store but not active, since its picture is missing.
    EXPECT_FALSE(store->FindWatermark(pictureId)->selected);
}

// A package opened while the disk of the watermarks is full: the store cannot keep it, so the import is
// a failure (banner and the reason in words), and neither the watermark nor its folder is left behind.
TEST_F(MainPanelPackagesTest, AnImportThatCannotBeSavedIsAFailure)
{
    Watermark* one = store->NewWatermark(Watermark::TYPE_TEXT);
    one->name = "Full disk";
    const double id = one->id;
    const QString folderOfOne = WatermarkStore::GetWatermarkDirPath(one).GetQString();
    QFile(folderOfOne + QStringLiteral("/thumb.png")).open(QIODevice::WriteOnly);
    const QString path = folder.filePath(QStringLiteral("Full disk.ts+"));
    ASSERT_TRUE(WatermarkPackage::ExportWatermarkPackage(KwFilePath(path)).written);
    store->DeleteWatermark(id);
    // With the folder removed beforehand, finding none at the end shows that the failed import
    // left nothing behind.
    QDir(folderOfOne).removeRecursively();
    // The deletion is written out while the disk still has room; a save left pending could fail
    // later and add an alert of its own.
    ASSERT_TRUE(store->FlushPendingSave());

    FullDiskScope disk({QString::fromLatin1(WatermarkStore::kStoreFileName)});
    page->OpenExternalImage(QUrl::fromLocalFile(path));
    WaitForBanner(QStringLiteral("Watermark Import Failure!"));
    EXPECT_EQ(store->FindWatermark(id), nullptr);
    EXPECT_FALSE(QFileInfo::exists(folderOfOne));
    // The reason is read from the list of FullDiskScope, not from the fixture's own alerts.
    ASSERT_EQ(FullDiskScope::alerts.size(), 1u);
    EXPECT_TRUE(FullDiskScope::alerts[0].message.contains(QStringLiteral("disk is full")))
        << FullDiskScope::alerts[0].message.toStdString();
}
