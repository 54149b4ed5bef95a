#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QMenuBar>

class MainPanel;
class QAction;
class QMenu;

// The main window's menu bar: the File, Edit, View, Window and Help menus with the application's
// commands and their keys. Each menu validates its items when it opens, and every item is validated
// again before a key is matched, so a key never reaches a command that its menu would show disabled.
// Every key sequence is bound to exactly one action. The commands that belong to the menus alone
// (new, duplicate, close, about, the manual, the packages) are carried out here through the main
// page's public interface. Main thread.
class MainMenuBar : public QMenuBar
{
    Q_OBJECT

public:
    explicit MainMenuBar(MainPanel* page, QWidget* parent = nullptr);
    ~MainMenuBar() override;

    // The menus and their items (an item by its title, else null).
    QMenu* GetFileMenu() const { return fileMenu_; }
    QMenu* GetEditMenu() const { return editMenu_; }
    QMenu* GetViewMenu() const { return viewMenu_; }
    QMenu* GetWindowMenu() const { return windowMenu_; }
    QMenu* GetHelpMenu() const { return helpMenu_; }
    QAction* FindAction(const QString& title) const;
    // Every action of every menu, in menu order.
    QList<QAction*> AllActions() const;

    // Enables, checks and titles every item for the page's state.
    void Validate();

    // The menus' own commands.
    void OnCatalystToggleImport();
    void OnCatalystCheckForUpdates();
    void OnCatalystOpenManual();
    void OnCatalystImportWatermarks();
    void OnCatalystExportWatermarks();
    void OnCatalystDuplicateSelectedWatermark();
    void OnCatalystNewWatermark();
    void OnCatalystCloseWindow();
    void OnCatalystShowAbout();
    void OnCatalystJoinNewsletter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* Add(QMenu* menu, const QString& title, const QList<QKeySequence>& keys,
                 void (MainPanel::*command)());
    QAction* Add(QMenu* menu, const QString& title, const QList<QKeySequence>& keys,
                 void (MainMenuBar::*command)());
    void Build();

    QPointer<MainPanel> page_;
    QMenu *fileMenu_ = nullptr, *editMenu_ = nullptr, *viewMenu_ = nullptr, *windowMenu_ = nullptr,
          *helpMenu_ = nullptr;
    QAction *saveAction_ = nullptr, *exportAction_ = nullptr, *copyAction_ = nullptr,
            *revealAction_ = nullptr, *duplicateAction_ = nullptr, *sidebarAction_ = nullptr;
};
