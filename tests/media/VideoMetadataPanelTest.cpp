#include "media/VideoMetadataPanel.h"
#include "media/KwMediaInstall.h"

#include "support/FakeAlertPresenter.h"
#include "support/FakeSoundPlayer.h"
#include "support/FakeWatermarkItemServices.h"
#include "support/TestClip.h"

#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "core/KwLocalize.h"
#include "imaging/KwAVMetadata.h"
#include "support/QStringPrinter.h"
#include "widgets/KwPageSearchBar.h"
#include "widgets/KwTableCell.h"
#include "widgets/KwTableView.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

class VideoMetadataPanelTest : public FakeAlertPresenter
{
protected:
    void SetUp() override
    {
        FakeAlertPresenter::SetUp();
        ASSERT_TRUE(dir.isValid());
        KwMedia_Install();
        nav = new KwNavPage;
        nav->resize(420, 800);
        root = new KwPage;
        root->SetPageTitle(QStringLiteral("Info"));
        nav->PushPage(root, false);
        nav->show();
        gRootPage = nav;
    }
    void TearDown() override
    {
        gRootPage = nullptr;
        delete nav.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FakeAlertPresenter::TearDown();
    }

    // The current item: the video at the path, read as the main page reads it.
    void UseVideo(const QString& path)
    {
        auto item = std::make_shared<WatermarkItemSnapshot>();
        item->hasMainPage = true;
        item->isVideo = true;
        item->videoMetadata = std::make_shared<KwAVMetadata>();
        (void)item->videoMetadata->Load(KwFilePath(path));
        items.current = item;
    }
    // Pushes the page by its name, as the information page's metadata button does.
    VideoMetadataPanel* Open()
    {
        auto* page = qobject_cast<VideoMetadataPanel*>(KwApp_LoadPage(QStringLiteral("VideoMetadataPanel")));
        if (!page) return nullptr;
        nav->PushPage(page, false);
        return page;
    }
    QString Clip(const char* name, std::vector<std::pair<std::string, std::string>> tags)
    {
        TestClipOptions options;
        options.frames = 3;
        options.tags = std::move(tags);
        const QString path = dir.filePath(QString::fromUtf8(name));
        std::string error;
        EXPECT_TRUE(MakeTestClip(path, options, &error)) << error;
        return path;
    }
    static QStringList Shown(VideoMetadataPanel& page)
    {
        QStringList shown;
        KwTableView* table = page.GetTableView();
        for (int s = 0; s < table->NumberOfSections(); ++s) {
            shown.append(page.GetSectionHeaderTitle(s));
            for (int r = 0; r < table->NumberOfRows(s); ++r) {
                KwTableCell* cell = table->CellForRow(KwCellPath(r, s));
                shown.append(cell->GetTextLabel()->text() + "=" + cell->GetDetailTextLabel()->text());
            }
        }
        return shown;
    }

    QTemporaryDir dir;
    FakeWatermarkItemServices items;
    FakeSoundPlayer sounds;
    QPointer<KwNavPage> nav;
    KwPage* root = nullptr;
};

} // namespace

