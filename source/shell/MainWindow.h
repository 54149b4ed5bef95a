#pragma once

#include <QtWidgets/QMainWindow>

class MainNavPage;
class MainPanel;

// The application's one window: the main navigation stack with the main page at its bottom.
// The window is made before launching finishes (its stack is the framework's root page); the main
// page comes after.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    MainNavPage* GetNavPage() const { return nav_; }
    // Makes the main page and puts it at the bottom of the stack, once; this loads it, which starts the
    // canvas and the page's life. Called once launching has finished.
    MainPanel* LoadMainPage();
    MainPanel* GetMainPanel() const { return main_; }

    // The size and place the window had when it last closed: restored when the main page first shows the
    // window (false when none was kept or it cannot be used); kept when the window closes.
    bool RestoreKeptGeometry();
    void KeepGeometry();

protected:
    // Closing the window ends the program: the watermarks' last changes are written first, and when they
    // cannot be, the user chooses between staying (to free space) and quitting without them.
    void closeEvent(QCloseEvent* event) override;

private:
    bool quitWithoutSaving_ = false;
    MainNavPage* nav_ = nullptr;
    MainPanel* main_ = nullptr;
};
