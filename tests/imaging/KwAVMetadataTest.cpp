/*
 * Tests KwAVMetadata in two ways: on objects filled in memory, which cover tag rules, location and
 * date texts and the requests for a place text, and on small clips written to a temporary folder.
 * The file tests build a clip with MakeTestClip and load it; those about copies then pass the
 * object to CopyWithMetadata and read the result back through both a new KwAVMetadata and ffprobe,
 * so that the stored names are also checked by an independent reader. Two tests change shared
 * state in KwCoreLocation, the installed service and the current location, and reset it at their
 * end because it would otherwise reach later tests.
 */
#include "imaging/KwAVMetadata.h"
#include "support/TestClip.h"
#include "support/TestLocation.h"

#include "core/KwAsyncQueue.h"
#include "core/KwChildProgram.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <vector>

namespace {

// GoogleTest builds a new fixture for each test, so each starts with its own empty folder, and
// QTemporaryDir removes that folder with its contents when the fixture ends. File names therefore
// need to be unique only within one test.
class KwAVMetadataFiles : public ::testing::Test
{
protected:
    QTemporaryDir folder;

    // The path comes back even when the clip could not be made: EXPECT_TRUE records the failure
    // and goes on, and the ASSERT macros cannot be used in a function that returns a value. The
    // caller's own load check then fails as well.
    QString Clip(const char* name, const TestClipOptions& options)
    {
        const QString path = folder.filePath(QString::fromUtf8(name));
        std::string error;
        EXPECT_TRUE(MakeTestClip(path, options, &error)) << error;
        return path;
    }
};

// The container tags as ffprobe reads them; empty when ffprobe is missing or fails.
QJsonObject ProbeTags(const QString& path)
{
    KwChildProgram ffprobe;
    ffprobe.program = QStringLiteral("ffprobe");
    ffprobe.arguments = QStringList{QStringLiteral("-v"),
                                    QStringLiteral("error"),
                                    QStringLiteral("-show_entries"),
                                    QStringLiteral("format_tags"),
                                    QStringLiteral("-of"),
                                    QStringLiteral("json"),
                                    path};
    const KwChildProgramResult probe = ffprobe.Run();
    // An empty object can also mean a readable file without tags, so callers that expect tags
    // check isEmpty() before they look at single names.
    if (!probe.Succeeded()) return {};
    // The output has the shape {"format": {"tags": {...}}}. In Qt a missing level, or text that is
    // not JSON, turns into an empty object, so no step of this chain needs a check of its own.
    return QJsonDocument::fromJson(probe.output)
        .object()[QStringLiteral("format")]
        .toObject()[QStringLiteral("tags")]
        .toObject();
}

} // namespace

TEST(KwAVMetadata, LocationTextsAreWrittenWithFixedWidthDegrees)
{
    struct Case
    {
        KwLocation location;
        const char* text;
    };
    // Latitude has at least two digits before the point, longitude and altitude at least three;
    // degrees have four decimals and altitude three. The widths are minimums, as 4321.25 gives
    // "+4321.250". Zero takes a plus sign, and -0.5 must keep its minus although its whole degrees
    // are 0, so the sign cannot be taken from the whole part.
    const Case cases[] = {
        {At(48.8584, 2.2945, 35), "+48.8584+002.2945+035.000/"},
        {At(-33.8688, 151.2093, -1.5), "-33.8688+151.2093-001.500/"},
        {At(0, 0, 0), "+00.0000+000.0000+000.000/"},
        {At(-0.5, -179.25, 4321.25), "-00.5000-179.2500+4321.250/"},
    };
    for (const Case& c : cases) {
        KwAVMetadata metadata;
        metadata.SetLocation(c.location);
        EXPECT_STREQ(metadata.GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyLocation), c.text);
        EXPECT_TRUE(metadata.HasLocation());
    }
}

