#pragma once

#include "widgets/KwUIWebPagePanel2.h"

#include <QtCore/QString>

class MainPanel;

// The help page: the application's bundled manual (short HTML pages among the resources) in a web page
// pushed over the main page. Links to web addresses open in the user's browser. Every help button asks
// for help by topic number (Open); the topic table gives each topic its place in the manual, a web page
// (the legal pages, opened in the browser) or nothing (the manual's first page). Main thread.
class HelpPanel : public KwUIWebPagePanel2
{
    Q_OBJECT

public:
    // Topics of the table, 0 to kTopicCount - 1.
    static constexpr int kTopicCount = 41;
    // The topic of the main page's help button and of editors of no kind.
    static constexpr int kGeneralTopic = 2;

    explicit HelpPanel(QWidget* parent = nullptr);

    // The bundled manual's first page.
    static QString GetManualPath();
    // The topic's entry in the table: a bundled manual page (a path, with "#" and the section when the
    // topic has one), a web address, or empty (no entry: topics 0, 1, 21 to 29 and any outside the table).
    static QString GetTopicAddress(int topic);
    // Asks for help on the topic: a topic whose entry is a web address opens it in the browser and
    // nothing else; any other shows the help page over the main page (the one already shown, or a new
    // one) at the topic's manual section, or at the manual's first page when the topic has none and no
    // help page is shown yet. Answers the help page shown, or null.
    static HelpPanel* Open(int topic);
    // The main page's help button: the general topic, or the help page as it stands when one is shown.
    static HelpPanel* Open();
    // Shows the manual over the main page; a help page already on top is left as it is. Answers the page
    // shown, or null without a main page.
    static HelpPanel* OpenManual(MainPanel* page);

    // The support address (a setting) and the support mail: a "mailto:" address opened by the desktop,
    // its subject "HELP > SUPPORT-EMAIL-SUBJECT" with the version and build, its body the message (or
    // the text of "HELP > SUPPORT-EMAIL-PROMPT" when empty), a line of dashes and the environment report.
    static QString GetCustomerSupportUrl();
    static QString SupportMailSubject();
    static QString SupportMailBody(const QString& message);
    static bool OpenCustomerSupport(const QString& message);

    // The temporary-file report: an alert "Memory Usage Report" with OK and "Clean Up"; "Clean Up" removes
    // the temporary files (within the default limit when asked from a button, all of them otherwise) and
    // shows what it removed, with Close when nothing changed and OK otherwise, after which the report
    // shows again.
    static void OnAboutSystemUsage(bool fromButton);

    void OnInitPage() override;
    // The stack's navigation bar shows over the page (the main page hides it), with Done.
    void OnShowPage() override;
    // A page that finished loading scrolls to the section asked for.
    void OnEndedLoading() override;
    // Done: the page leaves the stack.
    void OnDoneButton();
    // Shows the address of the table (a manual page with its section) in the page.
    void OpenTopicAddress(const QString& address);
    // The section the page was last asked to show ("" for a page's top).
    QString GetShownSection() const { return section_; }

private:
    // Scrolls the page to the section asked for, or to its top.
    void ScrollToSection();

    QString section_;
    // The address OnInitPage opens (the manual's first page when empty).
    QString firstAddress_;
};
