/*
 * Drives the media picker from the request it sends to a chooser through to the answer that
 * reaches the asking page. A fake chooser keeps the request and the answer callback, so a test
 * plays the user by calling done with file paths, or with none to cancel. The picker keeps its
 * state in statics, as do the library root, the host pointer and the chooser, so the fixture sets
 * these up before each test and puts them back afterwards. Imports finish on the main event loop,
 * and tests that expect one must wait for it. Further tests cover the trash, fetch rules, albums,
 * library access, thumbnails and the default file dialog.
 */
#include "media/KwMediaPicker.h"
#include "MediaTestUtil.h"
#include "media/KwMediaAssets.h"
#include "media/KwMediaLibrary.h"

#include "core/KwFileAttr.h"
#include "core/KwLocalize.h"
#include "support/FakeAlertPresenter.h"
#include "support/ImagingTestUtil.h"
#include "widgets/KwUIProgressPage.h"

#include <gtest/gtest.h>

#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QWidget>

#include <memory>

using namespace media_test;

namespace {

// A page that asks for picks.
class AskingPage : public QWidget, public KwMediaPickerDelegate
{
public:
    // Takes down the state of the progress page and the picker at the moment of the call, because
    // both may be gone by the time a test looks. progressText keeps its last value when no page is
    // up, so read it together with progressUpWhenPicked.
    void OnMediaPicked(std::shared_ptr<KwMediaAssets> assets) override
    {
        ++calls;
        picked = std::move(assets);
        const KwUIProgressPage* progress = KwUIProgressPage::GetPanel();
        progressUpWhenPicked = progress != nullptr;
        if (progress && progress->GetMessageLabel()) progressText = progress->GetMessageLabel()->text();
        pickerUpWhenPicked = KwMediaPicker::GetPickerType() != 0;
    }
    int calls = 0;
    // Null after a call means that the pick was cancelled; calls tells this apart from no call at
    // all.
    std::shared_ptr<KwMediaAssets> picked;
    bool progressUpWhenPicked = false;
    QString progressText;
    bool pickerUpWhenPicked = false;
};

// Records what the picker asks of the pages.
class RecordingHost : public KwMediaPickerHost
{
public:
    void PlaySound(int number) override { sounds.push_back(number); }
    bool OpenURL(const QUrl& url) override
    {
        // Reports success without opening anything, so no file manager starts during a test run.
        urls << url;
        return true;
    }
    // Knows a single stack, set by the test; with any other parent it answers null, and the picker
    // then has the parent itself to turn to.
    QWidget* GetStackRootPage(QWidget* page) override { return page == stack ? stackRoot : nullptr; }

    std::vector<int> sounds;
    QList<QUrl> urls;
    QWidget* stack = nullptr;
    QWidget* stackRoot = nullptr;
};

// The chooser of the tests: keeps the request and its answer for the test to give.
struct FakeChooser
{
    std::vector<KwMediaChooserRequest> requests;
    // Stays callable after it has been used, which lets the tests send a second or a late answer.
    KwMediaChooserDone done;
    // Owned here while the picker gets a bare pointer, so tests can still ask about the page once
    // the picker has closed it. The next request destroys it.
    std::unique_ptr<QWidget> page;

