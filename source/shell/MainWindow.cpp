#include "MainWindow.h"

#include "MainMenuBar.h"
#include "MainNavPage.h"
#include "MainPanel.h"

#include "core/KwAppServices.h"
#include "core/KwLocalize.h"
#include "core/KwStatus.h"
#include "model/WatermarkStore.h"
#include "platform/PlatformBundle.h"

#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(PlatformBundle::DisplayName());
    nav_ = new MainNavPage(this);
    setCentralWidget(nav_);
}

MainPanel* MainWindow::LoadMainPage()
{
    if (main_) return main_;
    main_ = new MainPanel;
    nav_->PushPage(main_, false);
    setMenuBar(new MainMenuBar(main_, this));
    return main_;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (main_) (void)main_->FlushDeferredStoreSave(); // the store's save below writes what it deferred
    KwStatus failure;
    if (quitWithoutSaving_ || !gWatermarkStore || !WatermarkStore::HasUnsavedChanges() ||
        gWatermarkStore->SaveNow(&failure, false)) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    QPointer<MainWindow> self(this);
    KwApp_PresentAlert(KwLocalize(QStringLiteral("WATERMARK-STORE > SAVE-FAILED-TITLE")),
                       WatermarkStore::SaveFailureText(failure) + QStringLiteral("\n\n") +
                           KwLocalize(QStringLiteral("WATERMARK-STORE > QUIT-UNSAVED-MSG")),
                       {KwLocalize(QStringLiteral("COMMON_STR_CANCEL")),
                        KwLocalize(QStringLiteral("WATERMARK-STORE > QUIT-UNSAVED-QUIT"))},
                       [self](int button) {
                           if (!self || button != 1) return;
                           self->quitWithoutSaving_ = true;
                           self->close();
                       });
}
