/*
 * Shows the bundled manual in a page of the main page's stack, and builds the support mail and the
 * temporary-file report. A help request becomes an address through the topic table; web addresses
 * go to the browser, others to the help page already on top or to a new one. A new page keeps its
 * address until OnInitPage, which hands it to OpenTopicAddress. There the address is split into
 * page and section, and the section is scrolled to once the page has loaded.
 */
#include "HelpPanel.h"

#include "AppSettingsPanel.h"
#include "MainPanel.h"
#include "PreferencesWindow.h"
#include "ShellSettingsTable.h"

#include "appkit/KwAlert.h"
#include "appkit/KwApp.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwAppUtils.h"
#include "appkit/KwMailComposer.h"
#include "appkit/KwNavPage.h"
#include "core/KwCommonWords.h"
#include "core/KwDefs.h"
#include "core/KwFileDir.h"
#include "core/KwLocalize.h"
#include "platform/PlatformBundle.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextBrowser>

namespace {

// The manual's section of each topic: its page among the bundled manual pages and the anchor there.
struct TopicSection
{
    // Both ends belong to the range, so a single topic repeats its number.
    int first, last;
    const char* page;
    const char* anchor;
};

// Searched in order, and the first range holding the topic wins. Topics 35 and 36 are absent
// because GetTopicAddress answers them before the search; other numbers missing here give an empty
// address.
constexpr TopicSection kTopicSections[] = {
    {2, 2, "index.html", ""},
    {3, 3, "editors.html", "list"},
    {4, 4, "editors.html", "new"},
    {5, 5, "editors.html", "text"},
    {6, 6, "editors.html", "arc-text"},
    {7, 7, "editors.html", "image"},
    {8, 8, "editors.html", "qr-code"},
    {9, 9, "editors.html", "signature"},
    {10, 10, "editors.html", "clip-art"},
    {11, 11, "editors.html", "border"},
    {12, 12, "editors.html", "lines"},
    {13, 13, "editors.html", "metadata"},
    {14, 14, "editors.html", "hidden-text"},
    {15, 15, "editors.html", "export-options"},
    {16, 16, "editors.html", "crop"},
    {17, 17, "editors.html", "filter"},
    {18, 19, "editors.html", "information"},
    {20, 20, "editors.html", "picture-warning"},
    {30, 30, "editors.html", "position"},
    {31, 31, "editors.html", "tiles"},
    {32, 32, "editors.html", "colours"},
    {33, 33, "editors.html", "fonts"},
    {34, 34, "editors.html", "tags"},
    {37, 40, "index.html", ""},
};

KwNavPage* StackOf(MainPanel* page)
{
    return page ? qobject_cast<KwNavPage*>(page->GetParentPage()) : nullptr;
}

// Looks at the top of the stack alone: a help page covered by another page counts as not shown,
// and Open then makes a new one.
HelpPanel* ShownHelpPanel()
{
    const KwNavPage* nav = StackOf(gMainPanel);
    return nav ? qobject_cast<HelpPanel*>(nav->GetTopPage()) : nullptr;
}

} // namespace

HelpPanel::HelpPanel(QWidget* parent) : KwUIWebPagePanel2(parent)
{
    setObjectName(QStringLiteral("HelpPanel"));
    SetPageTitle(tr("Tessaro+ Manual"));
}

QString HelpPanel::GetManualPath()
{
    return PlatformBundle::ResourcesPath() + QStringLiteral("/manual/index.html");
}

QString HelpPanel::GetTopicAddress(int topic)
{
    if (topic == 35 || topic == 36) {
        const QString site = ShellSettingsTable::kHelpSiteAddress.Get();
        return site + QStringLiteral("/legal") +
               (topic == 35 ? QStringLiteral("#eula") : QStringLiteral("#privacy"));
    }
    for (const TopicSection& section : kTopicSections) {
        if (topic < section.first || topic > section.last) continue;
        // Topic 5, for example, gives the resources path followed by "/manual/editors.html#text";
        // topic 2 has no anchor and gets no "#".
        QString address =
            PlatformBundle::ResourcesPath() + QStringLiteral("/manual/") + QLatin1String(section.page);
        if (*section.anchor) address += QLatin1Char('#') + QLatin1String(section.anchor);
        return address;
    }
    return QString();
}

