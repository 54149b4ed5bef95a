// The store's description of the active watermarks for the support report, and the read-back entry of
// hidden text.
#include "WatermarkStore.h"

#include "WatermarkServices.h"

#include "core/KwFile.h"
#include "core/KwMainThread.h"

QString WatermarkStore::GetDebugInfo() const
{
    KW_ASSERT_MAIN_THREAD(); // the records belong to the main thread
    KwStr report;
    const int count = activeWatermarkIds.numberOfItems;
    for (int i = 0; i < count; ++i) {
        const int index = FindWatermarkIndex(activeWatermarkIds.items[i]);
        if (index < 0) continue;
        const Watermark& w = watermarks.items[index];
        QString kindName = GetDefaultWatermarkName(w.type);
        if (kindName.isEmpty()) kindName = QStringLiteral("N/A");
        report.AppendLine("* Watermark #%d/%d: %@ (%d:%@)", i + 1, count, w.name, int(w.type), kindName);
        if (w.isDefault) report.AppendLine("...default = true");
        if (!w.text.IsEmpty()) report.AppendLine("...text = \"%@\"", w.text);
        if (!w.textFontName.IsEmpty()) report.AppendLine("...font = \"%@\"", w.textFontName);
        if (!w.imageFileName.IsEmpty()) report.AppendLine("...image = \"%@\"", w.imageFileName);
        if (w.opacity != 0 && w.opacity != 1) report.AppendLine("...opacity = %0.2f", double(w.opacity));
        if (w.angle != 0) report.AppendLine("...angle = %0.2f", double(w.angle));
        if (w.hFlip) report.AppendLine("...hFlip = true");
        if (w.vFlip) report.AppendLine("...vFlip = true");
        if (w.tile) report.AppendLine("...tile = true");
    }
    return report.GetQString();
}

bool WatermarkStore::DecodeVeilprint(const KwFilePath& file, const KwStr& password, char* text, int size)
{
    if (text && size > 0) text[0] = 0;
    if (!KwFileExists(file, true) || !file.HasPathExts("JPEG", "JPG")) return false;
    // The password as the decoder would take it: the default one when empty, at least 5 characters.
    QString key = password.IsEmpty() ? GetWatermarkServices().GetHiddenTextDefaultPassword().GetQString()
                                     : password.GetQString();
    while (key.size() < 5) key += QLatin1Char('_');
    // This system has no hidden-text decoder: no text is found.
    return false;
}
