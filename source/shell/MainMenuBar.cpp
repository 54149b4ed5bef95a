/*
 * Builds the window's menus and routes each item to a method of the main page or of the bar
 * itself. Build makes the items once and keeps pointers to those whose state changes. Validate
 * then sets their enabled state, check mark and title from the page and the watermark store. It
 * runs when a menu is about to open and just before a key is matched, so no other code has to
 * announce a change. The page is held by a guarded pointer, and the commands that need it do
 * nothing once it is gone.
 */
#include "MainMenuBar.h"

#include "AboutDialog.h"
#include "HelpPanel.h"
#include "MacDesktopSettings.h"
#include "MainPanel.h"
#include "VantorNewsletterManager.h"

#include "appkit/KwApp.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwNavPage.h"
#include "canvas/CanvasView.h"
#include "core/KwMainThread.h"
#include "model/Watermark.h"
#include "model/WatermarkStore.h"

#include <QtCore/QEvent>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>

namespace {

// Spells out the conversion, so that combinations can be listed beside Qt's standard keys.
QKeySequence Keys(QKeyCombination combination)
{
    return QKeySequence(combination);
}

} // namespace

MainMenuBar::MainMenuBar(MainPanel* page, QWidget* parent) : QMenuBar(parent), page_(page)
{
    setObjectName(QStringLiteral("mainMenuBar"));
    // A desktop with a global menu would take the bar out of the window; the window keeps it.
    setNativeMenuBar(false);
    // The items must exist before the event filter is installed, because Validate uses the kept
    // actions without testing them for null.
    Build();
    // Keys are matched after the focus widget's ShortcutOverride: the items are validated just before.
    qApp->installEventFilter(this);
}

MainMenuBar::~MainMenuBar()
{
    // Ends the application-wide filter while the bar is still whole, before the base classes are
    // taken apart.
    qApp->removeEventFilter(this);
}

QAction* MainMenuBar::Add(QMenu* menu, const QString& title, const QList<QKeySequence>& keys,
                          void (MainPanel::*command)())
{
    QAction* action = menu->addAction(title);
    action->setShortcuts(keys);
    // The handler keeps its own guarded copy: an item triggered after the page was destroyed finds
    // null and does nothing.
    QPointer<MainPanel> page = page_;
    connect(action, &QAction::triggered, this, [page, command] {
        if (page) (page->*command)();
    });
    return action;
}

QAction* MainMenuBar::Add(QMenu* menu, const QString& title, const QList<QKeySequence>& keys,
                          void (MainMenuBar::*command)())
{
    QAction* action = menu->addAction(title);
    action->setShortcuts(keys);
    // The bar is the connection's receiver, so the connection ends with it and the captured
    // pointer cannot outlive the object.
    connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
    return action;
}

