// The bottom row of the main window: the bar of eight buttons with its badges and version label, the
// footer with Settings and Help, the canvas's context menu and the reveal of the export folder.
#include "MainPanel.h"

#include "AppSettingsPanel.h"
#include "CatalystBarIcons.h"
#include "CatalystBottomBarState.h"
#include "CatalystPaneMetrics.h"
#include "CatalystPaneSplitter.h"
#include "CatalystWatermarksSidebarHost.h"
#include "PreferencesWindow.h"

#include "appkit/KwAlert.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwAppUtils.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwSkin.h"
#include "canvas/CanvasView.h"
#include "core/KwAppColor.h"
#include "core/KwLocalize.h"
#include "media/KwMediaAssets.h"
#include "media/KwMediaPicker.h"
#include "widgets/KwUIBadge.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <cmath>

namespace {

namespace M = CatalystPaneMetrics;

// The side goes to SetSize unchanged, while the font size is multiplied by 0.75 first, so
// 11.708928 reaches SetTextFontSize as about 8.78.
constexpr double kBadgeSide = 15.488;
constexpr double kBadgeFontSize = 11.708928;

// Changing the palette alone paints nothing on a plain QWidget, so autofill is switched on as
// well. Starting from the widget's own palette keeps its other colour roles.
// LayoutCatalystBottomChrome later reads this Window colour back to choose a readable version
// label.
void PaintBackground(QWidget* view, const QColor& colour)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
}

// The icon with its disabled look (the same picture at 0.4 alpha).
QIcon BarIcon(const QString& name, double symbol, double scale)
{
    const QImage normal = CatalystBarIcon_Draw(name, symbol, scale, Qt::white);
    // An empty icon leaves the button blank but still clickable and still carrying its tooltip.
    if (normal.isNull()) return QIcon();
    QColor faded(Qt::white);
    faded.setAlphaF(0.4f);
    QIcon icon(QPixmap::fromImage(normal));
    // Supplying a Disabled pixmap stops Qt from generating its own greyed picture, so disabling
    // the button is enough to dim it.
    icon.addPixmap(QPixmap::fromImage(CatalystBarIcon_Draw(name, symbol, scale, faded)), QIcon::Disabled);
    return icon;
}

} // namespace

