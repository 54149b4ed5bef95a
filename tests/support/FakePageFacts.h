#pragma once

#include "appkit/KwAppPageFacts.h"

#include <functional>

// The page facts a test answers: each entry set answers for the page framework (or, the table cell, for
// the widgets); the entries left empty answer as the defaults. Install puts a copy in place (the test's
// captures must outlive it); KwAppPageFacts::InstallDefaults takes it away. Main thread.
struct FakePageFacts
{
    std::function<QWidget*()> rootPage;
    std::function<QWidget*()> topPage;
    std::function<QWidget*(const QWidget* view)> parentPage;
    std::function<bool(const QWidget* page)> isPageUp;
    std::function<bool(const QWidget* page)> isPresentingPage;
    std::function<QWidget*(const QWidget* view)> parentTableCell;
    std::function<bool()> isOrientationChanging;

    static void Install(const FakePageFacts& facts);
};

// The installed copy of a test's answers.
class FakePageFactsAnswers final : public KwAppPageFacts
{
public:
    QWidget* rootPage() const override
    {
        return answers.rootPage ? answers.rootPage() : KwAppPageFacts::rootPage();
    }
    QWidget* topPage() const override
    {
        return answers.topPage ? answers.topPage() : KwAppPageFacts::topPage();
    }
    QWidget* parentPage(const QWidget* view) const override
    {
        return answers.parentPage ? answers.parentPage(view) : KwAppPageFacts::parentPage(view);
    }
    bool isPageUp(const QWidget* page) const override
    {
        return answers.isPageUp ? answers.isPageUp(page) : KwAppPageFacts::isPageUp(page);
    }
    bool isPresentingPage(const QWidget* page) const override
    {
        return answers.isPresentingPage ? answers.isPresentingPage(page)
                                        : KwAppPageFacts::isPresentingPage(page);
    }
    bool isOrientationChanging() const override
    {
        return answers.isOrientationChanging ? answers.isOrientationChanging()
                                             : KwAppPageFacts::isOrientationChanging();
    }
    FakePageFacts answers;

    static FakePageFactsAnswers& Current()
    {
        static FakePageFactsAnswers current;
        return current;
    }
    static QWidget* TableCell(const QWidget* view)
    {
        return Current().answers.parentTableCell ? Current().answers.parentTableCell(view) : nullptr;
    }
};

inline void FakePageFacts::Install(const FakePageFacts& facts)
{
    FakePageFactsAnswers::Current().answers = facts;
    gAppPageFacts.Install(&FakePageFactsAnswers::Current());
    gParentTableCell.Install(facts.parentTableCell ? &FakePageFactsAnswers::TableCell : nullptr);
}