void MainMenuBar::Build()
{
    // The application's keys: Ctrl stands for the Mac's Command, Alt+1..3 for its Control+1..3 (Ctrl is
    // taken); the desktop's standard keys where Qt has them.
    fileMenu_ = addMenu(tr("&File"));
    fileMenu_->setObjectName(QStringLiteral("menu.file.extras"));
    Add(fileMenu_, tr("New Watermark…"), {QKeySequence::New}, &MainMenuBar::OnCatalystNewWatermark);
    Add(fileMenu_, tr("Open Image…"), {QKeySequence::Open}, &MainMenuBar::OnCatalystToggleImport);
    Add(fileMenu_, tr("Import from Photos…"), {Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
        &MainPanel::OnPickOnePhoto);
    Add(fileMenu_, tr("Paste Image"), {}, &MainPanel::OnPastePhoto);
    Add(fileMenu_, tr("Import Watermark Package…"), {Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
        &MainMenuBar::OnCatalystImportWatermarks);
    Add(fileMenu_, tr("Export Watermark Package…"), {Keys(Qt::CTRL | Qt::ALT | Qt::Key_I)},
        &MainMenuBar::OnCatalystExportWatermarks);
    // Save and Export run the same command; they differ in title, key and the property set below.
    // Both are kept because Validate enables them together.
    saveAction_ =
        Add(fileMenu_, tr("Save Watermarked Image…"), {QKeySequence::Save}, &MainPanel::OnExportPhoto);
    saveAction_->setProperty("plist", QStringLiteral("save-watermarked"));
    exportAction_ = Add(fileMenu_, tr("Export Watermarked Image…"), {Keys(Qt::CTRL | Qt::Key_E)},
                        &MainPanel::OnExportPhoto);
    Add(fileMenu_, tr("Save to Photos…"), {Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
        &MainPanel::OnCatalystSaveToPhotos);
    Add(fileMenu_, tr("Share…"), {Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}, &MainPanel::OnCatalystShare);
    revealAction_ = Add(fileMenu_, tr("Show Export Folder in File Manager"),
                        {Keys(Qt::CTRL | Qt::ALT | Qt::Key_R)}, &MainPanel::OnCatalystRevealOutputFolder);
    // The brand line between the application's commands and the desktop's own File items.
    fileMenu_->addSeparator();
    QAction* brand = fileMenu_->addAction(tr("Tessaro+"));
    // A disabled label, yet not a separator, so AllActions and FindAction include it.
    brand->setObjectName(QStringLiteral("brand"));
    brand->setEnabled(false);
    fileMenu_->addSeparator();
    QAction* quit = fileMenu_->addAction(tr("Quit"));
    quit->setShortcut(Keys(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, [this] {
        // Quitting goes through the window's close, so a close handler can still refuse it. The
        // application is not ended directly.
        if (QWidget* window = this->window()) window->close();
    });

    editMenu_ = addMenu(tr("&Edit"));
    editMenu_->setObjectName(QStringLiteral("menu.edit.extras"));
    copyAction_ = Add(editMenu_, tr("Copy Watermarked Image"), {Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
                      &MainPanel::OnCatalystCopyToClipboard);
    duplicateAction_ = Add(editMenu_, tr("Duplicate Watermark"), {Keys(Qt::CTRL | Qt::Key_D)},
                           &MainMenuBar::OnCatalystDuplicateSelectedWatermark);
    // The application menu's Settings group: on a Linux desktop the preferences end the Edit menu.
    editMenu_->addSeparator();
    Add(editMenu_, tr("Settings…"), {Keys(Qt::CTRL | Qt::Key_Comma)}, &MainPanel::OnCatalystOpenSettings);
    Add(editMenu_, tr("Check for Updates…"), {}, &MainMenuBar::OnCatalystCheckForUpdates);

    viewMenu_ = addMenu(tr("&View"));
    viewMenu_->setObjectName(QStringLiteral("menu.view.extras"));
    // The title given here is only the starting one. Validate swaps it between "Show" and "Hide",
    // and the check mark follows the page.
    sidebarAction_ = Add(viewMenu_, tr("Show Watermarks Sidebar"), {Keys(Qt::CTRL | Qt::Key_L)},
                         &MainPanel::OnToggleWatermarksSidebar);
    sidebarAction_->setCheckable(true);
    Add(viewMenu_, tr("Edit Active Watermark…"), {Keys(Qt::CTRL | Qt::Key_K)},
        &MainPanel::OnEditWatermarkButton);
    Add(viewMenu_, tr("Photo Info"), {Keys(Qt::CTRL | Qt::Key_I)}, &MainPanel::OnImageInfoButton);
    viewMenu_->addSeparator();
    Add(viewMenu_, tr("Focus Watermarks Sidebar"), {Keys(Qt::ALT | Qt::Key_1)},
        &MainPanel::OnCatalystFocusSidebar);
    Add(viewMenu_, tr("Focus Canvas"), {Keys(Qt::ALT | Qt::Key_2)}, &MainPanel::OnCatalystFocusCanvas);
    Add(viewMenu_, tr("Focus Inspector"), {Keys(Qt::ALT | Qt::Key_3)}, &MainPanel::OnCatalystFocusInspector);

    windowMenu_ = addMenu(tr("&Window"));
    windowMenu_->setObjectName(QStringLiteral("menu.window.extras"));
    Add(windowMenu_, tr("Close"), {Keys(Qt::CTRL | Qt::Key_W)}, &MainMenuBar::OnCatalystCloseWindow);

    helpMenu_ = addMenu(tr("&Help"));
    helpMenu_->setObjectName(QStringLiteral("help"));
    QAction* about = Add(helpMenu_, tr("About Tessaro+"), {}, &MainMenuBar::OnCatalystShowAbout);
    about->setIcon(QIcon::fromTheme(QStringLiteral("help-about")));
    QAction* newsletter = Add(helpMenu_, tr("Join Newsletter…"), {}, &MainMenuBar::OnCatalystJoinNewsletter);
    newsletter->setIcon(QIcon::fromTheme(QStringLiteral("mail-message-new")));
    // The manual: the desktop's help key and the Mac's Command-? (Ctrl+Shift+/ on most layouts).
    QList<QKeySequence> manualKeys = QKeySequence::keyBindings(QKeySequence::HelpContents);
    manualKeys << Keys(Qt::CTRL | Qt::Key_Question);
    Add(helpMenu_, tr("Tessaro+ Manual"), manualKeys, &MainMenuBar::OnCatalystOpenManual);

    // Opening a menu with the mouse sends no key event, so the event filter alone would leave its
    // items out of date.
    for (QMenu* menu : {fileMenu_, editMenu_, viewMenu_, windowMenu_, helpMenu_})
        connect(menu, &QMenu::aboutToShow, this, &MainMenuBar::Validate);
    // Gives the items a correct state before the first menu opens or the first key arrives.
    Validate();
}

// Compares the whole translated title, ellipsis included, and returns the first match in menu
// order. The sidebar item is found only under the title it has at that moment.
QAction* MainMenuBar::FindAction(const QString& title) const
{
    for (QAction* action : AllActions())
        if (action->text() == title) return action;
    return nullptr;
}

// Goes one level deep: the entries of the five menus, without separators. An entry that opened a
// submenu would be listed itself, but not its contents.
QList<QAction*> MainMenuBar::AllActions() const
{
    QList<QAction*> all;
    for (QMenu* menu : {fileMenu_, editMenu_, viewMenu_, windowMenu_, helpMenu_})
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) all << action;
    return all;
}

// Reads everything afresh and keeps nothing, so it may run at any time after Build. Without a
// page, the items that depend on it are disabled and the sidebar counts as hidden; duplicating
// depends on the store alone here, and its command checks the page itself.
void MainMenuBar::Validate()
{
    KW_ASSERT_MAIN_THREAD();
    MainPanel* page = page_;
    const bool photo = page && page->HasPhotoToWatermark();
    // A video is saved and exported as a photo is; only the clipboard takes pictures alone.
    const bool media = page && page->HasMediaToWatermark();
    saveAction_->setEnabled(media);
    exportAction_->setEnabled(media);
    copyAction_->setEnabled(photo);
    // Stays disabled until the page has an output folder to show.
    revealAction_->setEnabled(page && !page->catalystLastOutputFolderUrl.isEmpty());
    duplicateAction_->setEnabled(gWatermarkStore && gWatermarkStore->watermarks.numberOfItems > 0);
    const bool sidebar = page && page->IsCatalystSidebarVisible();
    // Setting the check mark from code does not emit triggered, the signal Add connects to, so the
    // sidebar is not toggled by this. It also corrects the mark that Qt flips by itself on a
    // click.
    sidebarAction_->setChecked(sidebar);
    sidebarAction_->setText(sidebar ? tr("Hide Watermarks Sidebar") : tr("Show Watermarks Sidebar"));
}

// Installed on the application, so it sees the events of every object in the main thread; the
// cheap test of the type comes first. The widget test must precede the cast. The event is passed
// on in every case, since the aim is to refresh the items and not to take the key. Without the
// refresh, a shortcut whose item was still disabled would not fire although the page had become
// ready.
bool MainMenuBar::eventFilter(QObject* watched, QEvent* event)
{
    // A key about to be matched against the shortcuts of this window: the items follow the page first.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window())
        Validate();
    return QMenuBar::eventFilter(watched, event);
}

// ---- Commands

void MainMenuBar::OnCatalystToggleImport()
{
    MainPanel* page = page_;
    if (!page) return;
    // A second Open while the Files picker is up closes it instead of opening another one.
    for (QFileDialog* dialog : window()->findChildren<QFileDialog*>()) {
        // The search also finds dialogs that were closed but not yet deleted, so only a visible
        // one counts as open.
        if (dialog->isVisible()) {
            dialog->reject();
            return;
        }
    }
    page->OnPickImportFile();
}

void MainMenuBar::OnCatalystCheckForUpdates()
{
    MacDesktopSettings::checkForUpdates();
}

void MainMenuBar::OnCatalystOpenManual()
{
    MainPanel* page = page_;
    if (!page) return;
    // Uses the bar's own page, so the manual opens over the page this menu belongs to.
    HelpPanel::OpenManual(page);
}

void MainMenuBar::OnCatalystImportWatermarks()
{
    MainPanel* page = page_;
    if (!page) return;
    page->OpenWatermarkListPage();
    page->OnImportWatermarksButton();
}

void MainMenuBar::OnCatalystExportWatermarks()
{
    MainPanel* page = page_;
    if (!page) return;
    page->OpenWatermarkListPage();
    page->OnExportWatermarksButton();
}

void MainMenuBar::OnCatalystDuplicateSelectedWatermark()
{
    MainPanel* page = page_;
    WatermarkStore* store = gWatermarkStore;
    // At least one watermark is certain from here on, which is what lets the last fallback take
    // the first record unchecked.
    if (!page || !store || store->watermarks.numberOfItems == 0) return;
    // The watermark being edited, else the one activated last, else the first active, else the first.
    const Watermark* source = nullptr;
    // The id 0 means that nothing is being edited. An id without a record gives null, and the
    // search goes on to the next choice. With no edited watermark and the active ids 3 and 7, the
    // source is 7; with 3 being edited, it is 3.
    if (page->editedWatermarkId != 0) source = store->FindWatermark(page->editedWatermarkId);
    const KwArray<double>& active = store->activeWatermarkIds;
    if (!source && active.numberOfItems > 0)
        source = store->FindWatermark(active.items[active.numberOfItems - 1]);
    // The loop's condition includes the missing source, so it is skipped when one was found above
    // and stops at the first selected record.
    for (int i = 0; !source && i < store->watermarks.numberOfItems; ++i)
        if (store->watermarks.items[i].selected) source = &store->watermarks.items[i];
    if (!source) source = &store->watermarks.items[0];
    // The id is copied while the pointer is still good; from here on the store is changed, and the
    // record is reached by id.
    const double sourceId = source->id;
    // The source is switched off and the clone switched on below, so the copy takes its place on
    // the picture instead of lying over it.
    store->SetWatermarkActive(sourceId, false);
    // The clone may move the records: the source is looked up again.
    Watermark* clone = store->CloneWatermark(store->FindWatermark(sourceId));
    if (!clone) return;
    clone->isSelectionLocked = false;
    // Kept for the same reason as the source's id: the clone is looked up again after the store's
    // next change.
    const double cloneId = clone->id;
    store->SetWatermarkActive(cloneId, true);
    page->OnWatermarkActivated(store->FindWatermark(cloneId));
    // The clone becomes the edited watermark, so a second Duplicate copies the clone and not the
    // first source.
    page->editedWatermarkId = cloneId;
    page->GetCanvasView()->SyncWatermarks(true);
}

void MainMenuBar::OnCatalystNewWatermark()
{
    MainPanel* page = page_;
    if (!page) return;
    page->OpenWatermarkListPage();
    page->ResetCatalystInspector();
    // Raised after the inspector's reset and before the create tab, so it is already set when the
    // tab shows.
    page->creatingNewWatermark = true;
    page->CatalystSidebarShowCreateTab();
}

void MainMenuBar::OnCatalystCloseWindow()
{
    // Closes every page over the main page; the window stays.
    if (MainPanel* page = page_) page->CloseAll();
}

void MainMenuBar::OnCatalystShowAbout()
{
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    // Needs no main page: the dialog belongs to the bar's window, so About works even after the
    // page is gone.
    AboutDialog::Show(window());
}

void MainMenuBar::OnCatalystJoinNewsletter()
{
    // Asked for: declining is not counted.
    VantorNewsletterManager::ShowNewsletterDialogFrom(
        gMainPanel ? static_cast<QWidget*>(gMainPanel) : window(), true);
}
