#include "KwEditorsInstall.h"

#include "ExportOpsWatermarkPage.h"
#include "HiddenTextWatermarkPanel.h"
#include "MetadataWatermarkPanel.h"
#include "NewWatermarkPage.h"
#include "WatermarkNameWarningPage.h"
#include "WatermarkPropsPanel.h"
#include "WatermarksPage.h"

#include "ArcTextWatermarkPanel.h"
#include "TextWatermarkPanel.h"

#include "core/KwMainThread.h"
#include "model/WatermarkKind.h"

void KwEditors_RegisterKindPage(int32_t type, KwPageFactory factory)
{
    const QString name = WatermarkPropsPanel::EditorPageOfKind(type);
    if (name.isEmpty() || !factory) return;
    KwApp_RegisterPage(name, [name, factory] {
        KwPage* page = factory();
        if (page && page->objectName().isEmpty()) page->setObjectName(name);
        return page;
    });
}

void KwEditors_Install()
{
    KW_ASSERT_MAIN_THREAD();
    const auto install = [](int32_t type, KwPageFactory factory) {
        if (!KwApp_IsPageRegistered(WatermarkPropsPanel::EditorPageOfKind(type)))
            KwEditors_RegisterKindPage(type, std::move(factory));
    };
    // The text and arc-text editors.
    install(Watermark::TYPE_TEXT, [] { return new TextWatermarkPanel; });
    install(Watermark::TYPE_ARC_TEXT, [] { return new ArcTextWatermarkPanel; });
    // The editors of hidden text, metadata and export options.
    install(Watermark::TYPE_STEGO, [] { return new HiddenTextWatermarkPanel; });
    install(Watermark::TYPE_METADATA, [] { return new MetadataWatermarkPanel; });
    install(Watermark::TYPE_EXPORT_OPS, [] { return new ExportOpsWatermarkPage; });
    for (const WatermarkKind& kind : GetWatermarkKinds()) {
        const int32_t type = kind.type;
        if (KwApp_IsPageRegistered(WatermarkPropsPanel::EditorPageOfKind(type))) continue;
        KwEditors_RegisterKindPage(type, [type] {
            auto* page = new WatermarkPropsPanel;
            page->watermarkType = type;
            page->helpTopic = WatermarkPropsPanel::HelpTopicOfKind(type);
            return page;
        });
    }
    // The message dialog of the name warning.
    const QString warning = QString::fromLatin1(WatermarkNameWarningPage::kPageName);
    if (!KwApp_IsPageRegistered(warning))
        KwApp_RegisterPage(warning, [] { return new WatermarkNameWarningPage; });
    // The sidebar's List and Create tabs.
    if (!KwApp_IsPageRegistered(QStringLiteral("WatermarksPage")))
        KwApp_RegisterPage(QStringLiteral("WatermarksPage"), [] { return new WatermarksPage; });
    if (!KwApp_IsPageRegistered(QStringLiteral("NewWatermarkPage")))
        KwApp_RegisterPage(QStringLiteral("NewWatermarkPage"), [] { return new NewWatermarkPage; });
}
