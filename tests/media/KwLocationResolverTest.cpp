/*
 * Checks how the resolver turns coordinates into place text, holding the geocoder's answers back
 * so that each stage can be seen. GetLocationString returns the raw coordinates for an unresolved
 * place and queues an entry; one entry at a time goes to the geocoder, whose answer fills the
 * entry on the answering thread, and the callback follows on the main thread. Later asks within 6
 * m share the entry. Tests can therefore read the cache straight after Answer but have to yield
 * before they look for a callback. The last test runs the installed service instead of the fake.
 */
#include "media/KwLocationResolver.h"
#include "support/TestLocation.h"

#include "imaging/KwAVMetadata.h"

#include "core/KwAsyncQueue.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

// A geocoder that keeps its requests until the test answers them, from any thread.
class FakeGeocoder : public KwGeocoder
{
public:
    struct Request
    {
        KwLocation location;
        Completion completion;
    };

    void ReverseGeocode(const KwLocation& location, Completion completion) override
    {
        std::lock_guard guard(lock);
        // Requests are added and not removed, so the count is cumulative and a cancelled request
        // can still be answered late.
        requests.push_back({location, std::move(completion)});
    }
    void CancelGeocode() override { cancels++; }

    int CountRequests()
    {
        std::lock_guard guard(lock);
        return int(requests.size());
    }
    KwLocation LastLocation()
    {
        std::lock_guard guard(lock);
        return requests.back().location;
    }
    // Answers the newest request on a thread of its own, as a platform geocoder does.
    void Answer(const std::vector<KwPlacemark>& placemarks, bool failed = false)
    {
        Completion completion;
        {
            std::lock_guard guard(lock);
            // Copied under the lock and called after it is released: a completion that led to
            // another ReverseGeocode would otherwise block on the same mutex.
            completion = requests.back().completion;
        }
        // Joining keeps the captured references valid and means the completion has returned when
        // Answer does.
        std::thread([&] { completion(failed, placemarks); }).join();
    }

    std::atomic<int> cancels{0};

private:
    std::mutex lock;
    std::vector<Request> requests;
};

// The location the given metres north of the other.
KwLocation North(const KwLocation& from, double metres)
{
    // Metres over the Earth's radius give radians, then degrees: 3 m is about 0.000027 degrees,
    // too little to change the three decimals of the raw text for kParis. The longitude stays, so
    // the distance is the given one.
    return At(from.latitude + metres / 6371008.8 * 180.0 / M_PI, from.longitude);
}

struct Answer
{
    int calls = 0;
    KwStr text;
    void* context = nullptr;
    bool onMainThread = false;
};

void Record(const KwLocation&, void* context, const KwStr& text)
{
    auto* answer = static_cast<Answer*>(context);
    answer->calls++;
    answer->text = text;
    answer->context = context;
    answer->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
}

class KwLocationResolverTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeGeocoder> geocoder = std::make_shared<FakeGeocoder>();
    std::shared_ptr<KwLocationResolver> resolver = KwLocationResolver::Create(geocoder);

    // The second value is the request deadline; 5 s outlasts the 4 s of WaitFor, so a request held
    // open during one wait does not expire.
    void SetUp() override { resolver->SetTimings(0.05, 5.0); }

    static void WaitFor(const std::function<bool()>& done)
    {
        // Gives up after 200 yields of 0.02 s, about 4 s, without failing, so the caller checks
        // the outcome itself.
        for (int i = 0; i < 200 && !done(); i++) _KwAsyncYield(0.02);
    }
};

const KwLocation kParis = At(48.5, 2.25);

} // namespace

TEST_F(KwLocationResolverTest, SamePlaceIsQueuedOnceAndAnsweredOnTheMainQueue)
{
    Answer first, second;
    EXPECT_STREQ(resolver->GetLocationString(kParis, Record, &first), "<48.500, 2.250>");
    EXPECT_STREQ(resolver->GetLocationString(North(kParis, 3), Record, &second), "<48.500, 2.250>");
    // 3 m is within reach of the entry in progress, so the second ask adds neither an entry nor a
    // request, and its callback is not kept: second stays at 0 calls below.
    EXPECT_EQ(geocoder->CountRequests(), 1);
    EXPECT_EQ(resolver->CountEntries(), 1);
    EXPECT_EQ(resolver->GetResolvingIndex(), 0);

    geocoder->Answer({{"Marais", "Paris", "", ""}});
    WaitFor([&] { return first.calls > 0; });
    EXPECT_EQ(first.calls, 1);
    EXPECT_TRUE(first.onMainThread);
    EXPECT_EQ(first.context, &first);
    EXPECT_STREQ(first.text, "Marais, \nParis.");
    EXPECT_EQ(second.calls, 0);

    // 5 m away: the cached place text, nothing queued; 7 m away: the raw text, queued.
    Answer near, far;
    EXPECT_STREQ(resolver->GetLocationString(North(kParis, 5), Record, &near), "Marais, \nParis.");
    EXPECT_EQ(geocoder->CountRequests(), 1);
    EXPECT_STRNE(resolver->GetLocationString(North(kParis, 7), Record, &far), "Marais, \nParis.");
    EXPECT_EQ(geocoder->CountRequests(), 2);
    EXPECT_EQ(resolver->CountEntries(), 2);

    // Without a callback nothing is queued; a null location answers nothing.
    EXPECT_STREQ(resolver->GetLocationString(At(10, 10), nullptr, nullptr), "<10.000, 10.000>");
    EXPECT_EQ(resolver->CountEntries(), 2);
    EXPECT_TRUE(resolver->GetLocationString(std::nullopt, Record, &far).IsEmpty());
}

