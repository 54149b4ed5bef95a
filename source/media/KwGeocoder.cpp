#include "KwGeocoder.h"

void KwOfflineGeocoder::ReverseGeocode(const KwLocation&, Completion completion)
{
    if (completion) completion(false, {KwPlacemark{}});
}
