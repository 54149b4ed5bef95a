// The window's three panes: the sidebar with the Create and List tabs, the canvas column with the bottom
// row, and the inspector in which editor, picker and information pages are docked.
#include "MainPanel.h"

#include "AppSettingsPanel.h"
#include "CatalystPageCalls.h"
#include "CatalystPaneMetrics.h"
#include "CatalystPaneSplitter.h"
#include "CatalystWatermarksSidebarHost.h"
#include "ShellSettingsTable.h"
#include "WatermarkEditorPage.h"

#include "appkit/KwDoneButtonPage.h"
#include "appkit/KwKeyboard.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwSkin.h"
#include "appkit/KwViewTree.h"
#include "canvas/CanvasView.h"
#include "core/KwPrint.h"
#include "core/KwSettings.h"
#include "media/ImageInfoPanel.h"
#include "media/KwMediaAssets.h"
#include "media/VideoInfoPanel.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

namespace M = CatalystPaneMetrics;

// Names that belong in the inspector whatever it currently shows: CatalystShouldRouteToInspector
// accepts them even while the placeholder is on top. The list is built on the first call and then
// shared by reference.
const QStringList& InspectorPageNames()
{
    // The editor pages of the kinds come from the kind descriptors (IsKindEditorPageName).
    static const QStringList names{"PositionPanel", "PickColorPanel", "PickFontPanel", "ImageInfoPanel",
                                   "VideoInfoPanel"};
    return names;
}

// The editor page of a kind, under its name or its older one.
bool IsKindEditorPageName(const QString& name)
{
    // A descriptor may leave either name null. The null tests come first so that a kind without an
    // editor page cannot match an empty page name.
    for (const WatermarkKind& kind : GetWatermarkKinds())
        if ((kind.editorPage && name == QLatin1String(kind.editorPage)) ||
            (kind.editorOlderPage && name == QLatin1String(kind.editorOlderPage)))
            return true;
    return false;
}

// Pages hosted by the sidebar's tabs. They are tested before the other routing rules, so a docked
// inspector page does not draw them to the right.
const QStringList& LeftOnlyPageNames()
{
    static const QStringList names{"NewWatermarkPage", "WatermarksPage"};
    return names;
}

// An editor page: a watermark's settings, which commit through OnDoneButton.
bool IsEditorPage(QObject* page)
{
    return AsWatermarkEditor(page) != nullptr;
}

// A null page gives false, since qobject_cast passes null through.
bool IsInfoPage(QObject* page)
{
    return qobject_cast<ImageInfoPanel*>(page) || qobject_cast<VideoInfoPanel*>(page);
}

// The sub-pages of an editor: pushed onto it rather than replacing it.
bool IsEditorSubPage(const QObject* page)
{
    // A page named here is pushed onto the stack by DockCatalystDetailPageOntoInspector, and a
    // page missing from the list replaces what is docked. PickFilterPage is not in
    // InspectorPageNames, so unless a kind names it as its editor page it comes to the inspector
    // only over another page.
    static const QStringList names{"PickColorPanel", "PickFontPanel", "PickFilterPage", "PositionPanel"};
    return names.contains(CatalystPageName(page));
}

// Kept in an action's "kwTag" property. It tells OnCatalystInspectorStackChanged that a page's bar
// already has the button, and lets UpdateCatalystSunMoonIndex find the buttons to relabel.
constexpr int kSunMoonTag = 7296;

// Resolves the stored mode to what is seen: 1 is dark, -1 follows the desktop, and another value,
// such as 0, is light.
bool IsEffectivelyDark()
{
    const int mode = AppSettingsPanel::GetDarkSkinMode();
    return mode == 1 || (mode == -1 && KwApp_IsDesktopDark());
}

// Glyph and label name the mode a click leads to, not the current one: with dark true the action
// shows the sun and "Switch to Light Mode".
void ApplySunMoon(QAction* action, bool dark)
{
    action->setText(dark ? QStringLiteral("\u2600") : QStringLiteral("\u263E"));
    const QString label = dark ? QObject::tr("Switch to Light Mode") : QObject::tr("Switch to Dark Mode");
    action->setToolTip(label);
    action->setStatusTip(label);
    // QAction has no accessible name of its own, so the label is kept as a dynamic property.
    action->setProperty("accessibleName", label);
}

// The same rule as for the action, for the button that floats over the placeholder; a widget does
// have an accessible name to set.
void ApplySunMoon(QToolButton* button, bool dark)
{
    button->setText(dark ? QStringLiteral("\u2600") : QStringLiteral("\u263E"));
    const QString label = dark ? QObject::tr("Switch to Light Mode") : QObject::tr("Switch to Dark Mode");
    button->setToolTip(label);
    button->setAccessibleName(label);
}

} // namespace

// Gives 0 both before the main panel exists and while the inspector is hidden, so a caller can
// subtract the result without a test of its own.
double MainPanel_CatalystInspectorInsetRight()
{
    if (!gMainPanel || !gMainPanel->IsCatalystInspectorVisible()) return 0;
    return gMainPanel->GetCatalystInspectorWidth();
}