    void Install()
    {
        // The lambda captures this, so the chooser has to be taken out again before the fixture is
        // destroyed; TearDown does that.
        KwMediaPicker::SetChooser([this](const KwMediaChooserRequest& request, KwMediaChooserDone answer) {
            requests.push_back(request);
            done = std::move(answer);
            page = std::make_unique<QWidget>();
            // Shown at once, so that a hidden page later proves that the picker closed it.
            page->show();
            return page.get();
        });
    }
};

class KwMediaPickerFacade : public FakeAlertPresenter
{
protected:
    // Sets the library root, the host and the chooser before any test presents a picker. The
    // asserts stop the setup when the temporary folder or a picture cannot be made.
    void SetUp() override
    {
        FakeAlertPresenter::SetUp();
        ASSERT_TRUE(place.isValid());
        // The trailing slash matters: the tests append file names to this string directly.
        library = place.path() + QStringLiteral("/Pictures/");
        QDir().mkpath(library + QStringLiteral("Album"));
        KwMediaLibrary::SetRootPath(KwFilePath(library));
        gMediaPickerHost = &host;
        chooser.Install();
        photo = library + QStringLiteral("Album/p.jpg");
        ASSERT_TRUE(WriteBytes(photo, EncodeImage(Picture(24, 16), "JPEG")));
        // Lies beside the library folder and not in it, which makes it the counterpart to photo
        // wherever library items and other files are treated differently.
        outside = place.path() + QStringLiteral("/o.jpg");
        ASSERT_TRUE(WriteBytes(outside, EncodeImage(Picture(12, 8), "JPEG")));
    }
    void TearDown() override
    {
        // Goes first, while the host and the chooser that the picker may still use are in place.
        // The statics that point into this fixture are cleared next, before its members are
        // destroyed.
        KwMediaPicker::Destroy();
        KwMediaPicker::SetChooser(nullptr);
        gMediaPickerHost = nullptr;
        KwMediaLibrary::SetRootPath(KwFilePath());
        KwMediaAssets::ClearTempDir(false);
        FakeAlertPresenter::TearDown();
    }

    // Turns the event loop until the main queue's delayed steps have run.
    static void Settle(double seconds) { _KwAsyncYield(seconds); }

    // QTemporaryDir replaces the six X with random characters and removes the folder with its
    // contents when the fixture goes, so tests cannot see each other's library.
    QTemporaryDir place{QString::fromUtf8(qgetenv("TESSARO_TEST_HOME")) + QStringLiteral("/picker-XXXXXX")};
    QString library, photo, outside;
    RecordingHost host;
    FakeChooser chooser;
};

} // namespace

