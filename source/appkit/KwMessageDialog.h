#pragma once

#include "KwAppPR.h"

#include <QtCore/QObject>
#include <QtWidgets/QWidget>

class QAbstractButton;
class QPushButton;
class QTextEdit;

// Message dialogs (KwAppPR::Dialog): one modal dialog at a time over the screen cover (or an alert),
// with the orientation locked and the keyboard taken from the active text entry, which gets it back
// when the dialog goes. The handler hears the build (hand-built form), the opening, every tapped
// control and the closing, each once. Main thread only.

// Build the hand-built form as an alert: the current choice, and the lasting one copied back into it
// after every alert. Both off by default.
extern bool useOSDialoges;
extern bool useOSDialoges0;

// The dialog view on screen (the panel, the registered page or the alert), or null.
QWidget* KwApp_GetMessageBoxView();
// The alert when the dialog is one, else null.
QWidget* KwApp_GetMessageBoxAlert();

// The action target of the dialog's buttons (clicked) and switches (check boxes and radio buttons,
// toggled).
class DialogEventTarget : public QObject
{
    Q_OBJECT

public:
    static DialogEventTarget* Get();
    // A tap on a control of the dialog: sound, event 3, and for a button the closing.
    static void OnTouch(QWidget* control);

public Q_SLOTS:
    void OnControl();
};

// The hand-built panel: the paper colour with rounded corners, an icon, a title, the message and
// a row of buttons above a separator.
class KwDialogPanel : public QWidget
{
    Q_OBJECT

public:
    KwDialogPanel(const QString& title, const QString& message, const QStringList& buttons,
                  const QImage& icon);

    QWidget* GetIconView() const { return icon_; }
    QWidget* GetTitleView() const { return title_; }
    QTextEdit* GetMessageView() const { return message_; }
    QList<QPushButton*> GetButtons() const { return buttons_; }
    QWidget* GetSeparator() const { return separator_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* icon_ = nullptr;
    QWidget* title_ = nullptr;
    QTextEdit* message_ = nullptr;
    QList<QPushButton*> buttons_;
    QWidget* separator_ = nullptr;
};
