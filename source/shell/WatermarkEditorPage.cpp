#include "WatermarkEditorPage.h"

#include "appkit/KwPage.h"

QPointer<KwPage> gWatermarkPropsPanel;

WatermarkEditorPage* AsWatermarkEditor(KwPage* page)
{
    return dynamic_cast<WatermarkEditorPage*>(page);
}

WatermarkEditorPage* GetOpenWatermarkEditor()
{
    return AsWatermarkEditor(gWatermarkPropsPanel.data());
}
