/*
 * Holds one shared edit menu and pops it up at the selection of the focused text entry. Items
 * carry their job as a function, which QAction's triggered signal runs. KwApp_ShowPopupMenu first
 * moves the focus to the view, then looks for the entry, and may put the work off to a second call
 * of itself by a timer.
 */
#include "KwPopupMenu.h"
#include "KwTexter.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

namespace {

constexpr int kRetryMilliseconds = 270;

bool IsTextEntry(const QWidget* view)
{
    return KwTexter::IsUITexter(view);
}

// The text entry with the keyboard focus: the application's focus widget, else that of the view's window
// (a window that is not active keeps its focus widget).
QWidget* ActiveTexter(const QWidget* view)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus && view) focus = view->window()->focusWidget();
    return IsTextEntry(focus) ? focus : nullptr;
}

// Where the menu points: the selection of the entry (from its cursor to its anchor), in the entry's
// coordinates.
QRect TargetRect(QWidget* texter)
{
    const QRect cursor = texter->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QRect anchor = texter->inputMethodQuery(Qt::ImAnchorRectangle).toRect();
    // A one-pixel cursor at x 50 and an anchor at x 20 on the same line give a selection from 20
    // to 50; with no valid rectangle the whole entry is the target.
    const QRect selection = cursor.united(anchor);
    return selection.isValid() ? selection : texter->rect();
}

} // namespace

KwMenuItem::KwMenuItem(const QString& title, KwMenuJob job, QObject* parent)
    : QAction(title, parent), codeJob_(std::move(job)), customSelector_(MakeSelector(title))
{
    setObjectName(customSelector_);
    // The job is read when the item fires, so one set later by SetCodeJob takes effect.
    connect(this, &QAction::triggered, this, [this] {
        if (enabled_ && codeJob_) codeJob_();
    });
}

QString KwMenuItem::MakeSelector(const QString& title)
{
    QString letters;
    for (const QChar c : title)
        if (c.isLetter()) letters += c.toLower();
    return QStringLiteral("KwUIMenu_%1_%2:").arg(letters, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

void KwMenuItem::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    setEnabled(enabled);
    setVisible(enabled);
}

KwMenuItem* KwApp_CreateMenuItem(QObject* target, const KwStr& title, KwMenuJob job)
{
    Q_UNUSED(target);
    return new KwMenuItem(title.GetQString(), std::move(job));
}

QMenu* KwApp_GetEditMenu()
{
    static QPointer<QMenu> menu;
    if (!menu) menu = new QMenu;
    return menu;
}

bool KwApp_ShowPopupMenu(QWidget* view)
{
    // Taken before the focus moves, since setFocus below can change the answer.
    const bool wasActive = ActiveTexter(view) != nullptr;
    bool madeFocus = false;
    if (view && !view->hasFocus() && view->window()->focusWidget() != view) {
        view->setFocus(Qt::OtherFocusReason);
        madeFocus = true;
    }
    QWidget* texter = ActiveTexter(view);
    QMenu* menu = KwApp_GetEditMenu();
    if (!texter || !menu) return false;
    if (menu->isVisible()) return true;
    if (!wasActive && madeFocus) {
        // The second call finds the view already focused, so madeFocus stays false and it goes on
        // to the popup instead of waiting again. The guarded pointer covers a view deleted in the
        // meantime.
        QPointer<QWidget> again(view);
        QTimer::singleShot(kRetryMilliseconds, [again] {
            if (again) KwApp_ShowPopupMenu(again);
        });
        return true;
    }
    const QRect target = TargetRect(texter);
    menu->popup(texter->mapToGlobal(target.bottomLeft()));
    return menu->isVisible();
}
