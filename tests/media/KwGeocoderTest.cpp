#include "media/KwGeocoder.h"
#include "support/TestLocation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string S(const KwStr& text)
{
    return text.GetQString().toStdString();
}

} // namespace

TEST(KwOfflineGeocoder, NamesTheNearestCityWithItsStateAndCountry)
{
    const struct
    {
        double latitude, longitude;
        const char* city;
        const char* country;
    } cases[] = {
        {48.853, 2.350, "Paris", "France"},
        {40.7128, -74.0060, "New York", "United States of America"},
        {-33.8688, 151.2093, "Sydney", "Australia"},
        {35.6895, 139.6917, "Tokyo", "Japan"},
        {-22.9068, -43.1729, "Rio de Janeiro", "Brazil"},
    };
    for (const auto& c : cases) {
        const KwPlacemark place = KwOfflineGeocoder::FindPlace(At(c.latitude, c.longitude));
        EXPECT_EQ(S(place.locality), c.city) << c.latitude << "," << c.longitude;
        EXPECT_EQ(S(place.country), c.country) << c.latitude << "," << c.longitude;
        EXPECT_FALSE(place.administrativeArea.IsEmpty()) << c.city;
        EXPECT_TRUE(place.subLocality.IsEmpty());
    }
}

TEST(KwOfflineGeocoder, FarFromAnyCityNamesNothingButStillAnswers)
{
    for (const KwLocation& location :
         {At(0.0, -30.0), At(-48.0, -123.0), At(89.9, 0.0), At(91.0, 0.0), At(std::nan(""), 2.35)}) {
        const KwPlacemark place = KwOfflineGeocoder::FindPlace(location);
        EXPECT_TRUE(place.locality.IsEmpty() && place.country.IsEmpty()) << S(place.locality);
    }
    KwOfflineGeocoder geocoder;
    int calls = 0;
    geocoder.ReverseGeocode(At(0.0, -30.0), [&](bool failed, const std::vector<KwPlacemark>& placemarks) {
        calls++;
        EXPECT_FALSE(failed);
        ASSERT_EQ(placemarks.size(), 1u);
        EXPECT_TRUE(placemarks[0].locality.IsEmpty());
    });
    EXPECT_EQ(calls, 1);
}

TEST(KwOfflineGeocoder, OfCitiesAboutAsNearTheLargerAnswers)
{
    // Between Paris (2.1 million people, 3.3 km west) and Montreuil (about 110,000, 2.7 km east):
    // about as near, so the capital answers; right beside Montreuil the town answers.
    EXPECT_EQ(S(KwOfflineGeocoder::FindPlace(At(48.8570, 2.3930)).locality), "Paris");
    EXPECT_EQ(S(KwOfflineGeocoder::FindPlace(At(48.8630, 2.4480)).locality), "Montreuil");
}

// Near a border a place gets its own country or none: the small countries and territories that the city
// table leaves out are named by the time-zone table, and where neither can tell, the location keeps its
// coordinates rather than taking a neighbour's country.
TEST(KwOfflineGeocoder, APlaceNeverGetsANeighboursCountry)
{
    const struct
    {
        double latitude, longitude;
        const char* country; // empty: no name, the coordinates
    } cases[] = {
        {1.2897, 103.8501, "Singapore"}, // not Malaysia, not Indonesia
        {22.1935, 113.5395, "Macau"},    // not China
        {36.1405, -5.3536, "Gibraltar"}, // not Spain
        {36.1550, -5.3470, ""},          // between Gibraltar and La Línea: the table cannot tell
        {1.3500, 103.9400, ""},          // Singapore's east, nearer Johor's towns than to its own point
        {1.4655, 103.7578, "Malaysia"},  // Johor Bahru
        {36.1680, -5.3480, "Spain"},     // La Línea de la Concepción
        {22.2710, 113.5770, "China"},    // Zhuhai
    };
    for (const auto& c : cases) {
        const KwPlacemark place = KwOfflineGeocoder::FindPlace(At(c.latitude, c.longitude));
        EXPECT_EQ(S(place.country), c.country)
            << c.latitude << "," << c.longitude << " " << S(place.locality);
        if (*c.country == 0) {
            EXPECT_TRUE(place.locality.IsEmpty()) << S(place.locality);
        }
    }
}
