#pragma once

#include "KwPage.h"

#include "core/KwAppServices.h"
#include "core/KwStr.h"

#include <QtCore/QStringList>
#include <QtGui/QImage>

// Alerts: a window-modal dialog over the top page with a title, a message and buttons. Every alert owns
// its completion, which runs exactly once with the chosen button's identifier, or with the cancel
// identifier when the alert is closed without a choice (Escape, the window's close button, a tap outside
// an alert shown as a popover). Texts are shown as plain text. Outside text reaches a tagged alert only
// through KwParseEscapeValue. Main thread only.

struct KwAlertButton
{
    enum class Style
    {
        Default,
        Cancel,
        Destructive
    };
    QString title;
    QImage icon;
    int id = 0;
    Style style = Style::Default;
};

// What an alert shows, read from a tagged text or built from titles.
struct KwAlertSpec
{
    QString title, message;
    QImage titleIcon;
    bool animated = true;
    bool danger = false;    // a red outline
    int outlineRadius = 10; // 10 for tagged alerts, 16 (in the red tint) for alerts built from titles
    bool redTint = false;   // the outline in the red tint rather than "#UI-ERROR-COLOR"
    QList<KwAlertButton> buttons;
    int preferred = -1; // index of the preferred button, -1 none
    int cancelId = -1;  // delivered when the alert closes without a choice
    bool pickThenDismiss = false;

    // The tagged settings text: title, subtitle, animated, danger and icon in the first group, one button
    // per later group (BUTTON, CANCEL, DANGEROUS, ICON, ID). Untagged text splits at its first blank line
    // into title and message. Without buttons there is one OK button delivering 0. Without a cancel
    // button a dismissal delivers -1.
    static KwAlertSpec FromTaggedText(const KwStr& text);
    // A title, a message (a "</DANGEROUS>" suffix asks for the red outline) and one to five button titles
    // ("title\nimage" for a picture from the resources), all resolved for display. Button i delivers i;
    // closed without a choice, the alert delivers the first cancel-style button's index, or -1 when it
    // has none (the first button is one unless it deletes, clears or resets).
    static KwAlertSpec FromTitles(const QString& title, const QString& message, const QStringList& buttons);
};

class QLabel;
class QPushButton;

class KwAlertPage : public KwPage
{
    Q_OBJECT

public:
    KwAlertPage(const KwAlertSpec& spec, KwAlertCompletion completion);
    ~KwAlertPage() override;

    const KwAlertSpec& GetSpec() const { return spec_; }
    QList<QPushButton*> GetButtons() const { return buttons_; }
    QLabel* GetMessageLabel() const { return message_; }
    // Delivers the identifier (once; later picks do nothing) and closes the alert.
    void Pick(int id);
    // Closed without a choice: the cancel identifier.
    void Cancel() { Pick(spec_.cancelId); }
    bool HasPicked() const { return picked_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    KwAlertSpec spec_;
    KwAlertCompletion completion_;
    QList<QPushButton*> buttons_;
    QLabel* message_ = nullptr;
    bool picked_ = false;
};

// Presents an alert from a tagged text, or from titles; answers the alert page (null when it could not
// be shown).
KwAlertPage* KwApp_PresentAlert(const KwStr& taggedText, KwAlertCompletion completion = {});
KwAlertPage* KwApp_PresentAlertPage(const KwAlertSpec& spec, KwAlertCompletion completion);
// The framework's alert presenter of the core (gAppAlertPresenter), and its installation.
QObject* KwApp_FrameworkAlertPresenter(const QString& title, const QString& message,
                                       const QStringList& buttons, const KwAlertCompletion& completion);
void KwApp_InstallAlertPresenter();
// The next alert keeps its texts centred; others align them to the start of the line.
void KwApp_SetNextAlertCenterTextAlign();
// An alert shown in a popover was closed by a tap outside: the top alert delivers its cancel identifier.
void KwApp_OnAlertPopoverDismissed();
// Grows a hand-built alert panel until its text view shows all its text without scrolling: first
// taller in steps of 16 (up to the screen height - 40), then wider in steps of 32, moving 8 to the left
// each time (up to the screen width - 40); each phase grows at least once. The text view ends
// read-only and selectable, on a clear background.
void KwApp_LayoutAlertToFit(QWidget* panel, QWidget* textView);
