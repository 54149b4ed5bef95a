/*
 * Fills the application's page registry with factories; the pages themselves are built later, when
 * a factory runs. Kinds with an editor of their own are entered first, then a loop over the kind
 * table gives the base editor to those still without a page, and pages tied to no kind follow
 * under fixed names. The install asks the registry before each registration, so an earlier entry
 * wins and a second call finds nothing to add.
 */
#include "KwEditorsInstall.h"

#include "CensorWatermarkPage.h"
#include "ExportOpsWatermarkPage.h"
#include "FilterWatermarkPage.h"
#include "HiddenTextWatermarkPanel.h"
#include "LinesWatermarkPage.h"
#include "MetadataWatermarkPanel.h"
#include "NewWatermarkPage.h"
#include "PhotoCropWatermarkPanel.h"
#include "PickFilterPage.h"
#include "PositionPanel.h"
#include "WatermarkNameWarningPage.h"
#include "WatermarkPropsPanel.h"
#include "WatermarksPage.h"

#include "ArcTextWatermarkPanel.h"
#include "BorderWatermarkPanel.h"
#include "ImageWatermarkPanel.h"
#include "QRCodeWatermarkPanel.h"
#include "TextWatermarkPanel.h"
#include "VectorWatermarkPanel.h"

#include "core/KwMainThread.h"
#include "model/WatermarkKind.h"

// Does nothing for a kind without a page id or for an empty factory. Unlike the install, it does
// not ask whether the id is already taken.
void KwEditors_RegisterKindPage(int32_t type, KwPageFactory factory)
{
    const QString name = WatermarkPropsPanel::EditorPageOfKind(type);
    if (name.isEmpty() || !factory) return;
    // The factory is wrapped so that a page without an object name gets its page id as one; a name
    // the page set itself stays, and a null page is passed on as it is.
    KwApp_RegisterPage(name, [name, factory] {
        KwPage* page = factory();
        if (page && page->objectName().isEmpty()) page->setObjectName(name);
        return page;
    });
}

void KwEditors_Install()
{
    KW_ASSERT_MAIN_THREAD();
    // The check keeps a page that was registered for the kind before the install from being
    // registered over.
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
    // The picture editors: image, clip art, border and QR code.
    install(Watermark::TYPE_GRAPHIC, [] { return new ImageWatermarkPanel; });
    install(Watermark::TYPE_VECTOR, [] { return new VectorWatermarkPanel; });
    install(Watermark::TYPE_BORDER, [] { return new BorderWatermarkPanel; });
    install(Watermark::TYPE_QRCODE, [] { return new QRCodeWatermarkPanel; });
    // The filter editor and its filter picker.
    install(Watermark::TYPE_FILTER, [] { return new FilterWatermarkPage; });
    if (!KwApp_IsPageRegistered(QStringLiteral("PhotoFilterPage")))
        KwApp_RegisterPage(QStringLiteral("PhotoFilterPage"), [] { return new PickFilterPage; });
    // The editors of crops, lines and covers.
    install(Watermark::TYPE_CROP, [] { return new PhotoCropWatermarkPanel; });
    install(Watermark::TYPE_LINES, [] { return new LinesWatermarkPage; });
    install(Watermark::TYPE_COVER, [] { return new CensorWatermarkPage; });
    // Has to run after the installs above. Run first, it would put the base page under their ids,
    // and the check in install would then skip the kinds' own editors.
    for (const WatermarkKind& kind : GetWatermarkKinds()) {
        const int32_t type = kind.type;
        if (KwApp_IsPageRegistered(WatermarkPropsPanel::EditorPageOfKind(type))) continue;
        // One base class serves several kinds, so each factory carries a copy of its type and sets
        // it on the page; LinesWatermarkPage, by contrast, sets its own in its constructor.
        KwEditors_RegisterKindPage(type, [type] {
            auto* page = new WatermarkPropsPanel;
            page->watermarkType = type;
            return page;
        });
    }
    // The position editor (property page 19).
    if (!KwApp_IsPageRegistered(QString::fromLatin1(PositionPanel::kPageId)))
        KwApp_RegisterPage(QString::fromLatin1(PositionPanel::kPageId), [] { return new PositionPanel; });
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