HelpPanel* HelpPanel::Open(int topic)
{
    // The address decides everything that follows. The browser case comes first, so the legal
    // topics work even without a main page.
    const QString address = GetTopicAddress(topic);
    // A web page of the table opens in the browser, and nothing else happens.
    if (address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://"))) {
        (void)KwApp_OpenURL(QUrl(address));
        return nullptr;
    }
    if (HelpPanel* shown = ShownHelpPanel()) {
        // A topic without an entry leaves the shown page where the reader has it, instead of going
        // back to the manual's first page.
        if (!address.isEmpty()) shown->OpenTopicAddress(address);
        return shown;
    }
    if (!gMainPanel) return nullptr;
    auto* help = new HelpPanel;
    // Set before the page is opened, because OnInitPage reads it to choose what to load.
    help->firstAddress_ = address;
    MainPanel::ApplyCatalystOpaqueBackground(help);
    return qobject_cast<HelpPanel*>(gMainPanel->OpenPage(help));
}

HelpPanel* HelpPanel::Open()
{
    // Topic 0 has no entry, so with a help page on top its address is empty and Open(0) returns
    // that page untouched.
    return Open(ShownHelpPanel() ? 0 : kGeneralTopic);
}

// Works on the stack of the page it is given, not on gMainPanel. The new page gets no first
// address, so OnInitPage falls back to the manual's first page.
HelpPanel* HelpPanel::OpenManual(MainPanel* page)
{
    if (!page) return nullptr;
    if (const auto* nav = qobject_cast<const KwNavPage*>(page->GetParentPage())) {
        if (auto* shown = qobject_cast<HelpPanel*>(nav->GetTopPage())) return shown;
    }
    auto* help = new HelpPanel;
    MainPanel::ApplyCatalystOpaqueBackground(help);
    return qobject_cast<HelpPanel*>(page->OpenPage(help));
}

void HelpPanel::OnInitPage()
{
    KwUIWebPagePanel2::OnInitPage();
    auto* done = new QAction(tr("Done"), this);
    done->setObjectName(QStringLiteral("helpDoneButton"));
    connect(done, &QAction::triggered, this, &HelpPanel::OnDoneButton);
    KwApp_SetNavBarButtons(this, {}, {done}, false);
    // firstAddress_ serves this first load only; later topics reach the page through
    // OpenTopicAddress directly.
    OpenTopicAddress(firstAddress_.isEmpty() ? GetManualPath() : firstAddress_);
}

void HelpPanel::OpenTopicAddress(const QString& address)
{
    // A section of a bundled page is its anchor: the page opens, then scrolls to it.
    const qsizetype hash = address.indexOf(QLatin1Char('#'));
    const QString page = hash < 0 ? address : address.left(hash);
    // Replaced even when the address has no section; otherwise the page would scroll to the
    // section of the previous request.
    section_ = hash < 0 ? QString() : address.mid(hash + 1);
    // The comparison is made without the anchor. Moving from "editors.html#text" to
    // "editors.html#image" therefore only scrolls, while a page that failed or is still loading is
    // opened again.
    if (page == GetCurrentUrl() && IsLoaded() && !IsErrored()) {
        ScrollToSection();
        return;
    }
    // A manual that cannot be read shows the page's alert.
    static_cast<void>(OpenUrl(page));
}

void HelpPanel::OnEndedLoading()
{
    KwUIWebPagePanel2::OnEndedLoading();
    // The page shows right after this: the section is looked for once it is laid out, and again once its
    // fade-in has settled the view's size.
    const QPointer<HelpPanel> self(this);
    // Each timer reads section_ when it fires, so a section asked for in the meantime is the one
    // scrolled to.
    for (const int ms : {0, 300})
        QTimer::singleShot(ms, this, [self] {
            if (self) self->ScrollToSection();
        });
}