// Height and symbol size both derive from the icon size setting at each call, with nothing cached.
// UpdateCatalystMinimumSizes uses the pair for the canvas column's minimum.
double MainPanel_CatalystBottomBarHeight()
{
    return M::BottomBarHeight(AppSettingsPanel::GetNavBarIconSize());
}

double MainPanel_CatalystBottomBarSymbolSize()
{
    return M::BottomBarSymbolSize(AppSettingsPanel::GetNavBarIconSize());
}

// ---- Building

void MainPanel::BuildPanes(QWidget* canvasColumnContent)
{
    paneSplitter_ = new CatalystPaneSplitter(this);

    sidebarContainer_ = new QWidget(paneSplitter_);
    sidebarContainer_->setObjectName(QStringLiteral("catalystSidebar"));
    sidebarContainer_->setMinimumWidth(int(M::kSidebarMinWidth));
    sidebarContainer_->setMaximumWidth(int(M::kSidebarMaxWidth));
    auto* sideColumn = new QVBoxLayout(sidebarContainer_);
    sideColumn->setContentsMargins(0, 0, 0, 0);

    // The canvas column keeps the bottom row's height free under the canvas.
    canvasColumn_ = new QWidget(paneSplitter_);
    canvasColumn_->setObjectName(QStringLiteral("catalystCanvasColumn"));
    // A provisional minimum; UpdateCatalystMinimumSizes replaces it with the width the bottom row
    // needs.
    canvasColumn_->setMinimumWidth(100);
    auto* centre = new QVBoxLayout(canvasColumn_);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    canvasColumnContent->setParent(canvasColumn_);
    centre->addWidget(canvasColumnContent, 1);
    // Stretch 0 against the content's 1: the canvas content takes the spare height and this strip
    // gets no share of it.
    auto* barSpace = new QWidget(canvasColumn_);
    barSpace->setObjectName(QStringLiteral("bottomBarSpace"));
    centre->addWidget(barSpace, 0);

    inspectorContainer_ = new QWidget(paneSplitter_);
    inspectorContainer_->setObjectName(QStringLiteral("catalystInspector"));
    inspectorContainer_->setMinimumWidth(int(M::kInspectorMinWidth));
    inspectorContainer_->setMaximumWidth(int(M::kInspectorMaxWidth));
    auto* rightColumn = new QVBoxLayout(inspectorContainer_);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    auto* footerSpace = new QWidget(inspectorContainer_);
    footerSpace->setObjectName(QStringLiteral("bottomFooterSpace"));
    // Holds the footer strip at the bottom while the column has no pages. InstallCatalystInspector
    // puts the page stack in its place and expects to find this stretch right behind the stack.
    rightColumn->addStretch(1);
    rightColumn->addWidget(footerSpace, 0);

    // The order fixes the indexes used in the rest of the code: panes 0, 1 and 2 are sidebar,
    // canvas and inspector; divider 1 lies between sidebar and canvas, divider 2 between canvas
    // and inspector.
    paneSplitter_->addWidget(sidebarContainer_);
    paneSplitter_->addWidget(canvasColumn_);
    paneSplitter_->addWidget(inspectorContainer_);
    // With stretch on the canvas alone, a change of the window's width goes to the canvas and the
    // side panes keep theirs.
    paneSplitter_->setStretchFactor(0, 0);
    paneSplitter_->setStretchFactor(1, 1);
    paneSplitter_->setStretchFactor(2, 0);

    connect(paneSplitter_, &QSplitter::splitterMoved, this, [this](int, int index) {
        // LayoutCatalystPanes raises this flag around setSizes. A move reported then comes from
        // the layout, not from a drag, and must not overwrite the remembered widths.
        if (applyingPaneSizes_) return;
        const QList<int> sizes = paneSplitter_->sizes();
        // QSplitter reports 0 for a hidden pane. Taking that as a width would lose the one to
        // restore when the pane is shown again.
        if (index == 1 && sizes.value(0) > 0) sidebarWidth_ = M::ClampSidebarWidth(sizes.value(0));
        if (index == 2 && sizes.value(2) > 0)
            inspectorWidth_ =
                std::clamp(double(sizes.value(2)), M::kInspectorMinWidth, M::kInspectorMaxWidth);
        LayoutCatalystBottomChrome();
        UpdateCurrPhotoInfoLabel(false);
    });
    // Moves update the members as they come; the settings are written once, when the drag ends.
    connect(paneSplitter_, &CatalystPaneSplitter::dragFinished, this,
            [this](int index) { StorePaneWidths(index); });
    KwApp_OnViewResized(canvasArea, [this] {
        LayOutCanvasArea();
        UpdatePinIcon(false);
    });

    // The sidebar goes first: installing the inspector ends in LayoutCatalystPanes, which needs
    // the sidebar's stored visibility and width already read.
    InstallCatalystSidebar();
    InstallCatalystInspector();
    MakeCatalystPaneShortcuts();
}