// A tagged clip lists its tags under their groups, in the fixed group order; the search keeps a group
// whose title starts with the text and otherwise the rows whose label or value holds it.
TEST_F(VideoMetadataPanelTest, ListsTheTagsAndSearches)
{
    UseVideo(Clip("tagged clip.mp4", {{"title", "Harbour <b>walk</b>"},
                                      {"com.apple.quicktime.make", "Apple"},
                                      {"com.apple.quicktime.model", "iPhone 15"},
                                      {"com.apple.quicktime.creationdate", "2024-05-01T10:20:30+0200"}}));
    VideoMetadataPanel* page = Open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->DidReloadOnce() && page->GetTableView()->NumberOfSections() > 0; }, 20000));
    const QStringList all = Shown(*page);
    if (const QString folder = qEnvironmentVariable("TESSARO_TEST_PNG_DIR"); !folder.isEmpty())
        nav->grab().save(folder + "/video-metadata.png");
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.first(), "Common") << all.join(" | ").toStdString();
    EXPECT_TRUE(all.contains("Make=Apple")) << all.join(" | ").toStdString();
    // FFmpeg's plain title is the user data's full name; the creation date is kept in UTC.
    EXPECT_TRUE(all.contains("Full Name=Harbour <b>walk</b>"));
    EXPECT_TRUE(all.contains("Creation Date=2024-05-01 08:20:30+0000")) << "the ISO T as a blank";
    EXPECT_EQ(all.filter(QRegularExpression("^(Common|QuickTime User Data|QuickTime Metadata)$")),
              (QStringList{"Common", "QuickTime User Data", "QuickTime Metadata"}));
    EXPECT_TRUE(alerts.empty());
    auto* detail = page->GetTableView()->CellForRow(KwCellPath(0, 0))->GetDetailTextLabel();
    EXPECT_EQ(detail->textFormat(), Qt::PlainText);

    // Searches typed into the real field.
    page->OnDefaultSearchNavButton();
    QLineEdit* bar = KwApp_GetPageSearchBar(page);
    ASSERT_TRUE(bar);
    const auto search = [&](const char* text) {
        bar->setFocus();
        bar->selectAll();
        QTest::keyClicks(bar, QString::fromUtf8(text));
        // The search's reload follows the typing after half a second.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !page->IsSearchReloadPending() && !page->IsReloadTableScheduled() &&
                       page->GetTableView()->NumberOfSections() == page->GetNumberOfSections() &&
                       !page->IsAboutToReload();
            },
            20000));
        return Shown(*page);
    };
    // The QuickTime model is also the file's common model: the value shows under both groups.
    EXPECT_EQ(search("iphone"),
              (QStringList{"Common", "Model=iPhone 15", "QuickTime Metadata", "Model=iPhone 15"}));
    // The groups' titles at their start: both QuickTime groups whole.
    EXPECT_EQ(search("Quick"), all.mid(all.indexOf("QuickTime User Data")));
    EXPECT_EQ(search("ime"), (QStringList{})) << "a group title matches only at its start";
    EXPECT_TRUE(search("nothing like this").isEmpty());
}

// A clip without tags and a file whose header forges a 4 GB box: the page closes once it has appeared
// and says there is nothing to show, once.
TEST_F(VideoMetadataPanelTest, NothingToShowClosesThePageWithAnAlert)
{
    const QString bare = Clip("bare clip.mp4", {});
    // An MP4 whose first box claims 4 GB (a 64-bit size) and whose data ends after a few bytes.
    QByteArray forged;
    forged.append(QByteArray::fromHex("00000001") + "ftyp" + QByteArray::fromHex("0000000100000000"));
    forged.append("isom", 4);
    forged.append(QByteArray(64, '\0'));
    const QString forgedPath = dir.filePath("forged 4GB.mp4");
    QFile file(forgedPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(forged);
    file.close();

    for (const QString& path : {bare, forgedPath}) {
        alerts.clear();
        UseVideo(path);
        QPointer<VideoMetadataPanel> page = Open();
        ASSERT_TRUE(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 1 && nav->GetTopPage() == root; }, 20000))
            << path.toStdString();
        EXPECT_EQ(alerts[0].title, KwLocalize(QStringLiteral("FILE-INFO > VIDEO > ERROR-1")));
        EXPECT_EQ(alerts[0].message, KwLocalize(QStringLiteral("FILE-INFO > VIDEO > ERROR-2")));
        EXPECT_EQ(alerts[0].buttons.size(), 1);
        // Nothing is to come, so the check of "no second alert" can only give the page a moment to show one.
        QTest::qWait(100);
        EXPECT_EQ(alerts.size(), 1u);
    }
}