void HelpPanel::ScrollToSection()
{
    if (!webView) return;
    if (section_.isEmpty())
        webView->verticalScrollBar()->setValue(0);
    else
        webView->scrollToAnchor(section_);
}

void HelpPanel::OnShowPage()
{
    KwUIWebPagePanel2::OnShowPage();
    if (auto* stack = qobject_cast<KwNavPage*>(GetParentPage()))
        if (QWidget* bar = stack->GetBar()) bar->show();
}

void HelpPanel::OnDoneButton()
{
    // PopPage is not told which page to remove, so Done acts only while this page is on top.
    if (auto* stack = qobject_cast<KwNavPage*>(GetParentPage()); stack && stack->GetTopPage() == this)
        stack->PopPage(false);
}

// ---- Support mail

QString HelpPanel::GetCustomerSupportUrl()
{
    return ShellSettingsTable::kSupportEmailAddress.Get();
}

QString HelpPanel::SupportMailSubject()
{
    // All three values go in with one call, so a "%2" inside the translated text would not be
    // replaced. Version 3.2 with build 41 ends the subject in "3.2(41)".
    return QStringLiteral("%1 %2(%3)")
        .arg(KwLocalize("HELP > SUPPORT-EMAIL-SUBJECT"), gAppVersion, gAppBuild);
}

QString HelpPanel::SupportMailBody(const QString& message)
{
    return (message.isEmpty() ? KwLocalize("HELP > SUPPORT-EMAIL-PROMPT") : message) +
           QStringLiteral("\n---------------------------------\n") + KwApp_GetDebugInfo();
}

bool HelpPanel::OpenCustomerSupport(const QString& message)
{
    PreferencesWindow::CloseCurrent();
    KwMailMessage mail;
    mail.recipient = GetCustomerSupportUrl();
    mail.subject = SupportMailSubject();
    mail.body = SupportMailBody(message);
    const QUrl mailto = KwApp_MailtoURL(mail);
    // False when no valid address could be made or when it could not be opened; the user is told
    // nothing here.
    return mailto.isValid() && KwApp_OpenURL(mailto);
}

// ---- Temporary files

void HelpPanel::OnAboutSystemUsage(bool fromButton)
{
    // The argument -1 is used wherever just the report is wanted; the clean-up below passes a
    // limit instead.
    const QString report = KwFileCleanTempDir(-1).GetQString();
    KwApp_PresentAlertPage(
        KwAlertSpec::FromTitles(QStringLiteral("Memory Usage Report"), QStringLiteral("\n") + report,
                                {COMMON_STR_OK, QStringLiteral("Clean Up")}),
        [fromButton](int picked) {
            // Buttons count from 0 in the order of the list above, so 1 is "Clean Up" and any
            // other answer ends here.
            if (picked != 1) return;
            KwApp_PlaySound(1034, false);
            // From a button the files over the default size go; asked without one, all of them.
            const QString removed = KwFileCleanTempDir(fromButton ? KW_UNSET_INT : 0).GetQString();
            const QString now = KwFileCleanTempDir(-1).GetQString();
            // The two texts are compared, not sizes: if the clean-up's answer equals a fresh
            // report, nothing more is to be done and the cycle stops.
            const bool same = removed == now;
            KwApp_PresentAlertPage(KwAlertSpec::FromTitles(QStringLiteral("Clean Up Temporary Files"),
                                                           removed,
                                                           {same ? COMMON_STR_CLOSE : COMMON_STR_OK}),
                                   [same](int) {
                                       // Asking again with false means that a second "Clean Up",
                                       // picked from the repeated report, uses the limit 0 even
                                       // when the first request came from a button.
                                       if (!same) OnAboutSystemUsage(false);
                                   });
        });
}