TEST_F(KwMediaPickerFacade, PickedFilesReachTheAskingPage)
{
    AskingPage page;
    // Both switches are set before presenting, since the request is built from them, and they last
    // for one pick: the end of this test finds them back at their defaults.
    KwMediaPicker::AllowMultiPicking(true);
    KwMediaPicker::AllowPickingLivePhotos(false);
    QWidget* shown = KwMediaPicker::PresentPhotoPicker(&page);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(KwMediaPicker::IsUp());
    ASSERT_EQ(chooser.requests.size(), 1u);
    const KwMediaChooserRequest& request = chooser.requests[0];
    EXPECT_EQ(request.pickerType, KW_PICKER_PHOTOS);
    EXPECT_TRUE(request.multiple);
    EXPECT_EQ(request.parent, &page);
    EXPECT_EQ(request.title, KwLocalize(QStringLiteral("MEDIA-ASSETS > PICKER > TITLE-4")));
    // Both sides go through absolutePath so that the trailing slash of library makes no
    // difference.
    EXPECT_EQ(QDir(request.folder).absolutePath(), QDir(library).absolutePath());
    ASSERT_EQ(request.nameFilters.size(), 1);
    EXPECT_TRUE(request.nameFilters[0].contains(QStringLiteral("*.jpg")));
    EXPECT_FALSE(request.nameFilters[0].contains(QStringLiteral("*.mp4")));

    // The same photo is given twice on purpose. Duplicates are kept, so three assets are expected
    // below, in the order of the answer.
    chooser.done({photo, outside, photo});
    // The picks are imported off the main thread; a second answer meanwhile changes nothing.
    chooser.done({photo});
    // The wait turns the event loop, without which the finished import could not reach the page;
    // 20000 ms is an upper limit and not a delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.calls == 1; }, 20000));
    ASSERT_TRUE(page.picked);
    EXPECT_TRUE(page.pickerUpWhenPicked) << "the page hears of the picks before the picker closes";
    // The widgets' progress page shows while the set is made, and goes afterwards.
    EXPECT_TRUE(page.progressUpWhenPicked);
    EXPECT_EQ(page.progressText,
              KwStr(KwLocalize(QStringLiteral("MEDIA-ASSETS > PICKER > PROGRESS-2")), 3).GetQString());
    ASSERT_TRUE(QTest::qWaitFor([] { return KwUIProgressPage::GetPanel() == nullptr; }, 20000));
    ASSERT_EQ(page.picked->GetNumberOfAssets(), 3);
    EXPECT_EQ(page.picked->GetPHAsset(0), KwStr("Album/p.jpg")) << "a library file stays a library item";
    // A file from elsewhere has no library name. It is reached by its URL instead, and its bytes
    // must equal those of the source.
    EXPECT_TRUE(page.picked->GetPHAsset(1).IsEmpty());
    EXPECT_EQ(ReadBytes(page.picked->GetAssetDictURL(1).toLocalFile()), ReadBytes(outside));

    // The pick is over: the picker is closed and its flags are back.
    EXPECT_FALSE(KwMediaPicker::IsUp());
    EXPECT_FALSE(chooser.page->isVisible());
    EXPECT_EQ(KwMediaPicker::GetPickerType(), 0);
    EXPECT_FALSE(KwMediaPicker::IsMultiPickingAllowed());
    EXPECT_TRUE(KwMediaPicker::CanPickLivePhotos());

    // A pick of one shows no progress page; a late second answer changes nothing.
    KwMediaPicker::PresentVideoPicker(&page);
    // Nobody allowed several picks this time, so this also shows that the earlier permission did
    // not carry over.
    EXPECT_FALSE(chooser.requests.back().multiple);
    chooser.done({photo});
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.calls == 2; }, 20000));
    EXPECT_FALSE(page.progressUpWhenPicked);
    chooser.done({photo});
    // Gives a wrongly delayed second call time to arrive before the count is checked.
    Settle(0.3);
    EXPECT_EQ(page.calls, 2);
}

// Many picks are copied off the main thread while the progress page shows; its Cancel stops the import,
// which then leaves no copy behind and hands nothing over.
TEST_F(KwMediaPickerFacade, ManyPicksImportOffTheMainThreadAndCancelStopsThem)
{
    QStringList files;
    for (int i = 0; i < 40; ++i) {
        // The names hold a percent and a number sign, which have a meaning in URLs, so a path
        // passed on unescaped would break. For i = 3 the file is "3 50% off #3.jpg". The arg calls
        // bind to the literal alone, so the folder's path is never searched for markers.
        const QString file = place.path() + QStringLiteral("/outside/%1 50% off #%2.jpg").arg(i).arg(i);
        QDir().mkpath(QFileInfo(file).absolutePath());
        ASSERT_TRUE(QFile::copy(outside, file));
        files << file;
    }
    // Counts the files in all folders under Imported, since a copy may lie in a subfolder.
    const auto importedCopies = [] {
        int count = 0;
        QDirIterator it(KwFilePath::GetTempPath(KwStr("Imported/")).GetQString(), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++count;
        }
        return count;
    };
    // The comparison is with this count and not with zero, so copies that were there before do not
    // matter.
    const int before = importedCopies();

    AskingPage page;
    KwMediaPicker::AllowMultiPicking(true);
    KwMediaPicker::PresentPhotoPicker(&page);
    chooser.done(files);
    // The event loop has not turned since the answer, so a call by now could only have come from
    // an import run inside done. The progress page, in contrast, must already be up.
    EXPECT_EQ(page.calls, 0) << "the picks are not copied on the main thread";
    ASSERT_NE(KwUIProgressPage::GetPanel(), nullptr);
    EXPECT_NE(KwUIProgressPage::GetFlags() & KwUIProgressPage::FLAG_CANCEL, 0u);
    // The import may have copied some files by now or none; either way the count at the end has to
    // be back at its start.
    KwUIProgressPage::RequestCancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.calls == 1; }, 20000));
    // A cancelled import still calls the page once, with null, so the page does not wait forever.
    EXPECT_FALSE(page.picked) << "a cancelled import hands nothing over";
    EXPECT_TRUE(QTest::qWaitFor([] { return KwUIProgressPage::GetPanel() == nullptr; }, 20000));
    EXPECT_FALSE(KwMediaPicker::IsUp());
    EXPECT_EQ(importedCopies(), before) << "no copy is left behind";

    // Without a cancel the same picks all arrive, while the progress page shows.
    KwMediaPicker::AllowMultiPicking(true);
    KwMediaPicker::PresentPhotoPicker(&page);
    chooser.done(files);
    EXPECT_EQ(page.calls, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.calls == 2; }, 20000));
    ASSERT_TRUE(page.picked);
    EXPECT_EQ(page.picked->GetNumberOfAssets(), 40);
    EXPECT_TRUE(page.progressUpWhenPicked);
    EXPECT_EQ(KwUIProgressPage::GetRequestedProgress(), 1.0f);
    EXPECT_TRUE(QTest::qWaitFor([] { return KwUIProgressPage::GetPanel() == nullptr; }, 20000));
}