TEST_F(KwLocationResolverTest, PlaceTextsAndParts)
{
    struct Case
    {
        KwPlacemark placemark;
        const char* text;
    };
    // The first part is followed by a comma and a line break if anything comes after it, the
    // others are joined by commas, and a full stop ends the text; four empty parts give an empty
    // text without one.
    const Case cases[] = {
        {{"", "", "", "France"}, "France."},
        {{"Marais", "Paris", "", ""}, "Marais, \nParis."},
        {{"Marais", "Paris", "Ile-de-France", "France"}, "Marais, \nParis, Ile-de-France, France."},
        {{"", "Paris", "", "France"}, "Paris, France."},
        {{"Marais", "", "", "France"}, "Marais, \nFrance."},
        {{"", "", "", ""}, ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(KwLocationResolver::ComposePlaceText(c.placemark), c.text);

    Answer answer;
    resolver->GetLocationString(kParis, Record, &answer);
    EXPECT_TRUE(resolver->GetLocationPart(kParis, 1).IsEmpty()); // not resolved yet
    geocoder->Answer({{"Marais", "Paris", "Ile-de-France", "France"}});
    EXPECT_STREQ(resolver->GetLocationPart(North(kParis, 4), 0), "Marais");
    EXPECT_STREQ(resolver->GetLocationPart(kParis, 1), "Paris");
    EXPECT_STREQ(resolver->GetLocationPart(kParis, 2), "Ile-de-France");
    EXPECT_STREQ(resolver->GetLocationPart(kParis, 3), "France");
    EXPECT_TRUE(resolver->GetLocationPart(North(kParis, 8), 1).IsEmpty());
}

TEST_F(KwLocationResolverTest, EmptyPlaceKeepsTheRawTextAndFailuresDropTheEntry)
{
    Answer answer;
    resolver->GetLocationString(kParis, Record, &answer);
    // One placemark with empty parts is an answer and is cached; the empty list further down
    // counts as a failure.
    geocoder->Answer({KwPlacemark{}});
    _KwAsyncYield(0.1); // time for a wrong delivery to show
    EXPECT_EQ(answer.calls, 0);
    EXPECT_EQ(resolver->CountEntries(), 1); // resolved with its raw text
    EXPECT_STREQ(resolver->GetLocationString(kParis, Record, &answer), "<48.500, 2.250>");
    EXPECT_EQ(geocoder->CountRequests(), 1);

    const KwLocation sydney = At(-33.8688, 151.2093);
    resolver->GetLocationString(sydney, Record, &answer);
    geocoder->Answer({}, true);
    EXPECT_EQ(resolver->CountEntries(), 1);
    resolver->GetLocationString(sydney, Record, &answer);
    geocoder->Answer({});
    EXPECT_EQ(resolver->CountEntries(), 1);
    EXPECT_EQ(geocoder->CountRequests(), 3); // each ask after a failure asks again
    EXPECT_EQ(answer.calls, 0);
}

TEST_F(KwLocationResolverTest, CancellingStopsRequestsAndPendingCallbacks)
{
    Answer a, b;
    const KwLocation other = At(40, 3);
    resolver->GetLocationString(kParis, Record, &a);
    resolver->GetLocationString(other, Record, &b);
    // The second place is already an entry but goes to the geocoder only when the first is out of
    // the way.
    EXPECT_EQ(geocoder->CountRequests(), 1);

    // Cancelling the running request's context cancels it; the next place starts at the next tick.
    resolver->CancelGetLocationString(std::nullopt, &a);
    EXPECT_EQ(geocoder->cancels.load(), 1);
    EXPECT_EQ(resolver->GetResolvingIndex(), -1);
    EXPECT_EQ(resolver->CountEntries(), 1);
    // Has to come before the wait: Answer takes the newest request, which is still the cancelled
    // one for Paris.
    geocoder->Answer({{"", "Paris", "", ""}}); // the late answer changes nothing
    WaitFor([&] { return geocoder->CountRequests() == 2; });
    ASSERT_EQ(geocoder->CountRequests(), 2);
    EXPECT_NEAR(geocoder->LastLocation().latitude, 40, 1e-9);
    EXPECT_EQ(a.calls, 0);

    // A place text already on its way does not reach a context cancelled before it arrives.
    geocoder->Answer({{"", "Madrid", "", ""}});
    // Answer has returned and nothing has yielded since, so the text is resolved but its callback
    // has not run yet.
    resolver->CancelGetLocationString(std::nullopt, &b);
    _KwAsyncYield(0.1);
    EXPECT_EQ(b.calls, 0);
    EXPECT_STREQ(resolver->GetLocationString(other, nullptr, nullptr), "Madrid."); // resolved stays cached

    // By location only: within 6 m; neither location nor context: nothing.
    Answer c;
    resolver->GetLocationString(At(1, 1), Record, &c);
    const int entries = resolver->CountEntries();
    resolver->CancelGetLocationString(std::nullopt, nullptr);
    resolver->CancelGetLocationString(North(At(1, 1), 7), nullptr);
    EXPECT_EQ(resolver->CountEntries(), entries);
    // With no context given, nearness alone decides: 5 m matches the entry and removes it although
    // it was queued with a context.
    resolver->CancelGetLocationString(North(At(1, 1), 5), nullptr);
    EXPECT_EQ(resolver->CountEntries(), entries - 1);
}

TEST_F(KwLocationResolverTest, RequestsPastTheirDeadlineAreDropped)
{
    resolver->SetTimings(0.05, 0.2);
    Answer a, b;
    resolver->GetLocationString(kParis, Record, &a);
    resolver->GetLocationString(At(40, 3), Record, &b);
    // Nobody answers, so the first request runs to its 0.2 s deadline, is cancelled and dropped,
    // and the second starts. The wait ends at about that point, ahead of the second deadline,
    // which leaves one entry.
    WaitFor([&] { return geocoder->CountRequests() == 2; });
    EXPECT_EQ(geocoder->CountRequests(), 2);
    EXPECT_GE(geocoder->cancels.load(), 1);
    EXPECT_EQ(resolver->CountEntries(), 1);
}

TEST_F(KwLocationResolverTest, VideoMetadataGetsItsPlaceTextThroughTheService)
{
    // The service is installed as a plain pointer while the fixture keeps ownership, so it is
    // uninstalled before the resolver goes.
    KwCoreLocation::InstallService(resolver.get());
    {
        // The inner block ends this object while the service is still installed, so that its
        // pending request can be withdrawn.
        KwAVMetadata metadata;
        KwLocation where = kParis;
        where.altitude = 35;
        metadata.SetLocation(where);
        int calls = 0;
        EXPECT_STREQ(metadata.GetLocationStr([&calls] { calls++; }), "<48.500, 2.250>");
        geocoder->Answer({{"", "Paris", "", "France"}});
        WaitFor([&] { return calls > 0; });
        EXPECT_EQ(calls, 1);
        EXPECT_STREQ(metadata.GetLocationStr(nullptr), "Paris, France.");

        // A pending request of the object ends with it.
        metadata.SetLocation(At(40, 3));
        // An entry is queued even with no callback given, though the resolver queues nothing
        // without one, so the object must pass one of its own.
        metadata.GetLocationStr(nullptr);
        EXPECT_EQ(resolver->CountEntries(), 2);
    }
    EXPECT_EQ(resolver->CountEntries(), 1);
    KwCoreLocation::InstallService(nullptr);
}

TEST(KwLocationResolver, InstalledServiceNamesPlacesOffline)
{
    KwLocationResolver::Install();
    const KwLocation paris = At(48.853, 2.350);
    Answer answer;
    EXPECT_STREQ(KwCoreLocation::GetLocationString(paris, Record, &answer), "<48.853, 2.350>");
    for (int i = 0; i < 100 && answer.calls == 0; i++) _KwAsyncYield(0.05);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_TRUE(answer.onMainThread);
    EXPECT_STREQ(answer.text, "Paris, \u00CEle-de-France Region, France.");
    EXPECT_STREQ(KwCoreLocation::GetLocationCity(paris), "Paris");
    EXPECT_STREQ(KwCoreLocation::GetLocationCountry(paris), "France");

    // Mid-ocean: no place, the raw text stays and nobody is called.
    Answer ocean;
    EXPECT_STREQ(KwCoreLocation::GetLocationString(At(0, -30), Record, &ocean), "<0.000, -30.000>");
    _KwAsyncYield(0.2);
    EXPECT_EQ(ocean.calls, 0);
    EXPECT_STREQ(KwCoreLocation::GetLocationString(At(0, -30), nullptr, nullptr), "<0.000, -30.000>");
    // Resolved without a place, the location has no city, while its string still falls back to the
    // coordinates.
    EXPECT_TRUE(KwCoreLocation::GetLocationCity(At(0, -30)).IsEmpty());
    KwCoreLocation::InstallService(nullptr);
}