// Builds the row once; later calls return at the guard. The order matters: the stack must exist
// before the first button because it is their parent, buttons before the badges that sit on them,
// and all of these before the sizing call, which draws the icons and lays everything out.
void MainPanel::SetupCustomBottomBar()
{
    if (customBottomBarReady) return;
    // Set at the start rather than the end, because UpdateCatalystBottomBarButtonSizes below does
    // nothing while the flag is false.
    customBottomBarReady = true;
    catalystBottomChrome = new QWidget(this);
    catalystBottomChrome->setObjectName(QStringLiteral("catalystBottomChrome"));
    PaintBackground(catalystBottomChrome, CatalystTintColour());
    customBottomBar = new QWidget(catalystBottomChrome);
    customBottomBar->setObjectName(QStringLiteral("customBottomBar"));
    PaintBackground(customBottomBar, CatalystTintColour());
    customBottomBarStack = new QWidget(customBottomBar);
    customBottomBarStack->setObjectName(QStringLiteral("customBottomBarStack"));
    auto* stack = new QHBoxLayout(customBottomBarStack);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    catalystBottomFooter = new QWidget(this);
    catalystBottomFooter->setObjectName(QStringLiteral("catalystBottomFooter"));
    PaintBackground(catalystBottomFooter, CatalystTintColour());
    // A hovered or pressed button darkens the tint under its white icon rather than lighting it up.
    for (QWidget* row : {catalystBottomChrome, catalystBottomFooter})
        row->setStyleSheet(
            QStringLiteral("QToolButton { border: none; border-radius: 5px; background: transparent; }"
                           "QToolButton:hover { background: rgba(0, 0, 0, 56); }"
                           "QToolButton:pressed { background: rgba(0, 0, 0, 96); }"));

    customBtnImport =
        MakeCustomBottomBarButton("sf.photo", &MainPanel::OnImportPhoto, tr("Import Photo (Video)"));
    customBtnDeletePhotos =
        MakeCustomBottomBarButton("DeletePhotosIcon", &MainPanel::OnDeletePhotos, tr("Delete Photos"));
    customBtnPhotoInfo =
        MakeCustomBottomBarButton("sf.info.circle", &MainPanel::OnImageInfoButton, tr("Photo (Video) Info"));
    customBtnWatermarks =
        MakeCustomBottomBarButton("WatermarkListIcon", &MainPanel::OnWatermarksButton, tr("Watermarks"));
    customBtnEditWatermark = MakeCustomBottomBarButton(
        "sf.slider.horizontal.3", &MainPanel::OnEditWatermarkButton, tr("Edit Watermark"));
    customBtnExport = MakeCustomBottomBarButton("sf.square.and.arrow.up", &MainPanel::OnCatalystExportChooser,
                                                tr("Export Options"));
    customBtnCopy = MakeCustomBottomBarButton("doc.on.doc", &MainPanel::OnCatalystCopyToClipboard,
                                              tr("Copy Watermarked Photo"));
    customBtnOutputFolder = MakeCustomBottomBarButton("sf.folder", &MainPanel::OnCatalystRevealOutputFolder,
                                                      tr("Show Export Folder in File Manager"));
    customBtnSettings =
        MakeCustomBottomBarButton("sf.gearshape", &MainPanel::OnCatalystOpenSettings, tr("Settings"));
    customBtnHelp = MakeCustomBottomBarButton("sf.questionmark.circle", &MainPanel::OnHelpButton, tr("Help"));
    for (QToolButton* button :
         {customBtnImport, customBtnDeletePhotos, customBtnPhotoInfo, customBtnWatermarks,
          customBtnEditWatermark, customBtnExport, customBtnCopy, customBtnOutputFolder})
        stack->addWidget(button, 1);
    // These two buttons are created inside the stack like the others, then moved to the footer.
    // Reparenting hides a widget in Qt, which is why LayoutCatalystBottomChrome calls show on
    // both.
    customBtnSettings->setParent(catalystBottomFooter);
    customBtnHelp->setParent(catalystBottomFooter);

    // The count badges hide themselves at 0; the warning badge is shown by the type check.
    watermarksBadgeView = new KwUIBadge(customBtnWatermarks);
    watermarksBadgeView->setObjectName(QStringLiteral("watermarksBadgeView"));
    exportBadgeView = new KwUIBadge(customBtnExport);
    exportBadgeView->setObjectName(QStringLiteral("exportBadgeView"));
    assetInfoWarnBadge = new KwUIBadge(customBtnPhotoInfo);
    assetInfoWarnBadge->setObjectName(QStringLiteral("assetInfoWarnBadge"));
    assetInfoWarnBadge->SetText(QStringLiteral("!"));
    for (KwUIBadge* badge : {watermarksBadgeView, exportBadgeView, assetInfoWarnBadge}) {
        // A badge is a child lying over its button and would otherwise swallow clicks meant for
        // the button.
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        // An explicit hide is needed, since a child that was never hidden appears together with
        // its parent.
        badge->hide();
    }
    UpdateCatalystBottomBarButtonSizes();
    BuildCanvasChrome();

    // The canvas's context menu.
    canvasView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(canvasView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu is built anew for each request, so its enabled items match the current photo.
        // It lives on the heap because popup returns at once, and WA_DeleteOnClose frees it
        // afterwards. The requested point is in canvas coordinates, but popup expects global ones.
        QMenu* menu = MakeCatalystCanvasContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(canvasView->mapToGlobal(at));
    });
}