TEST_F(KwMediaPickerFacade, TheDeleterTrashesChosenLibraryItemsOnceConfirmed)
{
    AskingPage page;
    KwMediaPicker::PresentMediaDeleter(&page);
    EXPECT_TRUE(chooser.requests.back().multiple);
    // Files outside the library are never deleted; the library's go after the user's yes.
    chooser.done({photo, outside});
    EXPECT_EQ(page.calls, 0) << "nothing is handed over for import";
    // The picker is already closed while the question is open, so the confirmation does not depend
    // on it.
    EXPECT_EQ(KwMediaPicker::GetPickerType(), 0);
    ASSERT_EQ(alerts.size(), 1u);
    // Two files were chosen, and the title counts the one that is left after the outside file is
    // dropped.
    EXPECT_EQ(alerts[0].title, QStringLiteral("Move 1 Item to the Trash?"));
    EXPECT_TRUE(QFile::exists(photo));
    // The first number is the alert's place in alerts and the second the button's: 0 confirms and
    // 1 cancels.
    Choose(0, 1); // Cancel
    EXPECT_TRUE(QFile::exists(photo));

    KwMediaPicker::PresentMediaDeleter(&page);
    chooser.done({photo, outside});
    ASSERT_EQ(alerts.size(), 2u);
    // Alert 1 is the second question, as alerts keeps the answered ones too. The file is gone as
    // soon as the answer returns, with no wait.
    Choose(1, 0);
    EXPECT_FALSE(QFile::exists(photo));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(alerts.size(), 2u) << "no failure to report";

    // Only outside files: nothing to delete, and the user is told why.
    KwMediaPicker::PresentMediaDeleter(&page);
    chooser.done({outside});
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[2].title, QStringLiteral("Nothing to Delete"));
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(KwMediaPickerFacade, CancellingAnswersNullOnce)
{
    AskingPage page;
    KwMediaPicker::SetCustomTitle(QStringLiteral("Pick a signature"));
    KwMediaPicker::PresentMediaPicker(&page);
    EXPECT_EQ(chooser.requests.back().title, QStringLiteral("Pick a signature"));
    // Three filters are offered for media of both kinds, against one for the photo picker.
    EXPECT_EQ(chooser.requests.back().nameFilters.size(), 3);
    // An empty list is how a chooser reports a cancel. There is nothing to import, so the page is
    // called before done returns and the test needs no wait.
    chooser.done({});
    EXPECT_EQ(page.calls, 1);
    EXPECT_FALSE(page.picked);
    EXPECT_FALSE(KwMediaPicker::IsUp());
    // The custom title ends with its pick and cannot turn up on the next picker.
    EXPECT_TRUE(KwMediaPicker::GetPageTitle().isEmpty());
}

