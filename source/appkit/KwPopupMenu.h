#pragma once

#include "core/KwStr.h"

#include <QtGui/QAction>

#include <functional>

class QMenu;
class QWidget;

// Popup menus: items that run blocks, gathered in the application's shared edit menu, shown at the
// selection of the text entry that has the focus. Main thread.

using KwMenuJob = std::function<void()>;

// An item of the edit menu. Its identifier is "KwUIMenu_" followed by the title's letters in lower case,
// "_", a new UUID and ":", so two items of one title differ. A disabled item is not offered (hidden).
class KwMenuItem : public QAction
{
    Q_OBJECT

public:
    KwMenuItem(const QString& title, KwMenuJob job, QObject* parent = nullptr);

    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    const QString& GetCustomSelector() const { return customSelector_; }
    void SetCustomSelector(const QString& selector) { customSelector_ = selector; }
    const KwMenuJob& GetCodeJob() const { return codeJob_; }
    void SetCodeJob(KwMenuJob job) { codeJob_ = std::move(job); }

    // The identifier of an item of the title.
    static QString MakeSelector(const QString& title);

private:
    KwMenuJob codeJob_;
    bool enabled_ = true;
    QString customSelector_;
};

// A new item owned by the caller; a null title is the empty text. The target is not needed: any
// widget's menu dispatches the items it shows.
KwMenuItem* KwApp_CreateMenuItem(QObject* target, const KwStr& title, KwMenuJob job);

// The application's shared edit menu; callers put their items in it before showing it.
QMenu* KwApp_GetEditMenu();

// Shows the edit menu at the selection of the active text entry, making the view (when given) the focus
// first. When the view had to take the focus and no text entry had it before, the call is made again
// 0.27 s later and answers true. False when there is no text entry to show it at; true when the menu is
// (or was already) visible.
bool KwApp_ShowPopupMenu(QWidget* view);