// The icon name is kept in a property so that the picture can be redrawn at another size; the
// button has no picture until UpdateCatalystBottomBarButtonSizes runs. The label is both tooltip
// and accessible name, and GetCustomBottomBarButton searches by the latter.
QToolButton* MainPanel::MakeCustomBottomBarButton(const char* icon, void (MainPanel::*action)(),
                                                  const QString& label)
{
    auto* button = new QToolButton(customBottomBarStack);
    button->setObjectName(QString::fromLatin1(icon));
    button->setProperty("catalystIcon", QString::fromLatin1(icon));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setToolTip(label);
    button->setAccessibleName(label);
    // The button can be reached with Tab, but clicking it leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setProperty("catalystAlpha", 1.0);
    // The lambda drops the checked flag that clicked carries, since the actions take no arguments.
    connect(button, &QToolButton::clicked, this, [this, action] { (this->*action)(); });
    return button;
}

// Redraws all ten icons from their stored names for the current symbol size and screen scale, then
// refreshes the minimum sizes and the layout that depend on them. It has to run again when the bar
// height, symbol size or pixel ratio changes, or the icons keep their old resolution.
void MainPanel::UpdateCatalystBottomBarButtonSizes()
{
    if (!customBottomBarReady) return;
    const double t = MainPanel_CatalystBottomBarHeight();
    const double symbol = MainPanel_CatalystBottomBarSymbolSize();
    const double scale = devicePixelRatioF();
    for (QToolButton* button : {customBtnImport, customBtnDeletePhotos, customBtnPhotoInfo,
                                customBtnWatermarks, customBtnEditWatermark, customBtnExport, customBtnCopy,
                                customBtnOutputFolder, customBtnSettings, customBtnHelp}) {
        button->setIcon(BarIcon(button->property("catalystIcon").toString(), symbol, scale));
        button->setIconSize(QSize(int(symbol), int(symbol)));
        // The button is two units taller than its symbol unless the bar is lower than that: a
        // symbol of 20 gives 22 in a bar of 40, but 18 in a bar of 18.
        button->setMinimumHeight(int(std::min(t, symbol + 2)));
        // Rounded up, so that the whole-pixel width never falls below the computed minimum.
        button->setMinimumWidth(int(std::ceil(CatalystPaneMetrics::BarButtonMinWidth(symbol))));
    }
    UpdateCatalystMinimumSizes();
    LayoutCatalystBottomChrome();
    if (canvasView) canvasView->update();
}

void MainPanel::SetCustomBottomBarButton(QAbstractButton* button, bool enabled)
{
    if (!button) return;
    button->setEnabled(enabled);
    button->setProperty("catalystAlpha", CatalystBottomBarState::ButtonAlpha(enabled));
}

// Compares the whole translated label, so a caller must pass the text in the current interface
// language. Gives null when no button matches.
QAbstractButton* MainPanel::GetCustomBottomBarButton(const QString& name) const
{
    for (QToolButton* button : {customBtnImport, customBtnDeletePhotos, customBtnPhotoInfo,
                                customBtnWatermarks, customBtnEditWatermark, customBtnExport, customBtnCopy,
                                customBtnOutputFolder, customBtnSettings, customBtnHelp})
        if (button && button->accessibleName() == name) return button;
    return nullptr;
}

QAbstractButton* MainPanel::GetCustomBottomBarButtonForBadge(const KwUIBadge* badge) const
{
    // Without this check a null argument would match any badge member that is itself still null.
    if (!badge) return nullptr;
    if (badge == watermarksBadgeView) return customBtnWatermarks;
    if (badge == exportBadgeView) return customBtnExport;
    if (badge == assetInfoWarnBadge) return customBtnPhotoInfo;
    return nullptr;
}

