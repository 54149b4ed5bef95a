#pragma once

#include "KwMetadataKeys.h"

// One row of a metadata table: a key constant (KwMetadataKeys.h) and its fixed English display name.
// Every table ends with a row whose key is null.
struct KwTagDef
{
    const char* key;
    const char* name;
};

// The image groups in the order the photo metadata page shows them, 10 rows: EXIF, EXIF Aux, TIFF,
// IPTC, GPS, PNG, CIFF, DNG, Canon, Nikon.
extern const KwTagDef knownSubDictDefs[];
// The tag table of each image group, in the order of knownSubDictDefs, then null.
extern const KwTagDef* const knownDictTagDefs[];
// The video key spaces, 3 rows: Common, QuickTime User Data, QuickTime Metadata.
extern const KwTagDef knownGroupDefs[];
// The tag table of each video key space, in the order of knownGroupDefs, then null.
extern const KwTagDef* const knownGroupTagDefs[];

// Image tag tables.
extern const KwTagDef knownExifTagDefs[];
extern const KwTagDef knownExifAuxTagDefs[];
extern const KwTagDef knownTIFFTagDefs[];
extern const KwTagDef knownIPTCTagDefs[];
extern const KwTagDef knownGPSTagDefs[];
extern const KwTagDef knownPNGTagDefs[];
extern const KwTagDef knownCIFFTagDefs[];
extern const KwTagDef knownDNGTagDefs[];
extern const KwTagDef knownCanonTagDefs[];
extern const KwTagDef knownNikonTagDefs[];
// Video tag tables.
extern const KwTagDef knownCommonTagsDefs[];
extern const KwTagDef knownQTUserTagDefs[];
extern const KwTagDef knownQTMetaTagDefs[];
