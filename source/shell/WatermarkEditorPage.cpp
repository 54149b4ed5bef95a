/*
 * Cross-casts a page to the editor or list interface it also implements; null or unrelated pages
 * give null.
 */
#include "WatermarkEditorPage.h"

#include "appkit/KwPage.h"

QPointer<KwPage> gWatermarkPropsPanel;

WatermarkEditorPage* AsWatermarkEditor(QObject* page)
{
    return dynamic_cast<WatermarkEditorPage*>(page);
}

WatermarkListPage* AsWatermarkList(QObject* page)
{
    return dynamic_cast<WatermarkListPage*>(page);
}

WatermarkEditorPage* GetOpenWatermarkEditor()
{
    return AsWatermarkEditor(gWatermarkPropsPanel.data());
}
