#include "MainWindow.h"

#include "MainMenuBar.h"
#include "MainNavPage.h"
#include "MainPanel.h"

#include "ShellSettingsTable.h"

#include "platform/PlatformBundle.h"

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
    if (main_) return main_;
    main_ = new MainPanel;
    nav_->PushPage(main_, false);
    setMenuBar(new MainMenuBar(main_, this));
    return main_;
}

bool MainWindow::RestoreKeptGeometry()
{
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
    if (isVisible()) KeepGeometry();
    QMainWindow::closeEvent(event);
}
