#pragma once

// A page with a Done action of its own (it commits or closes what it edits). A window that hosts the page
// under its own Done button (the inspector of the main window) calls it rather than just closing the page.
// Pages implement it beside KwPage.
class KwDoneButtonPage
{
public:
    virtual ~KwDoneButtonPage() = default;
    virtual void OnDoneButton() = 0;
};