TEST(KwAVMetadata, ParseLocationStrTakesPaddedAndUnpaddedTexts)
{
    struct Case
    {
        const char* text;
        bool parses;
        double latitude, longitude, altitude;
    };
    // The altitude may be missing and then reads as 0, and the closing slash may be missing too.
    // Padding matters only for the latitude: "+2.2945" is a valid longitude, but a latitude with
    // one digit before the point is refused.
    const Case cases[] = {
        {"+48.8584+002.2945/", true, 48.8584, 2.2945, 0},
        {"+48.8584+2.2945+35.000/", true, 48.8584, 2.2945, 35},
        {"+48.8584+002.2945+035.000/", true, 48.8584, 2.2945, 35},
        {"-33.8688+151.2093-1.500/", true, -33.8688, 151.2093, -1.5},
        {"+48.8584-002.2945", true, 48.8584, -2.2945, 0},
        {"+48.8584+002.2945+35.000000/", true, 48.8584, 2.2945, 35},
        {"48.8584+002.2945/", false, 0, 0, 0},       // no sign before the latitude
        {"+4+002.2945/", false, 0, 0, 0},            // a latitude of one digit
        {"+48.8584/", false, 0, 0, 0},               // no longitude
        {"+48.8\xC3\xA9+002.2945/", false, 0, 0, 0}, // a byte above 127 ends the run
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const KwOptLocation location = KwAVMetadata::ParseLocationStr(c.text);
        ASSERT_EQ(location.has_value(), c.parses) << c.text;
        // Refused rows stop here, so the zeros in their number columns are never compared.
        if (!location) continue;
        // The tolerances match the written precision: four decimals for degrees, three for
        // altitude.
        EXPECT_NEAR(location->latitude, c.latitude, 1e-4) << c.text;
        EXPECT_NEAR(location->longitude, c.longitude, 1e-4) << c.text;
        EXPECT_NEAR(location->altitude, c.altitude, 1e-3) << c.text;
        // The text carries no accuracy, so the parser fills in fixed values: 1 for horizontal and
        // -1 for vertical, even when the text has an altitude.
        EXPECT_EQ(location->horizontalAccuracy, 1);
        EXPECT_EQ(location->verticalAccuracy, -1);
    }
}

TEST(KwAVMetadata, TagsAreReplacedByIdentifierAndRefusedOutsideTheKeySpaces)
{
    KwAVMetadata metadata;
    EXPECT_TRUE(metadata.IsEmpty());
    // An object without items answers a null pointer and not an empty list, so callers must test
    // the pointer before they use size().
    EXPECT_EQ(metadata.GetItems(), nullptr);
    // Three refusals: an unknown key space, an empty key and an empty key space. The calls give no
    // result to test, so the object still being empty is the proof.
    metadata.SetTag("xxxx", "title", "refused");
    metadata.SetTag(AVMetadataKeySpaceCommon, "", "refused");
    metadata.SetTag("", "title", "refused");
    EXPECT_TRUE(metadata.IsEmpty());
    EXPECT_TRUE(metadata.GetTag("xxxx", "title").IsEmpty());

    metadata.SetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyTitle, "first");
    metadata.SetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyTitle, "second");
    metadata.SetTag(AVMetadataKeySpaceQuickTimeMetadata, "com.apple.quicktime.title", "other space");
    ASSERT_NE(metadata.GetItems(), nullptr);
    // Three accepted calls leave two items. Key space and key together identify an item, so
    // "second" replaces "first", while the title in the QuickTime space stands beside them.
    EXPECT_EQ(metadata.GetItems()->size(), 2u);
    EXPECT_STREQ(metadata.GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyTitle), "second");
    // The identifier is the text of the key space, a slash and the key. An empty key gives an
    // empty identifier, in line with SetTag refusing such a key.
    EXPECT_STREQ(KwAVMetadata::ValidateTagName(AVMetadataKeySpaceCommon, "title"), "common/title");
    EXPECT_STREQ(KwAVMetadata::ValidateTagName(KwAVMetadataKeySpaceID3, "TIT2"), "org.id3/TIT2");
    EXPECT_TRUE(KwAVMetadata::ValidateTagName(KwAVMetadataKeySpaceIcy, "").IsEmpty());

    // The writers fill both the common and the QuickTime metadata keys.
    metadata.SetComments("notes");
    // The two spaces use different names for the same text: it is the description among the common
    // keys and the comment among the QuickTime metadata keys.
    EXPECT_STREQ(metadata.GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyDescription), "notes");
    EXPECT_STREQ(metadata.GetTag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyComment),
                 "notes");
    metadata.Destroy();
    EXPECT_TRUE(metadata.IsEmpty());
}