// Restyles and places a badge without changing whether it is shown, so it can be called for hidden
// badges too. An unknown or null badge is ignored. The size is set before the position, which is
// worked out from the badge's width and height.
void MainPanel::UpdateToolbarBadge(KwUIBadge* badge)
{
    QAbstractButton* button = GetCustomBottomBarButtonForBadge(badge);
    if (!button) return;
    const bool warning = badge == assetInfoWarnBadge;
    // A light tint (the dark skin's) is darkened until the count reads on the white badge.
    QColor text = KwApp_MakeReadableColor(CatalystTintColour(), Qt::white, 5.5);
    text.setAlphaF(text.alphaF() * 0.965f);
    badge->SetSize(float(kBadgeSide));
    badge->SetTextFontSize(float(kBadgeFontSize * 0.75));
    if (warning) {
        // On the tinted bar a clear badge shows its mark in white.
        badge->SetTextColor(Qt::white);
        badge->SetBackgroundColor(QColor(Qt::transparent));
        badge->SetBackgroundOutline(QColor(Qt::transparent), 0.5f);
    } else {
        QColor fill(Qt::white);
        fill.setAlphaF(0.965f);
        badge->SetTextColor(text);
        badge->SetBackgroundColor(fill);
        badge->SetBackgroundOutline(text, 0.5f);
    }
    badge->SetBackgroundOuterOutline(QColor(Qt::transparent), 0.5f);
    // A button that has not been laid out yet offers nothing to position against; the badge keeps
    // its place until a later call.
    if (button->width() < 1 || button->height() < 1) return;
    // The badge's centre goes to 58% of the button's width and 30% of its height. For a 100 by 40
    // button and a 16 by 16 badge, the corner lands at x = 58 - 8 = 50 and y = 12 - 8 = 4.
    const float x = 0.58f * float(button->width()) - float(badge->width()) / 2;
    const float y = 0.3f * float(button->height()) - float(badge->height()) / 2;
    badge->move(int(std::lround(x)), int(std::lround(y)));
    badge->raise();
}

// Collects the panel's state into one Input, lets CatalystBottomBarState decide, and applies the
// answer to buttons and badges. Call it after a change to the photos, the watermarks or the export
// folder. Import, Delete Photos and Watermarks are not touched here and keep their enabled state.
void MainPanel::UpdateCanvasToolbar()
{
    if (!customBottomBarReady) return;
    LayoutCatalystBottomChrome();
    UpdateCurrPhotoInfoLabel(false);
    UpdatePinIcon(false);
    CatalystBottomBarState::Input input;
    input.itemCount = pickedMediaAssets ? pickedMediaAssets->GetNumberOfAssets() : 0;
    input.currentIndex = currPhotoIndex;
    input.activeWatermarks = GetActiveWatermarkCount();
    input.hasPhotoToWatermark = HasPhotoToWatermark();
    input.outputFolderKnown = !catalystLastOutputFolderUrl.isEmpty();
    // The type is asked for only when there is an item and a non-negative index; otherwise it is
    // 0.
    input.currentType = input.itemCount > 0 && currPhotoIndex >= 0 ? GetMediaAssetType() : 0;
    const CatalystBottomBarState state = CatalystBottomBarState::Compute(input);

    // A button whose page is not in the application yet stays disabled.
    SetCustomBottomBarButton(customBtnEditWatermark, state.editEnabled && CanOpenWatermarkEditor());
    // The value goes in first so that setVisible has the last word on visibility, whatever the
    // badge does with its new number. Placement follows, using the badge's size after the change.
    watermarksBadgeView->SetValue(float(state.watermarksBadgeValue));
    watermarksBadgeView->setVisible(state.watermarksBadgeShown);
    UpdateToolbarBadge(watermarksBadgeView);
    SetCustomBottomBarButton(customBtnExport, state.exportEnabled);
    SetCustomBottomBarButton(customBtnCopy, state.copyEnabled);
    SetCustomBottomBarButton(customBtnOutputFolder, state.folderEnabled);
    exportBadgeView->SetValue(float(state.exportBadgeValue));
    exportBadgeView->setVisible(state.exportBadgeShown);
    UpdateToolbarBadge(exportBadgeView);
    // Videos and photos have separate info pages, so the button depends on the page for the
    // current kind being registered.
    SetCustomBottomBarButton(customBtnPhotoInfo,
                             state.infoEnabled &&
                                 KwApp_IsPageRegistered(DidPickVideo() ? QStringLiteral("VideoInfoPanel")
                                                                       : QStringLiteral("ImageInfoPanel")));
    SetCustomBottomBarButton(customBtnSettings, true);
    SetCustomBottomBarButton(customBtnHelp, KwApp_IsPageRegistered(QStringLiteral("HelpPanel")));

    // The type warning pops in 1.5 s later, unless the state changed meanwhile.
    if (!state.warningBadgeShown) {
        // The running timer is not stopped; its callback returns without showing anything if it
        // finds this flag false.
        assetInfoWarnBadge->setProperty("catalystPending", false);
        assetInfoWarnBadge->hide();
        return;
    }
    // This method can run many times during the delay, so a shown or already pending badge must
    // not start another timer. isVisibleTo ignores whether the window itself is hidden, which
    // plain isVisible would not.
    if (assetInfoWarnBadge->isVisibleTo(customBtnPhotoInfo) ||
        assetInfoWarnBadge->property("catalystPending").toBool())
        return;
    assetInfoWarnBadge->setProperty("catalystPending", true);
    const QPointer<MainPanel> self(this);
    QTimer::singleShot(1500, this, [self] {
        if (!self || !self->assetInfoWarnBadge->property("catalystPending").toBool()) return;
        self->assetInfoWarnBadge->setProperty("catalystPending", false);
        // The button may have been resized during the delay, so the badge is placed again just
        // before it appears.
        self->UpdateToolbarBadge(self->assetInfoWarnBadge);
        self->assetInfoWarnBadge->show();
        self->assetInfoWarnBadge->Animate(1);
    });
}

