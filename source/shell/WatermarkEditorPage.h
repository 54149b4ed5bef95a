#pragma once

#include <QtCore/QPointer>

class KwPage;
class Watermark;

// What the main page asks of an editor page (the text, image, border ... editors and the position
// editor). Editor pages implement it; the one open is gWatermarkPropsPanel, which each editor sets while
// it is shown and clears when it goes. Main thread.
class WatermarkEditorPage
{
public:
    virtual ~WatermarkEditorPage() = default;
    // The store record the editor is bound to, or null.
    virtual Watermark* LiveWatermark() = 0;
    // Commits the edits still pending in the editor's fields (the user moves on to another watermark).
    virtual void CatalystCommitFieldEdits(bool animated) { (void)animated; }
    // Binds a newly made editor to an existing record.
    virtual void CatalystBindExistingWatermarkId(double id) { (void)id; }
};

// The open editor page, or null.
extern QPointer<KwPage> gWatermarkPropsPanel;

// The open editor as an editor page, or null.
WatermarkEditorPage* GetOpenWatermarkEditor();
// The page as an editor page, or null.
WatermarkEditorPage* AsWatermarkEditor(KwPage* page);