TEST(KwAVMetadata, DatesUseTheSharedTextsAndModifiedDatesAppend)
{
    // Whole seconds are needed here: the stored text has no fraction, so a time with milliseconds
    // would not compare equal after the round trip.
    const QDateTime first(QDate(2026, 12, 16), QTime(4, 30, 15), QTimeZone::utc());
    const QDateTime second = first.addDays(3);
    KwAVMetadata metadata;
    metadata.SetCreatedDate(first);
    metadata.SetModifiedDate(first);
    metadata.SetModifiedDate(second);
    // One item for the created date and one for each of the two modified dates. Unlike SetTag,
    // SetModifiedDate does not replace an earlier item, and GetModifiedDate answers the one
    // written first.
    EXPECT_EQ(metadata.GetItems()->size(), 3u);
    EXPECT_EQ(metadata.GetCreatedDate(), first);
    EXPECT_EQ(metadata.GetModifiedDate(), first);

    // The written form ends in a numeric offset without a colon, such as +0000. The local zone of
    // the machine may decide the digits, so only the pattern is checked.
    const KwStr text = KwAVMetadata::ConvertDateStr(first);
    EXPECT_TRUE(QString(text).contains(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d{4}$"))))
        << text;
    // 01:00 at +0100 is midnight UTC on 2 January 2001. 978307200 is the Unix time of 1 January
    // 2001, one day adds 86400 seconds, and the factor 1000 turns the sum into milliseconds.
    EXPECT_EQ(KwAVMetadata::ConvertDateStr(KwStr("2001-01-02T01:00:00+0100")).toMSecsSinceEpoch(),
              (978307200LL + 86400) * 1000);
    EXPECT_EQ(KwAVMetadata::ConvertDateStr(KwStr("2001-01-01T00:00:00Z")).toMSecsSinceEpoch(),
              978307200000LL);
    // A bare year and a month 13 both give an invalid date; nothing is filled in or carried over
    // into the next year.
    EXPECT_FALSE(KwAVMetadata::ConvertDateStr(KwStr("2026")).isValid());
    EXPECT_FALSE(KwAVMetadata::ConvertDateStr(KwStr("2026-13-01T00:00:00Z")).isValid());

    KwAVMetadata reference;
    reference.SetCreatedDate(QDateTime(QDate(2001, 1, 2), QTime(0, 0), QTimeZone::utc()));
    // The time getters count seconds from 1 January 2001 UTC, so midnight one day later is 86400.
    // A missing date gives 0, which is also the value of the reference date itself.
    EXPECT_DOUBLE_EQ(reference.GetCreatedTime(), 86400.0);
    EXPECT_EQ(reference.GetModifiedTime(), 0.0);
    // This replaces the creation date under the common key. A text that cannot be parsed counts
    // like a missing date and gives 0.
    reference.SetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyCreationDate, "not a date");
    EXPECT_EQ(reference.GetCreatedTime(), 0.0);
}

TEST(KwAVMetadata, CameraInfoJoinsMakeAndModel)
{
    KwAVMetadata metadata;
    EXPECT_TRUE(metadata.GetCameraInfo().IsEmpty());
    metadata.SetTag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyMake, "Apple");
    // With only one half known, no joining space is added.
    EXPECT_STREQ(metadata.GetCameraInfo(), "Apple");
    metadata.SetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyModel, "iPhone 15");
    EXPECT_STREQ(metadata.GetCameraInfo(), "Apple iPhone 15");
    metadata.SetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyMake, "Canon");
    // Make and model are looked up separately, and the common key comes before the QuickTime one.
    // "Apple" is still stored in the QuickTime space, but the common "Canon" now hides it.
    EXPECT_STREQ(metadata.GetCameraInfo(), "Canon iPhone 15");
}

// A location service that records the requests and cancels, and lets the test deliver answers.
class RecordingLocationService : public KwCoreLocation::Service
{
public:
    // Holds all that is needed to answer later: the test calls the callback with the stored
    // location and context, as a real service would. The location is a copy because the argument
    // is only a reference.
    struct Request
    {
        KwLocation location;
        KwCoreLocation::Callback callback;
        void* context;
    };
    std::vector<Request> requests;
    // These pointers are only compared, never followed, so an entry may stay here after its object
    // is gone. The last check of the test relies on that.
    std::vector<const void*> cancelledContexts;