TEST_F(KwMediaPickerFacade, TheReceiverIsFoundFromTheParent)
{
    // An explicit receiver wins; otherwise the parent, or the first page of a parent stack.
    AskingPage chosen, rootPage;
    QWidget stack;
    host.stack = &stack;
    host.stackRoot = &rootPage;
    // Set for one pick: the second presentation below, with the same parent, already goes to the
    // stack's first page.
    KwMediaPicker::SetDelegate(&chosen);
    KwMediaPicker::PresentPhotoPicker(&stack);
    chooser.done({});
    EXPECT_EQ(chosen.calls, 1);
    EXPECT_EQ(rootPage.calls, 0);

    KwMediaPicker::PresentPhotoPicker(&stack);
    chooser.done({});
    EXPECT_EQ(rootPage.calls, 1);

    // A receiver that is gone is not called.
    auto gone = std::make_unique<AskingPage>();
    KwMediaPicker::PresentPhotoPicker(gone.get());
    // Destroyed while its picker is still open. The picker has to notice this by itself, since
    // nothing tells it, and it must still close after the answer.
    gone.reset();
    chooser.done({photo});
    EXPECT_TRUE(QTest::qWaitFor([] { return !KwMediaPicker::IsUp(); }, 20000));
}

TEST_F(KwMediaPickerFacade, TheDeskHasNoCamera)
{
    AskingPage page;
    KwMediaPicker::AllowMultiPicking(true);
    // No page comes back and an alert explains why. The picker must leave no trace of the attempt:
    // no type, nothing up and no request to the chooser.
    EXPECT_EQ(KwMediaPicker::PresentPhotoTaker(&page), nullptr);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, KwLocalize(QStringLiteral("MEDIA-ASSETS > PICKER > NO-CAMERA-1")));
    EXPECT_EQ(KwMediaPicker::GetPickerType(), 0);
    EXPECT_FALSE(KwMediaPicker::IsUp());
    EXPECT_TRUE(chooser.requests.empty());
    EXPECT_EQ(KwMediaPicker::PresentVideoRecorder(&page), nullptr);
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(page.calls, 0);

    // The delete picker allows several items without being asked to.
    KwMediaPicker::PresentMediaDeleter(&page);
    EXPECT_TRUE(KwMediaPicker::IsMultiPickingAllowed());
    EXPECT_TRUE(chooser.requests.back().multiple);
    EXPECT_EQ(KwMediaPicker::GetPageTitle(), KwLocalize(QStringLiteral("MEDIA-ASSETS > PICKER > TITLE-9")));
}

TEST_F(KwMediaPickerFacade, FetchRulesFollowThePickerType)
{
    AskingPage page;
    // Without a picker there is no type to derive a rule from, so the answer is empty and not a
    // rule that lets everything through.
    EXPECT_FALSE(KwMediaPicker::GetPHFetchPredicate());
    const struct
    {
        // In the rules, mediaType 1 is an image and 2 a video, and bit 8 of mediaSubtype marks a
        // live photo. Allowing live photos widens the video rule to images with that bit, while
        // forbidding them narrows the photo rule to images without it.
        int32_t type;
        bool live;
        const char* text;
    } cases[] = {
        {KW_PICKER_DELETE, true, "( mediaType == 1 ) || ( mediaType == 2 )"},
        {KW_PICKER_PHOTOS, true, "( mediaType == 1 ) || ( mediaSubtype & 8 ) != 0"},
        {KW_PICKER_PHOTOS, false, "( mediaType == 1 ) && ( mediaSubtype & 8 ) == 0"},
        {KW_PICKER_VIDEOS, true, "( mediaType == 2 ) || ( ( mediaType == 1 ) && ( mediaSubtype & 8 ) != 0 )"},
        {KW_PICKER_VIDEOS, false, "( mediaType == 2 )"},
        {KW_PICKER_MEDIA, true, "( mediaType == 1 ) || ( mediaSubtype & 8 ) != 0"},
    };
    for (const auto& c : cases) {
        // Set anew in each round and before the picker is created, because dismissing the previous
        // picker ends its settings.
        KwMediaPicker::AllowPickingLivePhotos(c.live);
        KwMediaPicker::Create(c.type, &page);
        const std::optional<KwMediaFetchRule> rule = KwMediaPicker::GetPHFetchPredicate();
        ASSERT_TRUE(rule) << c.text;
        EXPECT_EQ(rule->text, QString::fromLatin1(c.text));
        KwMediaPicker::Dismiss();
    }
    // Matches takes the media type and the subtype. With 4 it follows the video rule that allows
    // live photos: a video passes, an image with bit 8 passes, and a plain image does not.
    KwMediaFetchRule videos{QString(), 4};
    EXPECT_TRUE(videos.Matches(2, 0));
    EXPECT_TRUE(videos.Matches(1, 8));
    EXPECT_FALSE(videos.Matches(1, 0));
}

