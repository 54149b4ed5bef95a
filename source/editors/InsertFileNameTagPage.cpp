/*
 * Offers a fixed list of file-name patterns as table rows and writes the chosen one into the
 * watermark being edited. Filling the table expands each pattern with the main panel's facts, so a
 * row shows the raw pattern beside an example of its result. A selection reads the pattern back
 * from the row's title, stores it as the record's export pattern and dismisses the page;
 * cancelling dismisses it without touching the record.
 */
#include "InsertFileNameTagPage.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwPagePresentation.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "model/Watermark.h"
#include "model/WatermarkKind.h"
#include "shell/AppSettingsPanel.h"
#include "shell/FileNamePattern.h"
#include "shell/MainPanel.h"
#include "widgets/KwTableCell.h"

#include <QtGui/QAction>
#include <QtWidgets/QLabel>

const char* const InsertFileNameTagPage::kPatterns[] = {
    "%FNAME",       "%FNAME-%YEAR", "%FNAME-%FDAT", "%FDAT-%FNAME",
    "%FNAME %DIMS", "%FNAME %MOVD", "%YEAR-%FNAME", "%FDAT",
};

// The array takes its bound from its initializer, so the count follows when a pattern is added or
// removed; the eight entries now give 8.
int InsertFileNameTagPage::PatternCount()
{
    return int(std::size(kPatterns));
}

InsertFileNameTagPage::InsertFileNameTagPage(QWidget* parent) : KwUITablePage(parent)
{
    SetPageTitle(KwLocalize(QStringLiteral("EDITOR > FILE-NAME-PATTERN > TITLE")));
}

void InsertFileNameTagPage::OnInitPage()
{
    KwUITablePage::OnInitPage();
    SetTableContentMode(0);
    // Rows are added only while section 0 is empty, so a repeated call doesn't duplicate them;
    // rows already there keep the examples they were given.
    if (GetNumberOfCells(0) == 0) {
        AddStaticSection(QString(), KwLocalize(QStringLiteral("EDITOR > FILE-NAME-PATTERN > FOOTER")));
        for (const char* pattern : kPatterns) {
            auto* cell = new KwTableCell(KwTableCell::Style::Value1);
            cell->setObjectName(QString::fromLatin1(pattern));
            cell->GetTextLabel()->setText(QString::fromLatin1(pattern));
            // What the pattern gives for the current item, as an example: on two lines where the
            // inspector is narrow (the row holds them).
            QLabel* example = cell->GetDetailTextLabel();
            example->setWordWrap(true);
            example->setText(ExpandFileNamePattern(QString::fromLatin1(pattern)));
            AddStaticCell(cell, 52);
        }
    }
    auto* cancelAction = new QAction(COMMON_STR_CANCEL, this);
    cancelAction->setObjectName(QStringLiteral("fileNamePatternCancel"));
    connect(cancelAction, &QAction::triggered, this, [this] { OnCancelNavButton(); });
    SetBarItems({cancelAction}, {});
    cancel = true;
}

void InsertFileNameTagPage::OnCellSelected(KwCellPath path)
{
    KwUITablePage::OnCellSelected(path);
    Watermark* edited = gMainPanel ? gMainPanel->GetEditedWatermark() : nullptr;
    // With no main panel, no edited record, or a kind without export options, nothing is stored
    // and the page stays open.
    if (!edited || !WatermarkKinds::Draws(edited->type, WatermarkDrawing::ExportOptions)) return;
    KwTableCell* cell = GetCellAt(path);
    if (!cell || !cell->GetTextLabel()) return;
    // The title is the stored value, so it must stay the raw pattern: a translated or decorated
    // title would end up in the record.
    edited->exportFileNamePattern = KwStr(cell->GetTextLabel()->text());
    KwApp_DismissPage(this);
}

void InsertFileNameTagPage::OnCancelNavButton()
{
    if (AppSettingsPanel::IsUISoundOn()) KwApp_PlaySound(KwSoundCode("UIca"), false);
    KwApp_DismissPage(this);
}

// Without a main panel the pattern is expanded with default-constructed facts.
QString InsertFileNameTagPage::ExpandFileNamePattern(const QString& pattern)
{
    return FileNamePattern_Expand(pattern, gMainPanel ? gMainPanel->GetFileNamePatternFacts()
                                                      : FileNamePatternFacts());
}