// The index is the splitter's divider, not the pane: 1 stores the sidebar's width, 2 the
// inspector's, and another index stores nothing.
void MainPanel::StorePaneWidths(int dividerIndex)
{
    // A width that cannot be kept applies until the end of the session.
    if (dividerIndex == 1) (void)ShellSettingsTable::kSidebarWidth.Set(float(sidebarWidth_));
    if (dividerIndex == 2) (void)ShellSettingsTable::kInspectorWidth.Set(float(inspectorWidth_));
}

void MainPanel::MakeCatalystPaneShortcuts()
{
    // The action belongs to the owner widget and is also added to it, because a widget-bound
    // shortcut context is judged by the widgets an action has been added to.
    const auto add = [this](const QString& text, const QKeySequence& keys, void (MainPanel::*slot)(),
                            Qt::ShortcutContext context, QWidget* owner) {
        auto* action = new QAction(text, owner);
        action->setShortcut(keys);
        action->setShortcutContext(context);
        connect(action, &QAction::triggered, this, slot);
        owner->addAction(action);
    };
    // Alt+1..3 focus the panes through the View menu (MainMenuBar). Escape closes the inspector while the
    // focus is in it.
    add(tr("Close"), QKeySequence(Qt::Key_Escape), &MainPanel::OnCatalystInspectorClose,
        Qt::WidgetWithChildrenShortcut, inspectorContainer_);
}

// ---- Sidebar

void MainPanel::InstallCatalystSidebar()
{
    // Safe to call repeatedly: once the host exists this returns at once, so the methods that need
    // the sidebar simply call it first.
    if (sidebarHost_ || !sidebarContainer_) return;
    // Without a stored value the member's initial value stands. A stored width is clamped as well,
    // since the settings may hold one outside the pane's present limits.
    sidebarVisible_ = ShellSettingsTable::kSidebarVisible.ReadStored().value_or(sidebarVisible_);
    if (const auto stored = ShellSettingsTable::kSidebarWidth.ReadStored())
        sidebarWidth_ = M::ClampSidebarWidth(*stored);

    CatalystWatermarksSidebarHost::Hooks hooks;
    // Tab 0 is Create, tab 1 is List. Choosing Create lets go of the edited watermark and raises
    // creatingNewWatermark, which keeps InspectorFollowsEditedWatermark from opening an editor;
    // choosing List lifts that hold.
    hooks.tabChosen = [this](int index) {
        if (index == 0) {
            ResetCatalystInspector();
            creatingNewWatermark = true;
        } else {
            creatingNewWatermark = false;
        }
    };
    sidebarHost_ = new CatalystWatermarksSidebarHost(std::move(hooks), sidebarContainer_);
    sidebarContainer_->layout()->addWidget(sidebarHost_);
    // The tabs host the list and new-watermark pages once they exist.
    KwPage* list = KwApp_LoadPage(QStringLiteral("WatermarksPage"));
    KwPage* create = KwApp_LoadPage(QStringLiteral("NewWatermarkPage"));
    sidebarHost_->SetListPage(list, create);
    sidebarHost_->SwitchToTab(1);
}

bool MainPanel::CatalystSidebarIsInstalled() const
{
    return sidebarHost_ != nullptr;
}

void MainPanel::SetCatalystSidebarVisible(bool visible)
{
    InstallCatalystSidebar();
    // Set before the layout below, which reads the member and not the argument.
    sidebarVisible_ = visible;
    // A choice that cannot be kept applies until the end of the session.
    (void)ShellSettingsTable::kSidebarVisible.Set(visible);
    LayoutCatalystPanes();
    UpdateCanvasToolbar();
}

void MainPanel::OnToggleWatermarksSidebar()
{
    InstallCatalystSidebar();
    ToggleCatalystSidebar();
}

void MainPanel::CatalystSidebarShowListTab()
{
    InstallCatalystSidebar();
    // Tested first, so that an already visible sidebar costs neither a settings write nor a new
    // layout.
    if (!sidebarVisible_) SetCatalystSidebarVisible(true);
    if (sidebarHost_) sidebarHost_->SwitchToTab(1);
}

void MainPanel::CatalystSidebarShowCreateTab()
{
    InstallCatalystSidebar();
    SetCatalystSidebarVisible(true);
    // The edited watermark is released and the creating state set here, before the tab is
    // switched, so the outcome does not rest on whether SwitchToTab reports the change through
    // tabChosen.
    ResetCatalystInspector();
    creatingNewWatermark = true;
    if (sidebarHost_) sidebarHost_->SwitchToTab(0);
}

// ---- Layout