// Places the row and footer by hand, as they are direct children of the panel lying over its
// normal layout. The guard covers the containers and the splitter only; the Settings and Help
// buttons must already exist.
void MainPanel::LayoutCatalystBottomChrome()
{
    if (!catalystBottomChrome || !customBottomBar || !paneSplitter_) return;
    const double t = MainPanel_CatalystBottomBarHeight();
    // These spacers reserve the height that the hand-placed row and footer cover. They are looked
    // up by object name, and a missing one is skipped.
    for (const char* space : {"bottomBarSpace", "bottomFooterSpace"})
        if (auto* spacer = findChild<QWidget*>(QLatin1String(space))) spacer->setFixedHeight(int(t));
    const double divider = paneSplitter_->handleWidth();
    // A hidden side pane counts as zero width, even though its container may still report its last
    // width.
    const double sidebar = sidebarVisible_ && sidebarContainer_ ? sidebarContainer_->width() : 0;
    const double inspector = inspectorVisible_ && inspectorContainer_ ? inspectorContainer_->width() : 0;
    // QRect's bottom is the last row inside the rectangle, so one is added to get the edge: a
    // splitter at y = 0 with height 600 reports 599, and the edge is 600.
    const double rowBottom = paneSplitter_->geometry().bottom() + 1;
    const M::BottomChrome chrome =
        M::LayOutBottomChrome(width(), rowBottom, t, sidebar, divider, inspector, divider);
    catalystBottomChrome->setGeometry(chrome.row.toRect());
    // The bar is a child of the row, so it starts at 0, 0 and not at the row's position in the
    // panel.
    customBottomBar->setGeometry(0, 0, int(chrome.row.width()), int(t));
    customBottomBarStack->setGeometry(chrome.stack.toRect());
    catalystBottomFooter->setGeometry(chrome.footer.toRect());

    if (versionInfoLabel) {
        // Done only when the parent differs, because reparenting hides the label; setVisible
        // further down brings it back.
        if (versionInfoLabel->parentWidget() != catalystBottomChrome)
            versionInfoLabel->setParent(catalystBottomChrome);
        QFont font = versionInfoLabel->font();
        font.setPointSizeF(11 * 0.75);
        font.setWeight(QFont::Medium);
        versionInfoLabel->setFont(font);
        // Light on the bar, and readable on it in either skin.
        QPalette palette = versionInfoLabel->palette();
        palette.setColor(QPalette::WindowText,
                         KwApp_MakeReadableColor(QColor(235, 240, 250),
                                                 customBottomBar->palette().color(QPalette::Window)));
        versionInfoLabel->setPalette(palette);
        // Must follow the font change and precede the frame calculation, which needs the label's
        // natural size. It also undoes the size given by the previous layout pass.
        versionInfoLabel->adjustSize();
        const QRectF frame =
            M::VersionLabelFrame(chrome.leftInset, t, versionInfoLabel->width(), versionInfoLabel->height());
        // An empty frame hides the label, as does an empty text.
        versionInfoLabel->setVisible(!frame.isEmpty() && !versionInfoLabel->text().isEmpty());
        if (!frame.isEmpty()) versionInfoLabel->setGeometry(frame.toRect());
        versionInfoLabel->raise();
    }
    customBtnSettings->setGeometry(chrome.settings.toRect());
    customBtnHelp->setGeometry(chrome.help.toRect());
    customBtnSettings->show();
    customBtnHelp->show();
    catalystBottomChrome->show();
    catalystBottomFooter->show();
    // The row and footer are raised so that sibling widgets in the panel do not cover them.
    catalystBottomChrome->raise();
    catalystBottomFooter->raise();
    // Comes last because badge positions depend on the button sizes just applied.
    for (KwUIBadge* badge : {watermarksBadgeView, exportBadgeView, assetInfoWarnBadge})
        UpdateToolbarBadge(badge);
}

