#include "MainWindow.h"

#include "MainMenuBar.h"
#include "MainNavPage.h"
#include "MainPanel.h"

#include "platform/PlatformBundle.h"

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