    KwStr GetLocationString(const KwOptLocation& location, KwCoreLocation::Callback callback,
                            void* context) override
    {
        // A location must be present here; the test first shows that an object without one sends
        // no request.
        requests.push_back({*location, callback, context});
        // The caller gets the raw coordinates at once, and the place text follows only through the
        // callback.
        return KwCoreLocation::GetRawLocationString(location);
    }
    void CancelGetLocationString(const KwOptLocation&, const void* context) override
    {
        cancelledContexts.push_back(context);
    }
    KwStr GetLocationPart(const KwOptLocation&, int) override { return {}; }
    bool RequestCurrentLocation() override { return false; }
};

TEST(KwAVMetadata, PlaceTextIsAskedOnceAndDroppedWhenTheLocationChanges)
{
    RecordingLocationService service;
    // The service is declared outside the inner block so that it outlives the metadata object,
    // whose end calls back into it to cancel.
    KwCoreLocation::InstallService(&service);
    {
        KwAVMetadata metadata;
        EXPECT_TRUE(metadata.GetLocationStr(nullptr).IsEmpty()); // no location, nothing asked
        EXPECT_TRUE(service.requests.empty());

        metadata.SetLocation(At(48.8584, 2.2945, 35));
        int calls = 0;
        // The raw text is rounded to three decimals, so 48.8584 shows as 48.858.
        EXPECT_STREQ(metadata.GetLocationStr([&calls] { calls++; }), "<48.858, 2.295>");
        ASSERT_EQ(service.requests.size(), 1u);
        // The object passes itself as the context. That is how the callback, which gets no other
        // link to the object, finds it, and how a cancel names the requests it means.
        EXPECT_EQ(service.requests[0].context, &metadata);
        EXPECT_NEAR(service.requests[0].location.latitude, 48.8584, 1e-4);

        // The raw text stands until the place text arrives; then the slot's callback runs.
        EXPECT_STREQ(metadata.GetLocationStr(nullptr), "<48.858, 2.295>");
        // A second ask while the first is still open sends no further request.
        EXPECT_EQ(service.requests.size(), 1u);
        // Delivered by hand and on the same thread, so the effects can be checked straight after.
        // The null callback of the second ask did not clear the first one, hence a count of 1.
        service.requests[0].callback(service.requests[0].location, &metadata, "Paris, France.");
        EXPECT_STREQ(metadata.GetPlaceText(), "Paris, France.");
        EXPECT_EQ(calls, 1); // the known text answered the second ask, which left the slot alone

        // A new location cancels this object's requests and drops the place text.
        service.cancelledContexts.clear();
        metadata.SetLocation(At(-33.8688, 151.2093));
        EXPECT_EQ(service.cancelledContexts, std::vector<const void*>{&metadata});
        EXPECT_TRUE(metadata.GetPlaceText().IsEmpty());
        EXPECT_STREQ(metadata.GetLocationStr([&calls] { calls++; }), "<-33.869, 151.209>");
        // The callback is static, so it can also be called directly with the object as context.
        // back() is the request made for the new location. The count goes from 1 to 2, so the
        // first callback did not run again; had both run, it would be 3.
        KwAVMetadata::GotLocationStrCallback(service.requests.back().location, &metadata, "Sydney.");
        EXPECT_EQ(calls, 2);
        EXPECT_STREQ(metadata.GetLocationStr(nullptr), "Sydney.");

        service.cancelledContexts.clear();
        metadata.RemoveLocation();
        EXPECT_FALSE(metadata.HasLocation());
        EXPECT_TRUE(metadata.GetPlaceText().IsEmpty());
        // The cancel is sent although the answer has already arrived.
        EXPECT_EQ(service.cancelledContexts.size(), 1u);
        // Empties the list so that the check after the block can only see the cancel sent when the
        // object ends.
        service.cancelledContexts.clear();
    }
    // The end of the object cancels what it may still have asked for.
    EXPECT_FALSE(service.cancelledContexts.empty());
    // Must come before the local service goes out of scope, or KwCoreLocation would keep a pointer
    // to a dead object.
    KwCoreLocation::InstallService(nullptr);
}

