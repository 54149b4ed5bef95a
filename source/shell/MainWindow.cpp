/*
 * Holds the navigation stack and the main page, and decides whether the window may close. The main
 * page comes later through LoadMainPage, so the close and menu code must cope with main_ being
 * null until then. Closing saves the watermarks first and keeps the window's geometry only once
 * the close is certain.
 */
#include "MainWindow.h"

#include "MainMenuBar.h"
#include "MainNavPage.h"
#include "MainPanel.h"

#include "ShellSettingsTable.h"

#include "core/KwAppServices.h"
#include "core/KwLocalize.h"
#include "core/KwStatus.h"
#include "model/WatermarkStore.h"
#include "platform/PlatformBundle.h"

#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QScreen>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(PlatformBundle::DisplayName());
    nav_ = new MainNavPage(this);
    setCentralWidget(nav_);
}

MainPanel* MainWindow::LoadMainPage()
{
    // Later calls get the same page and neither push it again nor replace the menu bar.
    if (main_) return main_;
    main_ = new MainPanel;
    nav_->PushPage(main_, false);
    setMenuBar(new MainMenuBar(main_, this));
    return main_;
}

bool MainWindow::RestoreKeptGeometry()
{
    // Stored as base64 text; a value that decodes to nothing counts as none kept.
    const QByteArray kept = QByteArray::fromBase64(ShellSettingsTable::kWindowGeometry.Get().toLatin1());
    if (kept.isEmpty() || !restoreGeometry(kept)) return false;
    // A window kept smaller than the rules allow now still meets them.
    resize(size().expandedTo(minimumSize()));
    return true;
}

void MainWindow::KeepGeometry()
{
    // A size that cannot be kept applies until the end of the session.
    (void)ShellSettingsTable::kWindowGeometry.Set(QString::fromLatin1(saveGeometry().toBase64()));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (main_) (void)main_->FlushDeferredStoreSave(); // the store's save below writes what it deferred
    KwStatus failure;
    // Tested from left to right: SaveNow runs only when there is a store with unsaved changes and
    // the user has not already chosen to quit without them.
    if (quitWithoutSaving_ || !gWatermarkStore || !WatermarkStore::HasUnsavedChanges() ||
        gWatermarkStore->SaveNow(&failure, false)) {
        if (isVisible()) KeepGeometry();
        QMainWindow::closeEvent(event);
        return;
    }
    // The alert is answered later, so this close is refused now and the window stays open
    // meanwhile.
    event->ignore();
    QPointer<MainWindow> self(this);
    KwApp_PresentAlert(KwLocalize(QStringLiteral("WATERMARK-STORE > SAVE-FAILED-TITLE")),
                       WatermarkStore::SaveFailureText(failure) + QStringLiteral("\n\n") +
                           KwLocalize(QStringLiteral("WATERMARK-STORE > QUIT-UNSAVED-MSG")),
                       {KwLocalize(QStringLiteral("COMMON_STR_CANCEL")),
                        KwLocalize(QStringLiteral("WATERMARK-STORE > QUIT-UNSAVED-QUIT"))},
                       [self](int button) {
                           if (!self || button != 1) return;
                           // Set before close(), which comes back into closeEvent and would
                           // otherwise try the save and show the alert again.
                           self->quitWithoutSaving_ = true;
                           self->close();
                       });
}