void MainPanel::UpdateCatalystMinimumSizes()
{
    // The minimums depend on which panes are shown and on the icon size, so they are worked out
    // again on each layout. The window's part is skipped while there is no window to apply it to.
    if (!paneSplitter_ || !canvasColumn_) return;
    const double t = MainPanel_CatalystBottomBarHeight();
    const double symbol = MainPanel_CatalystBottomBarSymbolSize();
    // Rounded up, so the whole-pixel minimum cannot fall below the computed width: 412.3 would
    // give 413.
    const int column = int(std::ceil(M::CanvasColumnMinWidth(t, symbol, !inspectorVisible_)));
    // Compared first, because setting a minimum size makes Qt lay out again even where nothing
    // would change.
    if (canvasColumn_->minimumWidth() != column) canvasColumn_->setMinimumWidth(column);
    QWidget* window = windowWithDefaults_;
    if (!window) return;
    const int divider = paneSplitter_->handleWidth();
    // A hidden side pane adds nothing; a shown one adds its minimum and one divider. With both
    // shown the sum is the canvas column, both pane minimums and two dividers.
    const int panes = (sidebarVisible_ ? int(M::kSidebarMinWidth) + divider : 0) + column +
                      (inspectorVisible_ ? int(M::kInspectorMinWidth) + divider : 0);
    const QSize minimum(std::max(kMinimumWindowSize.width(), panes), kMinimumWindowSize.height());
    if (window->minimumSize() != minimum) window->setMinimumSize(minimum);
}

// Turns the remembered widths and visibility flags into actual pane sizes. Whatever changes one of
// those values has to call this for it to show on screen.
void MainPanel::LayoutCatalystPanes()
{
    if (!paneSplitter_) return;
    // Comes first because the splitter respects the panes' minimums when it is given sizes.
    UpdateCatalystMinimumSizes();
    const double pageWidth = width();
    const double side = sidebarVisible_ ? sidebarWidth_ : 0;
    // The result is for this layout only; inspectorWidth_ is left alone, so a narrow window does
    // not replace the width the user chose.
    const double inspector = M::InspectorLaidOutWidth(inspectorWidth_, pageWidth, side);
    // A drag may widen the inspector only as far as the room left beside the canvas and the sidebar.
    inspectorContainer_->setMaximumWidth(int(
        std::max(M::kInspectorMinWidth, std::min(M::kInspectorMaxWidth, pageWidth - M::kCanvasRoom - side))));
    sidebarContainer_->setVisible(sidebarVisible_);
    inspectorContainer_->setVisible(inspectorVisible_);
    const int handles = (sidebarVisible_ ? 1 : 0) + (inspectorVisible_ ? 1 : 0);
    const int left = sidebarVisible_ ? int(std::lround(side)) : 0;
    const int right = inspectorVisible_ ? int(std::lround(inspector)) : 0;
    // The canvas gets what is left, and at least 1. With a page 1200 wide, a sidebar of 260, an
    // inspector of 320 and dividers of 1, that is 1200 - 260 - 320 - 2 = 618.
    const int centre = std::max(int(pageWidth) - left - right - handles * paneSplitter_->handleWidth(), 1);
    applyingPaneSizes_ = true;
    paneSplitter_->setSizes({left, centre, right});
    applyingPaneSizes_ = false;
    if (sunMoonButton_) {
        // At the inspector's right edge, as wide as the inspector is laid out.
        const int shown =
            inspectorContainer_->width() > 1 ? std::min(right, inspectorContainer_->width()) : right;
        // For a width of 320 the button starts at 282 and, being 28 wide, ends at 310, ten short
        // of the edge. The floor of 40 keeps the position at 2 or more, even for a hidden
        // inspector of width 0.
        sunMoonButton_->move(std::max(shown, 40) - 38, 10);
        // The page stack is a sibling filling the same container, so the button has to stay above
        // it to be seen and clicked.
        sunMoonButton_->raise();
    }
    LayoutCatalystBottomChrome();
}

// ---- Inspector