TEST(KwAVMetadata, DefaultLocationServiceAnswersTheRawText)
{
    // The default service answers at once, so a null callback and context are enough.
    EXPECT_TRUE(KwCoreLocation::GetLocationString(std::nullopt, nullptr, nullptr).IsEmpty());
    EXPECT_STREQ(KwCoreLocation::GetLocationString(At(48.85661, 2.35222), nullptr, nullptr),
                 "<48.857, 2.352>");
    EXPECT_TRUE(KwCoreLocation::GetLocationCity(At(48.85661, 2.35222)).IsEmpty());
    EXPECT_FALSE(KwCoreLocation::RequestCurrentLocation());
    EXPECT_FALSE(KwCoreLocation::GetCurrentLocation().has_value());

    // Without a location, SetLocation writes the current location when there is one.
    KwAVMetadata metadata;
    // With no current location either, nothing is written; zero coordinates would be a real place.
    metadata.SetLocation(std::nullopt);
    EXPECT_FALSE(metadata.HasLocation());
    KwCoreLocation::SetCurrentLocation(At(10, 20, 30));
    metadata.SetLocation(std::nullopt);
    EXPECT_STREQ(metadata.GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyLocation),
                 "+10.0000+020.0000+030.000/");
    // The current location outlives this test. If it stayed set, a later SetLocation without a
    // value would write it.
    KwCoreLocation::SetCurrentLocation(std::nullopt);
}

