#pragma once

#include "widgets/KwUIWebPagePanel2.h"

#include <QtCore/QString>

class MainPanel;

// The help page: the application's bundled manual (short HTML pages among the resources) in a web page
// pushed over the main page. Links to web addresses open in the user's browser. Main thread.
class HelpPanel : public KwUIWebPagePanel2
{
    Q_OBJECT

public:
    explicit HelpPanel(QWidget* parent = nullptr);

    // The bundled manual's first page.
    static QString GetManualPath();
    // Shows the manual over the main page; a help page already on top is left as it is. Answers the page
    // shown, or null without a main page.
    static HelpPanel* OpenManual(MainPanel* page);

    void OnInitPage() override;
    // The stack's navigation bar shows over the page (the main page hides it), with Done.
    void OnShowPage() override;
    // Done: the page leaves the stack.
    void OnDoneButton();
};
