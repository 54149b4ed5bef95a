#pragma once

#include <QtCore/QString>

// The file name of an export's working file, derived from the item's own name: the base upper-cased,
// the export type's extension, and the marker "-(W)" ("-(W2)", "-(W3)" ... for repeated exports of the
// same item while no other item is exported in between). A pure function: the caller gathers the facts
// and keeps the counter.
struct ExportNameFacts
{
    QString fileName;       // the item's display file name
    QString typeExtension;  // the export type's preferred extension ("jpeg", "png", "mov"), or empty
    bool video = false;     // the item is a video to watermark
    bool forceJpeg = false; // a photo under an active hidden-text watermark that forces JPEG
    bool postToFacebook = false;
    QString notAvailableWord;   // the common "n/a" word: a name equal to it is no name
    QString defaultName;        // the name used for an unusable name (already formatted)
    QString dateTag;            // the date tag of now ("2024-05-01-1432")
    QString lastExportFileName; // the previous export's file name (empty: none)
    int lastExportSuffix = 0;   // the repeat counter
};

struct ExportName
{
    QString fileName;         // base and extension (no extension when there is none)
    int lastExportSuffix = 0; // the counter after this export
    bool usedDefaultName = false;
};

// The name for the facts. Never fails, and never gives a name of more than 255 bytes.
ExportName MakeExportName(const ExportNameFacts& facts);

// A name for a file in the folder that no entry there has yet: the name itself, else "BASE-2.EXT",
// "BASE-3.EXT" ...; empty when none is free.
QString MakeFreeFileName(const QString& folder, const QString& fileName);