TEST_F(KwAVMetadataFiles, MissingFolderAndDamagedFilesDoNotLoad)
{
    KwAVMetadata metadata(KwFilePath(folder.filePath(QStringLiteral("missing.mov"))));
    // Constructing from a missing file still gives a usable object. Orientation -1 means that no
    // picture has been loaded, as distinct from 0, which is upright.
    EXPECT_EQ(metadata.GetOrientation(), -1);
    EXPECT_FALSE(metadata.Load(KwFilePath(folder.filePath(QStringLiteral("missing.mov")))));
    EXPECT_FALSE(metadata.Load(KwFilePath(folder.path())));
    EXPECT_EQ(metadata.GetOrientation(), -1);

    QFile garbage(folder.filePath(QStringLiteral("garbage.mp4")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    // Closing flushes the bytes to disk before Load opens the file by its path.
    garbage.close();
    EXPECT_FALSE(metadata.Load(KwFilePath(garbage.fileName())));

    // A clip cut in the middle (its index at the end is lost).
    TestClipOptions options;
    options.frames = 30;
    const QString path = Clip("whole.mp4", options);
    QFile whole(path);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(folder.filePath(QStringLiteral("cut.mp4")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    EXPECT_FALSE(metadata.Load(KwFilePath(cut.fileName())));
    EXPECT_EQ(metadata.GetOrientation(), -1);
    // The same object is used throughout, so this also shows that failed loads do not prevent a
    // later one from working.
    EXPECT_TRUE(metadata.Load(KwFilePath(path)));
    EXPECT_EQ(metadata.GetOrientation(), 0);
}

TEST_F(KwAVMetadataFiles, LoadReadsTrackFactsAndItems)
{
    TestClipOptions options;
    options.audio = true;
    options.frames = 20;
    // Two creation dates that disagree, and one key outside the known set, test which of them Load
    // takes and which it drops.
    options.tags = {
        {"creation_time", "2020-01-01T00:00:00.000000Z"},
        {"com.apple.quicktime.creationdate", "2026-12-16T05:30:00+0100"},
        {"com.apple.quicktime.make", "Apple"},
        {"com.apple.quicktime.model", "iPhone 15"},
        {"com.apple.quicktime.location.ISO6709", "+48.8584+002.2945+035.000/"},
        {"com.apple.quicktime.author", "Ann"},
        {"com.example.private", "not taken"},
    };
    const QString path = Clip("facts.mov", options);
    KwAVMetadata metadata(KwFilePath{path});
    EXPECT_EQ(metadata.GetPath(), QDir::cleanPath(path));
    EXPECT_EQ(metadata.GetDataSize(), QFile(path).size());
    EXPECT_EQ(metadata.GetWidth(), 64);
    EXPECT_EQ(metadata.GetHeight(), 48);
    EXPECT_EQ(metadata.GetOrientation(), 0);
    EXPECT_NEAR(metadata.GetFrameRate(), 10, 0.01);
    // 20 frames at 10 per second last 2.0 seconds. The tolerance is wide because AAC sound comes
    // in whole frames and need not end exactly with the picture.
    EXPECT_NEAR(metadata.GetDuration(), 2.0, 0.1);
    // One line for each track, the video before the sound.
    EXPECT_STREQ(metadata.GetDescription(), "MPEG-4 Video (64 x 48)\nAAC, Stereo");

    // The item's creation date wins over the movie's own creation time.
    EXPECT_EQ(metadata.GetCreatedDate().toMSecsSinceEpoch(),
              QDateTime(QDate(2026, 12, 16), QTime(4, 30), QTimeZone::utc()).toMSecsSinceEpoch());
    EXPECT_STREQ(metadata.GetCameraInfo(), "Apple iPhone 15");
    EXPECT_STREQ(metadata.GetTag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyAuthor),
                 "Ann");
    EXPECT_TRUE(metadata.GetTag(AVMetadataKeySpaceQuickTimeMetadata, "com.example.private").IsEmpty());
    // The clip stores the location under its QuickTime name, yet it is read here under the common
    // key. Comparing parsed numbers keeps the check independent of how the text is padded.
    const KwOptLocation location = KwAVMetadata::ParseLocationStr(
        metadata.GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyLocation));
    ASSERT_TRUE(location.has_value());
    EXPECT_NEAR(location->latitude, 48.8584, 1e-4);
    EXPECT_NEAR(location->altitude, 35, 1e-3);

    // Without a creation item the movie's creation time is taken.
    TestClipOptions plain;
    plain.tags = {{"creation_time", "2020-01-01T00:00:00.000000Z"}};
    ASSERT_TRUE(metadata.Load(KwFilePath(Clip("plain.mov", plain))));
    EXPECT_EQ(metadata.GetCreatedDate().toMSecsSinceEpoch(),
              QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    // The object still held the items of the first clip, so an empty location and camera show that
    // Load replaces the old items and does not merge with them.
    EXPECT_FALSE(metadata.HasLocation());
    EXPECT_TRUE(metadata.GetCameraInfo().IsEmpty());
}

// The plain tags that ffmpeg and other programs write (title, artist, copyright, comment) are the file's
// common items and stay in a copy, whatever the container and the case of their names.
TEST_F(KwAVMetadataFiles, PlainTagsOfOtherProgramsAreCommonItemsAndStayInTheCopy)
{
    for (const char* name : {"plain tags.mp4", "plain tags.mov", "plain tags.mkv"}) {
        SCOPED_TRACE(name);
        TestClipOptions options;
        options.tags = {{"title", "Harbour at dawn"},
                        {"artist", "Ada Artist"},
                        {"copyright", "(c) 2026 Ada"},
                        {"comment", "Shot from the pier"},
                        {"keywords", "sea, boats"}};
        const QString source = Clip(name, options);
        KwAVMetadata metadata(KwFilePath{source});
        EXPECT_STREQ(metadata.GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyTitle), "Harbour at dawn");
        EXPECT_STREQ(metadata.GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyArtist), "Ada Artist");
        EXPECT_STREQ(metadata.GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyCopyrights),
                     "(c) 2026 Ada");
        // The plain comment lands in the QuickTime user data space, not under the common
        // description key that SetComments fills.
        EXPECT_STREQ(
            metadata.GetTag(AVMetadataKeySpaceQuickTimeUserData, AVMetadataQuickTimeUserDataKeyComment),
            "Shot from the pier");
        // A common key that no item holds stays empty.
        EXPECT_TRUE(metadata.GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyAuthor).IsEmpty());

        const QString target = folder.filePath(QStringLiteral("copy of ") + QString::fromUtf8(name));
        std::string error;
        ASSERT_TRUE(CopyWithMetadata(source, target, metadata, &error)) << error;
        KwAVMetadata copy(KwFilePath{target});
        EXPECT_STREQ(copy.GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyTitle), "Harbour at dawn");
        EXPECT_STREQ(copy.GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyCopyrights), "(c) 2026 Ada");
        EXPECT_STREQ(copy.GetTag(AVMetadataKeySpaceQuickTimeUserData, AVMetadataQuickTimeUserDataKeyComment),
                     "Shot from the pier");
        const QJsonObject tags = ProbeTags(target);
        ASSERT_FALSE(tags.isEmpty()) << "ffprobe could not read the copy";
        bool commentKept = false;
        // Looking up a name in a QJsonObject depends on its case, and Matroska files may give
        // their tag names in capitals. The loop therefore compares each name without regard to
        // case, but the value exactly.
        for (auto it = tags.begin(); it != tags.end(); ++it)
            commentKept =
                commentKept || (it.key().compare(QStringLiteral("comment"), Qt::CaseInsensitive) == 0 &&
                                it.value().toString() == QStringLiteral("Shot from the pier"));
        EXPECT_TRUE(commentKept);
    }
}

