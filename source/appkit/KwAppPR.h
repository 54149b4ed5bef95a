#pragma once

#include "core/KwStr.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>

class KwPage;
class QWidget;

// The application's services to its users: the rating prompt's gate and the mails to support and of
// the promotional page. Class-level operations; main thread.
//
// There is no application store on the desktop: the gate still counts the launches that pass it, but
// the store's review page is never shown (KwApp_PresentAppStoreRaterPage answers false).
struct KwAppPR
{
    // The numeric setting that counts the gate's passes for this application and version:
    // KwAppSettingsTable::kRateCounter with "<identifier>-<version>", at most 639 bytes. -1 stops the prompt
    // for the version.
    static QByteArray RaterCounterKey();
    // Whether to ask for a rating now: false without internet (the counter untouched) or when the counter
    // is -1; otherwise the counter n is stored as n + 1 and the answer is true for n = 2, 7 and 21 only.
    static bool ShallAskToRateInAppStore();
    // Deletes this version's counter.
    static void ResetAppStoreRater();

    // Composes a mail with the subject, recipient and HTML body (each may be empty; the body goes as an
    // attached page). When no mail can be composed, the "KWAPP_PR_CANT_SEND_EMAIL" notice is shown.
    static void ShowEmailComposer(const KwStr& subject, const KwStr& recipient, const KwStr& htmlBody);
    // Reads the page (a name without folders is taken from the resources folder) as UTF-8 and composes a
    // mail with it as the body; the subject defaults to "RE: Tessaro+ <version>". Nothing happens when the
    // page cannot be read.
    static void AskToSendPromoWebPage(const KwStr& pagePath, const KwStr& subject);
    // Composes a mail to the recipient when it holds "@"; in every case deletes the numeric setting
    // KwAppSettingsTable::kCustomerHappy and answers whether that worked. The message is not used.
    static bool AskForCustomerSupport(const KwStr& recipient, const KwStr& message);

    // Message dialogs (appkit/KwMessageDialog.h): a modal panel over the screen cover, at most one at a
    // time. The handler gets one record, filled anew before each call; true consumes the event.
    struct DialogEvent
    {
        int event = 0;             // 1 build, 2 opened, 3 control tapped, 4 closing
        KwPage* panel = nullptr;   // the dialog's page: the registered page, the alert, or a holder page
        QWidget* sender = nullptr; // 3: the control (the dialog view when none); 2 and 4: the dialog view
        int tag = 0;               // 3: the control's tag (a button's index 0 to 3); 2: the view's tag
        int style = 0;             // open and close animation: 1 slide, 2 fade, 3 zoom, 4 spin (closing),
                                   // 5 pop, other none; kept from one dialog to the next
        QString pageName;          // 1: a handler answering true names the registered page shown instead
    };
    using DialogHandler = std::function<bool(DialogEvent& event)>;

    // The registered page of that class name (KwApp_RegisterPage) as the dialog; null when none.
    static QWidget* Dialog(const QString& pageName, DialogHandler handler);
    // A panel with an icon, a title, a scrolling message and the buttons (button 1 "%OK" when empty;
    // empty texts are left out), or an alert when useOSDialoges is on. Texts are resolved for display.
    static QWidget* Dialog(const KwStr& title, const KwStr& message, const KwStr& button1,
                           const KwStr& button2, const KwStr& button3, const KwStr& button4,
                           const KwStr& iconName, DialogHandler handler);
};

// The store's write-a-review page: not available on the desktop, so nothing opens and the answer is false.
bool KwApp_PresentAppStoreRaterPage(uint64_t storeAppId);