TEST_F(KwMediaPickerFacade, AlbumFetchesOfTheFolderLibrary)
{
    const QString clip = SaveClip(QStringLiteral("picker-clip.mp4"));
    // The library now has v.mp4 and q.jpg at its top and p.jpg in Album, so a search of the whole
    // library has to go into subfolders to find both photos.
    ASSERT_TRUE(QFile::copy(clip, library + QStringLiteral("v.mp4")));
    ASSERT_TRUE(QFile::copy(photo, library + QStringLiteral("q.jpg")));
    ASSERT_TRUE(KwFileSetDate(KwFilePath(photo), KwGetReferenceTime() - 600, 'M'));
    // Holds real JPEG data under a .jpg name, so its leading dot is the one reason to leave it
    // out.
    ASSERT_TRUE(WriteBytes(library + QStringLiteral(".hidden.jpg"), ReadBytes(photo)));
    AskingPage page;

    KwMediaPicker::PresentPhotoPicker(&page);
    // These four numbers all stand for the whole library. The clip is not counted, because the
    // photo picker's rule applies to the fetch.
    for (const QVariant& whole : {QVariant(0), QVariant(209), QVariant(-1), QVariant(234487808.0)}) {
        const auto items = KwMediaPicker::FetchPHAlbumAssets(whole);
        ASSERT_TRUE(items) << whole.toString().toStdString();
        EXPECT_EQ(items->size(), 2u) << "the whole library's photos, hidden files left out";
    }
    EXPECT_FALSE(KwMediaPicker::FetchPHAlbumAssets(QVariant(205))) << "no smart albums";
    EXPECT_FALSE(KwMediaPicker::FetchPHAlbumAssets(QVariant(QStringLiteral("Missing"))));
    // The path would lead back to the library itself, yet it is refused: an album name may not
    // climb out of the folder.
    EXPECT_FALSE(KwMediaPicker::FetchPHAlbumAssets(QVariant(QStringLiteral("../Pictures"))));
    const auto album = KwMediaPicker::FetchPHAlbumAssets(QVariant(QStringLiteral("Album")));
    ASSERT_TRUE(album);
    // Items are named relative to the library root and not to the album, in the same form that
    // GetPHAsset returns.
    EXPECT_EQ(*album, std::vector<KwStr>{KwStr("Album/p.jpg")});
    EXPECT_TRUE(KwMediaPicker::DoesPHAlbumContain(QVariant(QStringLiteral("Album")), KwStr("Album/p.jpg")));
    // The file is in the library but not in this album, so being known to the library is not
    // enough.
    EXPECT_FALSE(KwMediaPicker::DoesPHAlbumContain(QVariant(QStringLiteral("Album")), KwStr("q.jpg")));
    KwMediaPicker::Dismiss();

    KwMediaPicker::PresentVideoPicker(&page);
    // The same album number as before now gives the clip, as the open picker's type decides what
    // is fetched.
    const auto videos = KwMediaPicker::StorePHAlbumAssets(QVariant(0));
    ASSERT_TRUE(videos);
    EXPECT_EQ(*videos, std::vector<KwStr>{KwStr("v.mp4")});
    // An album without a match answers with no value and not with an empty list, so callers have
    // to test the result before using it.
    EXPECT_FALSE(KwMediaPicker::StorePHAlbumAssets(QVariant(QStringLiteral("Album")))) << "no videos there";
}