TEST_F(KwAVMetadataFiles, ClipsWithoutItemsOrVideoLeaveTheirFieldsEmpty)
{
    KwAVMetadata metadata(KwFilePath(Clip("bare.mp4", TestClipOptions())));
    // Empty refers to the items only: the track facts, such as the width below, are loaded all the
    // same.
    EXPECT_TRUE(metadata.IsEmpty());
    EXPECT_EQ(metadata.GetWidth(), 64);

    TestClipOptions audioOnly;
    audioOnly.video = false;
    audioOnly.audio = true;
    ASSERT_TRUE(metadata.Load(KwFilePath(Clip("sound.m4a", audioOnly))));
    // The object held a width of 64 from the clip before. A file without video must reset the
    // picture fields and not leave the old values standing.
    EXPECT_EQ(metadata.GetWidth(), 0);
    EXPECT_EQ(metadata.GetHeight(), 0);
    EXPECT_EQ(metadata.GetFrameRate(), 0);
    EXPECT_EQ(metadata.GetOrientation(), -1);
    EXPECT_STREQ(metadata.GetDescription(), "AAC, Stereo");
    EXPECT_GT(metadata.GetDuration(), 0.5);
}

TEST_F(KwAVMetadataFiles, RotatedClipsGetOrientationAndDisplaySize)
{
    struct Case
    {
        // The 2 by 2 part of the track's matrix. {1, 0, 0, 1} would leave the picture as it is,
        // {-1, 0, 0, -1} is a half turn, and the two forms with zeros on the diagonal are opposite
        // quarter turns, which swap 64 x 48 to 48 x 64.
        int transform[4];
        long long orientation;
        float width, height;
    };
    const Case cases[] = {
        {{0, 1, -1, 0}, 3, 48, 64}, // a portrait video of a phone
        {{0, -1, 1, 0}, 2, 48, 64},
        {{-1, 0, 0, -1}, 1, 64, 48},
        {{1, 1, 0, 1}, 0, 64, 48}, // any other transform counts as up
    };
    int index = 0;
    for (const Case& c : cases) {
        TestClipOptions options;
        std::copy(c.transform, c.transform + 4, options.transform);
        // The temporary text behind qPrintable lives until the end of this statement, long enough
        // because Clip makes its own string from it.
        const QString path = Clip(qPrintable(QStringLiteral("turned%1.mov").arg(index++)), options);
        KwAVMetadata metadata(KwFilePath{path});
        // index has already been raised, so the number in a failure message is one above that in
        // the file name: 1 belongs to turned0.mov.
        EXPECT_EQ(metadata.GetOrientation(), c.orientation) << index;
        EXPECT_EQ(metadata.GetWidth(), c.width) << index;
        EXPECT_EQ(metadata.GetHeight(), c.height) << index;
        // The description keeps the encoded size.
        EXPECT_STREQ(metadata.GetDescription(), "MPEG-4 Video (64 x 48)");
    }
}

