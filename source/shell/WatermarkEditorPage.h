#pragma once

#include <QtCore/QPointer>

class KwPage;
class QObject;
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
    // Puts the keyboard focus into the editor's name field.
    virtual void CatalystFocusNameField() {}
};

// What the main window asks of the watermark list page. The list page implements it.
class WatermarkListPage
{
public:
    virtual ~WatermarkListPage() = default;
    // Saves the store and shows it again.
    virtual void Refresh() = 0;
};

// The open editor page, or null.
extern QPointer<KwPage> gWatermarkPropsPanel;

// The open editor as an editor page, or null.
WatermarkEditorPage* GetOpenWatermarkEditor();
// The page as an editor page, or null.
WatermarkEditorPage* AsWatermarkEditor(QObject* page);
// The page as the watermark list page, or null.
WatermarkListPage* AsWatermarkList(QObject* page);