TEST_F(KwMediaPickerFacade, ARefusedLibraryIsExplainedOnce)
{
    EXPECT_TRUE(KwMediaPicker::HasLibraryAccess());
    EXPECT_EQ(KwMediaPicker::GetLibraryAuthorizationStatus(), 3);

    // A library folder that cannot be used: the picker still opens, then the refusal closes it.
    KwMediaLibrary::SetRootPath(KwFilePath(place.path() + QStringLiteral("/NoPictures/")));
    EXPECT_FALSE(KwMediaPicker::HasLibraryAccess());
    EXPECT_FALSE(KwMediaPicker::FetchPHAlbumAssets(QVariant(0)));
    AskingPage page;
    KwMediaPicker::PresentPhotoPicker(&page);
    // True although access is missing: the refusal comes later through a delayed step, so the
    // picker is still up on the next line.
    EXPECT_TRUE(KwMediaPicker::EnsureLibraryAccess(false));
    EXPECT_TRUE(KwMediaPicker::IsUp());
    Settle(0.8);
    EXPECT_FALSE(KwMediaPicker::IsUp()) << "the refusal closes the picker";
    EXPECT_EQ(host.sounds, std::vector<int>{1053});
    // Asks for the alert a second time while the first is still unanswered; the count must stay at
    // one.
    KwMediaPicker::PresentNoLibraryAccessUpdatedAlert(false);
    Settle(0.8);
    ASSERT_EQ(alerts.size(), 1u) << "one alert at a time";
    EXPECT_EQ(alerts[0].title, QStringLiteral("Photo Access Needed"));
    EXPECT_TRUE(
        alerts[0].message.contains(KwLocalize(QStringLiteral("MEDIA-ASSETS > PICKER > PERMISSIONS-01"))));
    ASSERT_EQ(alerts[0].buttons.size(), 2);
    EXPECT_EQ(alerts[0].buttons[1], QStringLiteral("Open Folder"));
    // The instructions are a Linux desktop's: the folder and its permissions, no settings app.
    EXPECT_TRUE(alerts[0].message.contains(place.path() + QStringLiteral("/NoPictures/")));
    EXPECT_TRUE(alerts[0].message.contains(QStringLiteral("Permissions")));
    EXPECT_FALSE(alerts[0].message.contains(QStringLiteral("All Photos")));
    EXPECT_FALSE(alerts[0].message.contains(QStringLiteral("Tap")));

    // "Open Folder" shows the nearest folder in the file manager; the alert is then closed.
    Choose(0, 1);
    ASSERT_EQ(host.urls.size(), 1);
    // NoPictures does not exist, so its parent is the nearest folder that can be shown.
    EXPECT_EQ(host.urls[0], QUrl::fromLocalFile(place.path()));
    // Once the first alert has been answered, a new request shows one again; the limit applies to
    // open alerts and not to the whole run.
    KwMediaPicker::PresentNoLibraryAccessUpdatedAlert(false);
    Settle(0.8);
    EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(KwMediaPickerFacade, ThumbnailCacheFollowsTheItem)
{
    const KwStr item("Album/p.jpg");
    EXPECT_TRUE(KwMediaPicker::LoadCachedAssetThumbnail(item, KwGSize{64, 64}).IsNull());
    const KwFilePath path = KwMediaPicker::GetCachedAssetThumbnailPath(item);
    // For an empty item name the function gives the part that the paths of the thumbnails start
    // with.
    EXPECT_TRUE(
        path.GetQString().startsWith(KwMediaPicker::GetCachedAssetThumbnailPath(KwStr()).GetQString()));
    // Guards against turning slashes into dashes when the file name is made, which would let two
    // items share one thumbnail.
    EXPECT_NE(path, KwMediaPicker::GetCachedAssetThumbnailPath(KwStr("Album-p.jpg")));

    // Puts the photo a minute into the past so that the thumbnail written next is clearly newer,
    // whatever the resolution of the file times.
    ASSERT_TRUE(KwFileSetDate(KwFilePath(photo), KwGetReferenceTime() - 60, 'M'));
    KwMediaPicker::SaveCachedAssetThumbnail(item, KwImage(Picture(64, 48)));
    // Saving goes on in the background, and the file can be relied on once the count of pending
    // thumbnails is back to 0.
    ASSERT_TRUE(WaitFor([] { return KwMediaPicker::GetCachingThumbnailsCount() == 0; }));
    ASSERT_TRUE(QFileInfo::exists(path.GetQString()));
    EXPECT_EQ(KwFileGetType(path), KwStr(AVFileTypeHEIC));
    const KwImage loaded = KwMediaPicker::LoadCachedAssetThumbnail(item, KwGSize{32, 32});
    ASSERT_FALSE(loaded.IsNull());
    // Size times scale gives pixels, and the longer side has to fit the 32 asked for. The half
    // pixel leaves room for rounding; a 64 by 48 picture would come out as 32 by 24.
    EXPECT_LE(std::max(loaded.GetSize().w, loaded.GetSize().h) * loaded.GetScale(), 32.5f);

    // An item changed after its thumbnail was written: the stale file goes.
    ASSERT_TRUE(KwFileSetDate(KwFilePath(photo), KwGetReferenceTime() + 60, 'M'));
    EXPECT_TRUE(KwMediaPicker::LoadCachedAssetThumbnail(item, KwGSize{32, 32}).IsNull());
    // Loading does more than answer null: it also removes the outdated file from the cache.
    EXPECT_FALSE(QFileInfo::exists(path.GetQString()));
}

TEST_F(KwMediaPickerFacade, TheFileDialogIsTheDefaultChooser)
{
    // Takes out the fake chooser that SetUp installed, which brings the built-in file dialog back.
    KwMediaPicker::SetChooser(nullptr);
    AskingPage page;
    KwMediaPicker::AllowMultiPicking(true);
    auto* dialog = qobject_cast<QFileDialog*>(KwMediaPicker::PresentMediaPicker(&page));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), KwLocalize(QStringLiteral("MEDIA-ASSETS > PICKER > TITLE-2")));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->nameFilters().size(), 3);
    EXPECT_TRUE(KwMediaPicker::IsUp());
    // Emits the dialog's own signal in place of a user's choice, so the connection between dialog
    // and picker is tested too.
    emit dialog->filesSelected({photo});
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.calls == 1; }, 20000));
    ASSERT_TRUE(page.picked);
    EXPECT_EQ(page.picked->GetPHAsset(0), KwStr("Album/p.jpg"));
    EXPECT_FALSE(KwMediaPicker::IsUp());

    KwMediaPicker::PresentPhotoPicker(&page);
    // Presents again while the first dialog is still open. A QPointer is used because it turns
    // null if the dialog is deleted, where a plain pointer would dangle.
    QPointer<QFileDialog> second = qobject_cast<QFileDialog*>(KwMediaPicker::PresentPhotoPicker(&page));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fileMode(), QFileDialog::ExistingFile);
    second->reject();
    // The count went from 1 to 2, so the rejected dialog answered once and the replaced one before
    // it did not call the page.
    EXPECT_EQ(page.calls, 2);
    EXPECT_FALSE(page.picked);
}