void MainPanel::InstallCatalystInspector()
{
    // Runs once; CatalystInspectorNav relies on this to be callable at any time.
    if (inspectorNav_ || !inspectorContainer_) return;
    bool rewrite = false;
    const std::optional<float> stored = ShellSettingsTable::kInspectorWidth.ReadStored();
    // Also decides whether the stored value needs mending: rewrite comes back true for one that
    // should be replaced, and the default width is then written to the settings.
    inspectorWidth_ = M::InspectorWidthFromStored(stored.has_value(), stored.value_or(0), &rewrite);
    // A stored width that cannot be mended is read, and mended, again next time.
    if (rewrite) (void)ShellSettingsTable::kInspectorWidth.Set(float(M::kInspectorDefaultWidth));

    // The bottom page of the stack for as long as the panel uses it. Elsewhere "the placeholder is
    // on top" is the test for nothing being docked, and closing means popping back to it.
    inspectorPlaceholder_ = new KwPage;
    inspectorPlaceholder_->setObjectName(QStringLiteral("CatalystInspectorPlaceholder"));
    inspectorPlaceholder_->SetPageTitle(QString());
    auto* placeholderColumn = new QVBoxLayout(inspectorPlaceholder_);
    placeholderColumn->setContentsMargins(24, 0, 24, 0);
    auto* note = new QLabel(tr("Select a watermark's settings to edit it here."), inspectorPlaceholder_);
    note->setObjectName(QStringLiteral("inspectorPlaceholderNote"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    // QLabel draws its text in the WindowText colour, so the muted placeholder colour is copied
    // into that role.
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    note->setPalette(palette);
    placeholderColumn->addWidget(note);

    inspectorNav_ = new KwNavPage(inspectorContainer_);
    inspectorNav_->setObjectName(QStringLiteral("catalystInspectorNav"));
    // The cast is needed because insertWidget belongs to the box layout. Inserting at 0 moves the
    // stretch to index 1, where the next lines look for it.
    static_cast<QVBoxLayout*>(inspectorContainer_->layout())->insertWidget(0, inspectorNav_, 1);
    // The placeholder's stretch is replaced by the stack.
    if (QLayoutItem* stretch = inspectorContainer_->layout()->itemAt(1); stretch && stretch->spacerItem())
        delete inspectorContainer_->layout()->takeAt(1);
    inspectorNav_->PushPage(inspectorPlaceholder_, false);
    if (QWidget* bar = inspectorNav_->GetBar()) bar->hide();
    connect(inspectorNav_, &KwNavPage::topPageShown, this, [this] { OnCatalystInspectorStackChanged(); });

    sunMoonButton_ = new QToolButton(inspectorContainer_);
    sunMoonButton_->setObjectName(QStringLiteral("catalystSunMoonButton"));
    sunMoonButton_->setAutoRaise(true);
    sunMoonButton_->setFixedSize(28, 28);
    ApplySunMoon(sunMoonButton_, IsEffectivelyDark());
    connect(sunMoonButton_, &QToolButton::clicked, this, &MainPanel::OnCatalystInspectorSunMoonToggle);
    // The inspector starts hidden; its width is read back from the settings here, but not whether
    // it was open.
    inspectorVisible_ = false;
    LayoutCatalystPanes();
}

// Builds the inspector on first need. The result is null only if the inspector's container has not
// been made.
KwNavPage* MainPanel::CatalystInspectorNav()
{
    InstallCatalystInspector();
    return inspectorNav_;
}

void MainPanel::SetCatalystInspectorVisible(bool visible)
{
    // A real change also refreshes the toolbar and the photo label, which depend on the pane.
    // Without a change the panes are still laid out again, so a caller can use this to apply new
    // widths.
    if (visible != inspectorVisible_) {
        inspectorVisible_ = visible;
        LayoutCatalystPanes();
        UpdateCanvasToolbar();
        UpdateCurrPhotoInfoLabel(false);
        return;
    }
    LayoutCatalystPanes();
}

bool MainPanel::CatalystShouldRouteToInspector(const QString& name) const
{
    // The order matters. "WatermarksPage" stays left even with an editor docked, "ImageInfoPanel"
    // goes right even over the placeholder, and a page with no rule of its own goes right while
    // something is docked.
    if (LeftOnlyPageNames().contains(name)) return false;
    if (InspectorPageNames().contains(name) || IsKindEditorPageName(name)) return true;
    return inspectorNav_ && inspectorNav_->GetTopPage() != inspectorPlaceholder_;
}

// Gives the page its bar buttons, places it on the stack and makes sure it is shown and filled.
// False means it could not be docked, or was destroyed on the way.
bool MainPanel::DockCatalystDetailPageOntoInspector(KwPage* page)
{
    KwNavPage* nav = CatalystInspectorNav();
    if (!nav || !page || (!nav->GetTopPage() && !inspectorPlaceholder_)) return false;
    const bool editor = IsEditorPage(page);
    const bool topLevel = !IsEditorSubPage(page);
    KwPage* top = nav->GetTopPage();
    KwPrint("[Ts+ FLOW] DOCK %@ (editor=%d isTopLevel=%d) onto inspector: curTop=%@ depthBefore=%lu",
            CatalystPageName(page), int(editor), int(topLevel), CatalystPageName(top),
            (unsigned long)nav->GetDepth());

    // Loaded before the bar items are read, so that items a page makes while loading are counted
    // when choosing its buttons.
    page->LoadViewIfNeeded();
    // The docked page's bar: an editor closes on the left and saves on the right, an information
    // page closes, any other page has Done.
    QList<QAction*> left = page->GetLeftBarItems(), right = page->GetRightBarItems();
    // Both helpers parent their action to the page, so the buttons go when the page goes.
    const auto makeClose = [this, page] {
        auto* close = new QAction(tr("Close"), page);
        close->setObjectName(QStringLiteral("inspectorClose"));
        close->setToolTip(tr("Close"));
        connect(close, &QAction::triggered, this, &MainPanel::OnCatalystInspectorClose);
        return close;
    };
    const auto makeDone = [this, page](const QString& title) {
        auto* done = new QAction(title, page);
        done->setObjectName(QStringLiteral("inspectorDone"));
        done->setToolTip(title);
        connect(done, &QAction::triggered, this, &MainPanel::OnCatalystInspectorDone);
        return done;
    };
    // An editor's own bar items are replaced outright. An information page keeps its left items if
    // it has some, and another page keeps its right items; they get Close or Done only where that
    // side is empty.
    if (editor) {
        page->SetHidesBackButton(true);
        left = {makeClose()};
        right = {makeDone(tr("Save"))};
    } else if (IsInfoPage(page)) {
        page->SetHidesBackButton(true);
        if (left.isEmpty()) left = {makeClose()};
    } else if (right.isEmpty()) {
        right = {makeDone(tr("Done"))};
    }
    page->SetBarItems(left, right);

    if (QWidget* bar = nav->GetBar()) bar->show();
    // Changing the stack can run code of the pages being removed. The guard shows whether the
    // docked page survived before it is used again.
    const QPointer<KwPage> guard(page);
    if (topLevel) {
        // The photo page that is about to be replaced gives up its metadata controls while it is
        // still on the stack; docking the same page again leaves them in place.
        if (auto* photoInfo = qobject_cast<ImageInfoPanel*>(top); photoInfo && top != page)
            photoInfo->CatalystDetachMetadataChrome();
        SetCatalystInspectorVisible(true);
        // A top-level page replaces all that is docked, a sub-page goes on top. From placeholder
        // and editor, PickColorPanel makes placeholder, editor, PickColorPanel; ImageInfoPanel
        // after that makes placeholder, ImageInfoPanel.
        nav->SetPages({inspectorPlaceholder_, page}, false);
    } else {
        SetCatalystInspectorVisible(true);
        nav->PushPage(page, false);
    }
    if (!guard) return false;
    // A stack that is not on screen sends no appearance steps: the docked page still gets its hooks.
    if (!page->isVisible()) {
        KwPrint("[Ts+ FLOW]   -> forcing docked page lifecycle for %@", CatalystPageName(page));
        page->OnPresentPage();
        page->OnShowPage();
    }
    page->ReloadPageTable();
    // Called directly as well as through topPageShown. A second run does no harm, because the tag
    // check finds the sun and moon button already there.
    OnCatalystInspectorStackChanged();
    return true;
}

void MainPanel::OnCatalystInspectorStackChanged()
{
    if (!inspectorNav_) return;
    KwPage* top = inspectorNav_->GetTopPage();
    const bool placeholder = !top || top == inspectorPlaceholder_;
    // The floating button serves the placeholder, whose bar is hidden. A docked page carries the
    // same button in its bar, so the two are not shown together.
    if (sunMoonButton_) sunMoonButton_->setVisible(placeholder);
    if (placeholder) {
        if (QWidget* bar = inspectorNav_->GetBar()) bar->hide();
        return;
    }
    QList<QAction*> right = top->GetRightBarItems();
    bool hasSunMoon = false;
    for (QAction* action : right)
        if (action->property("kwTag").toInt() == kSunMoonTag) hasSunMoon = true;
    // The button is added to the page's own items and stays with the page, so coming back to it
    // after a sub-page closes does not add another.
    if (!hasSunMoon) {
        auto* sunMoon = new QAction(top);
        sunMoon->setObjectName(QStringLiteral("inspectorSunMoon"));
        sunMoon->setProperty("kwTag", kSunMoonTag);
        ApplySunMoon(sunMoon, IsEffectivelyDark());
        connect(sunMoon, &QAction::triggered, this, &MainPanel::OnCatalystInspectorSunMoonToggle);
        right.append(sunMoon);
        top->SetBarItems(top->GetLeftBarItems(), right);
        inspectorNav_->RefreshBar();
    }
    if (QWidget* bar = inspectorNav_->GetBar()) bar->show();
    if (!inspectorVisible_) SetCatalystInspectorVisible(true);
}

void MainPanel::OnCatalystInspectorDone()
{
    if (!inspectorNav_) return;
    KwPage* top = inspectorNav_->GetTopPage();
    KwPrint("[Ts+ FLOW] OnCatalystInspectorDone (the SYSTEM Done) pressed: top=%@ depth=%lu",
            CatalystPageName(top), (unsigned long)inspectorNav_->GetDepth());
    // Text input ends before a page is told to commit, so that a field still being typed in is
    // finished first.
    KwApp_EndTextInput(nullptr);
    // For an editor, Save commits and leaves it docked; leaving is the work of
    // OnCatalystInspectorClose.
    if (IsEditorPage(top)) {
        KwPrint("[Ts+ FLOW]   -> editor on top: commit-and-STAY (no pop), routing to OnDoneButton");
        if (auto* done = dynamic_cast<KwDoneButtonPage*>(top)) done->OnDoneButton();
        OnCatalystInspectorStackChanged();
        return;
    }
    if (top && top != inspectorPlaceholder_) {
        KwPrint("[Ts+ FLOW]   -> sub-page on top: popping ONE level back to the editor");
        // A page with its own done handling gets that call instead of the pop, so leaving the
        // stack is up to the page. Others are popped one level.
        if (auto* done = dynamic_cast<KwDoneButtonPage*>(top))
            done->OnDoneButton();
        else
            inspectorNav_->PopPage(true);
        OnCatalystInspectorStackChanged();
        if (sidebarHost_) sidebarHost_->RefreshListPage();
    }
}

void MainPanel::OnCatalystInspectorClose()
{
    KwPrint("[Ts+ FLOW] OnCatalystInspectorClose pressed: closing right inspector");
    KwApp_EndTextInput(nullptr);
    // Close is not a cancel: an editor on top commits through the same OnDoneButton as with Save,
    // and this has to happen before the stack is emptied. Escape in the inspector takes this path
    // too.
    if (inspectorNav_)
        if (KwPage* top = inspectorNav_->GetTopPage(); IsEditorPage(top))
            if (auto* done = dynamic_cast<KwDoneButtonPage*>(top)) done->OnDoneButton();
    CloseCatalystInspector();
    if (sidebarHost_) sidebarHost_->RefreshListPage();
}

void MainPanel::ResetCatalystInspector()
{
    // Cleared ahead of the early return, so the edited watermark is forgotten even when nothing is
    // docked. Unlike CloseCatalystInspector, this leaves the pane open on its placeholder.
    editedWatermarkId = 0;
    if (!inspectorNav_ || inspectorNav_->GetTopPage() == inspectorPlaceholder_) return;
    inspectorNav_->PopToPage(inspectorPlaceholder_, false);
    if (QWidget* bar = inspectorNav_->GetBar()) bar->hide();
}

void MainPanel::CloseCatalystInspector()
{
    editedWatermarkId = 0;
    if (inspectorNav_) inspectorNav_->PopToPage(inspectorPlaceholder_, false);
    SetCatalystInspectorVisible(false);
}

void MainPanel::ToggleCatalystInspector()
{
    if (inspectorVisible_) {
        CloseCatalystInspector();
        return;
    }
    // The watermark selected on the canvas comes first, then the one last edited. Closing sets
    // editedWatermarkId to 0, so the second choice works only if the id was set again since. With
    // neither, the inspector stays closed.
    Watermark* record = canvasView->GetSelectedWatermark();
    if (!record && editedWatermarkId != 0 && gWatermarkStore)
        record = gWatermarkStore->FindWatermark(editedWatermarkId);
    if (record) OpenEditWatermarkPanel(record);
}

Watermark* MainPanel::CatalystInspectorLiveWatermark()
{
    if (!inspectorNav_ || inspectorNav_->GetTopPage() == inspectorPlaceholder_) return nullptr;
    // The whole stack is searched, not just its top, so that with a picker open the record still
    // comes from the editor beneath. The edited id is the fallback when no editor has a live
    // record.
    for (KwPage* page : inspectorNav_->GetPages())
        if (WatermarkEditorPage* editor = AsWatermarkEditor(page))
            if (Watermark* live = editor->LiveWatermark()) return live;
    if (editedWatermarkId != 0 && gWatermarkStore) return gWatermarkStore->FindWatermark(editedWatermarkId);
    return nullptr;
}

double MainPanel::DockedEditorWatermarkId()
{
    if (!inspectorNav_) return 0;
    // Narrower than CatalystInspectorLiveWatermark: it considers WatermarkPropsPanel pages alone
    // and has no fallback. 0 stands for no watermark, as it does in editedWatermarkId.
    for (KwPage* page : inspectorNav_->GetPages())
        if (WatermarkEditorPage* editor =
                page && page->inherits("WatermarkPropsPanel") ? AsWatermarkEditor(page) : nullptr)
            if (const Watermark* live = editor->LiveWatermark()) return live->id;
    return 0;
}

void MainPanel::ScheduleInspectorFollow()
{
    // Several requests made before the event loop runs again are folded into one follow.
    if (inspectorFollowPending_) return;
    inspectorFollowPending_ = true;
    // Once the change that moved the edited watermark has run to its end.
    QTimer::singleShot(0, this, [self = QPointer<MainPanel>(this)] {
        if (!self) return;
        // Lowered before the follow runs, so that a change the follow itself causes can schedule
        // another one.
        self->inspectorFollowPending_ = false;
        self->InspectorFollowsEditedWatermark();
    });
}

// Brings the docked editor and editedWatermarkId back in step. With 7 docked: if 9 is edited and
// selected, the editor of 9 opens; if the id is 0 and 7 is still selected, the id becomes 7 again;
// if 7 is no longer selected, the inspector returns to its placeholder.
void MainPanel::InspectorFollowsEditedWatermark()
{
    if (creatingNewWatermark || !gWatermarkStore || !inspectorNav_) return;
    // A picker or the position editor open over the editor is left to its work (it writes the editor's
    // record).
    if (KwPage* top = inspectorNav_->GetTopPage(); !top || !top->inherits("WatermarkPropsPanel")) return;
    const double docked = DockedEditorWatermarkId();
    // Nothing to follow, or already in step. This also ends the matter once the right editor has
    // been opened.
    if (docked == 0 || docked == editedWatermarkId) return;
    // Another watermark became the edited one: its own editor opens (the docked one commits into its own
    // record as it goes).
    if (Watermark* edited =
            editedWatermarkId != 0 ? gWatermarkStore->FindWatermark(editedWatermarkId) : nullptr;
        edited && edited->selected) {
        KwPrint("[Ts+ FLOW] inspector follows the edited watermark %g (docked %g)", editedWatermarkId,
                docked);
        OpenEditWatermarkPanel(edited);
        return;
    }
    // Nothing else is edited: the docked editor's watermark stays the edited one while it is on the photo;
    // one taken off the photo closes its editor.
    const Watermark* own = gWatermarkStore->FindWatermark(docked);
    if (own && own->selected)
        editedWatermarkId = docked;
    else
        ResetCatalystInspector();
}

// Only 1 counts as dark. The follow-the-desktop mode, -1, has to be resolved by the caller, since
// it would be shown as light.
void MainPanel::UpdateCatalystSunMoonIndex(int dark)
{
    if (sunMoonButton_) ApplySunMoon(sunMoonButton_, dark == 1);
    if (!inspectorNav_) return;
    // Pages lower in the stack are relabelled too, as their buttons reappear when the page above
    // them is popped.
    for (KwPage* page : inspectorNav_->GetPages())
        for (QAction* action : page->GetRightBarItems())
            if (action->property("kwTag").toInt() == kSunMoonTag) ApplySunMoon(action, dark == 1);
    inspectorNav_->RefreshBar();
}

void MainPanel::OnCatalystInspectorSunMoonToggle()
{
    // Starts from what is seen and stores an explicit mode, so a click ends following the desktop.
    // With mode -1 on a dark desktop, 0 is stored and the button then shows the moon.
    const bool dark = IsEffectivelyDark();
    AppSettingsPanel::SetDarkSkinMode(dark ? 0 : 1);
    UpdateCatalystSunMoonIndex(dark ? 0 : 1);
}

void MainPanel::CatalystRefreshInspectorForCurrentPhoto()
{
    if (!inspectorVisible_ || !inspectorNav_) return;
    // The docked information page, with what was pushed onto it (the metadata list of its item).
    KwPage* top = nullptr;
    // The search does not stop at the top, because a metadata list may lie over the information
    // page. With an editor docked and no information page, the inspector is left untouched.
    for (KwPage* docked : inspectorNav_->GetPages())
        if (IsInfoPage(docked)) top = docked;
    if (!top) return;
    // Without an item there is nothing to tell: the inspector goes back to its placeholder.
    if (!pickedMediaAssets || currPhotoIndex < 0 ||
        currPhotoIndex >= pickedMediaAssets->GetNumberOfAssets()) {
        inspectorNav_->PopToPage(inspectorPlaceholder_, false);
        if (QWidget* bar = inspectorNav_->GetBar()) bar->hide();
        return;
    }
    // The pages pushed onto it belong to the item they were opened for.
    if (inspectorNav_->GetTopPage() != top) inspectorNav_->PopToPage(top, false);
    const bool videoPage = qobject_cast<VideoInfoPanel*>(top) != nullptr;
    // Photos and videos have separate pages, so moving from one kind to the other opens the
    // matching page; within a kind, the docked page is reloaded in place.
    if (DidPickVideo() != videoPage) {
        OpenNamedPage(DidPickVideo() ? QStringLiteral("VideoInfoPanel") : QStringLiteral("ImageInfoPanel"));
        return;
    }
    if (auto* info = qobject_cast<MediaInfoPanel*>(top)) info->CatalystReloadForCurrentPhoto();
}

// ---- Focus

void MainPanel::OnCatalystFocusSidebar()
{
    OpenWatermarkListPage();
    if (QWidget* window = this->window()) window->activateWindow();
    if (sidebarHost_) {
        if (KwPage* list = sidebarHost_->GetListPage()) list->setFocus(Qt::ShortcutFocusReason);
    }
}

void MainPanel::OnCatalystFocusCanvas()
{
    // Keyboard focus is given to a widget in the active window, so the window is activated before
    // the canvas asks for it.
    if (QWidget* window = this->window()) window->activateWindow();
    canvasView->setFocus(Qt::ShortcutFocusReason);
    canvasView->update();
}

void MainPanel::OnCatalystFocusInspector()
{
    if (QWidget* window = this->window()) window->activateWindow();
    KwNavPage* nav = CatalystInspectorNav();
    if (!nav) return;
    KwPage* top = nav->GetTopPage();
    // An editor puts the focus straight into its name field. For another page, the placeholder
    // included, the page itself takes it.
    if (WatermarkEditorPage* editor = AsWatermarkEditor(top)) {
        editor->CatalystFocusNameField();
        return;
    }
    if (top) {
        top->setFocusPolicy(Qt::StrongFocus);
        top->setFocus(Qt::ShortcutFocusReason);
    }
}