void MainPanel::OnCatalystRevealOutputFolder()
{
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    if (!catalystLastOutputFolderUrl.isEmpty()) {
        KwApp_OpenURL(catalystLastOutputFolderUrl);
        return;
    }
    // The context menu offers this action even when no export folder is known, so that case gets
    // an explanation instead of silence.
    KwApp_PresentAlertPage(KwAlertSpec::FromTitles(KwLocalize(QStringLiteral("EXPORT > MAC-NO-FOLDER-TITLE")),
                                                   KwLocalize(QStringLiteral("EXPORT > MAC-NO-FOLDER-MSG")),
                                                   {QStringLiteral("COMMON_STR_OK")}),
                           {});
}

void MainPanel::OnDeletePhotos()
{
    CloseAll();
    KwMediaPicker::PresentMediaDeleter(this);
}

void MainPanel::OnCatalystOpenSettings()
{
    // Passes the top-level window that holds this panel, not the panel itself.
    PreferencesWindow::Open(window());
}

// Returns a new menu owned by the canvas; a caller that wants it gone sooner must arrange that, as
// the context menu handler does. Whether there is a photo is checked once, at building time.
QMenu* MainPanel::MakeCatalystCanvasContextMenu()
{
    auto* menu = new QMenu(canvasView);
    menu->setObjectName(QStringLiteral("catalystCanvasContextMenu"));
    const bool photo = HasPhotoToWatermark();
    const auto add = [this, menu](const QString& title, void (MainPanel::*action)(), bool enabled) {
        QAction* item = menu->addAction(title);
        item->setEnabled(enabled);
        // Captures the action pointer by value, because the connection outlives both this helper
        // and the method.
        connect(item, &QAction::triggered, this, [this, action] { (this->*action)(); });
    };
    add(tr("Open Image…"), &MainPanel::OnImportPhoto, true);
    add(tr("Paste Image"), &MainPanel::OnPastePhoto, true);
    // Goes straight to the export action, whereas the bar's export button opens the chooser.
    add(tr("Export Watermarked Image…"), &MainPanel::OnExportPhoto, photo);
    add(tr("Copy Watermarked Image"), &MainPanel::OnCatalystCopyToClipboard, photo);
    add(tr("Show Export Folder in File Manager"), &MainPanel::OnCatalystRevealOutputFolder, true);
    return menu;
}