TEST_F(KwAVMetadataFiles, EditedItemsAreWrittenIntoTheCopy)
{
    TestClipOptions options;
    const int portrait[4] = {0, 1, -1, 0};
    std::copy(portrait, portrait + 4, options.transform);
    options.tags = {{"com.apple.quicktime.make", "Apple"}, {"com.apple.quicktime.model", "iPhone 15"}};
    const QString source = Clip("source.mov", options);
    const QDateTime created(QDate(2026, 12, 16), QTime(4, 30, 0), QTimeZone::utc());

    for (const char* name : {"copy.mov", "copy.mp4"}) {
        // Loaded afresh for each container. SetModifiedDate appends, so an object kept from the
        // first pass would carry two modified dates into the second copy.
        KwAVMetadata metadata(KwFilePath{source});
        metadata.SetApplication("Tessaro+ 1.0");
        metadata.SetAuthor("Ann Author");
        metadata.SetCopyright("(c) 2026 Ann");
        metadata.SetComments("Made on a test bench");
        metadata.SetCreatedDate(created);
        metadata.SetModifiedDate(created.addSecs(60));
        metadata.SetLocation(At(48.8584, 2.2945, 35));
        metadata.SetTag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyKeywords, "bench");

        const QString target = folder.filePath(QString::fromUtf8(name));
        std::string error;
        ASSERT_TRUE(CopyWithMetadata(source, target, metadata, &error)) << error;

        KwAVMetadata copy(KwFilePath{target});
        // The orientation belongs to the track and not to the items, so the copy has to carry over
        // the track's matrix as well.
        EXPECT_EQ(copy.GetOrientation(), 3) << name;
        EXPECT_EQ(copy.GetCreatedDate(), created) << name;
        EXPECT_EQ(copy.GetModifiedDate(), created.addSecs(60)) << name;
        EXPECT_STREQ(copy.GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyLocation),
                     "+48.8584+002.2945+035.000/");
        EXPECT_STREQ(copy.GetTag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyAuthor),
                     "Ann Author");
        EXPECT_STREQ(
            copy.GetTag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyCopyright),
            "(c) 2026 Ann");
        EXPECT_STREQ(
            copy.GetTag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyDescription),
            "Made on a test bench");
        EXPECT_STREQ(copy.GetTag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeySoftware),
                     "Tessaro+ 1.0");
        // Make and model were not edited; they come from the source through the loaded items.
        EXPECT_STREQ(copy.GetCameraInfo(), "Apple iPhone 15");

        const QJsonObject tags = ProbeTags(target);
        if (tags.isEmpty()) {
            // Records the failure and goes on to the next container, where an ASSERT would end the
            // whole test.
            ADD_FAILURE() << "ffprobe could not read " << name;
            continue;
        }
        // ffprobe shows the names stored in the file, so these checks pin the full key names
        // without help from KwAVMetadata's own mapping.
        EXPECT_EQ(tags[QStringLiteral("com.apple.quicktime.location.ISO6709")].toString(),
                  QStringLiteral("+48.8584+002.2945+035.000/"));
        EXPECT_EQ(tags[QStringLiteral("com.apple.quicktime.author")].toString(),
                  QStringLiteral("Ann Author"));
        EXPECT_EQ(tags[QStringLiteral("com.apple.quicktime.comment")].toString(),
                  QStringLiteral("Made on a test bench"));
        EXPECT_EQ(tags[QStringLiteral("com.apple.quicktime.keywords")].toString(), QStringLiteral("bench"));
        // Only the start is compared, because a fraction of a second and a zone mark may follow.
        // The movie's own creation time must follow the edited date, in UTC.
        EXPECT_TRUE(tags[QStringLiteral("creation_time")].toString().startsWith(
            QStringLiteral("2026-12-16T04:30:00")));
    }

    // A removed location leaves the copy without one.
    KwAVMetadata metadata(KwFilePath{source});
    metadata.SetLocation(At(1, 2, 3));
    metadata.RemoveLocation();
    const QString target = folder.filePath(QStringLiteral("nowhere.mov"));
    std::string error;
    ASSERT_TRUE(CopyWithMetadata(source, target, metadata, &error)) << error;
    EXPECT_FALSE(KwAVMetadata(KwFilePath{target}).HasLocation());
    const QJsonObject tags = ProbeTags(target);
    // A file can hold a location under the short name as well as under the QuickTime key, so both
    // must be absent.
    EXPECT_FALSE(tags.contains(QStringLiteral("location")));
    EXPECT_FALSE(tags.contains(QStringLiteral("com.apple.quicktime.location.ISO6709")));
}
