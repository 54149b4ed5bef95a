/*
 * Builds the warning dialog's widgets and leaves the explanation empty, to be filled by the code
 * that opens the dialog. That code finds the text view by its tag, so the tag matters more than
 * the layout around it. The widgets are children of the page and go with it.
 */
#include "WatermarkNameWarningPage.h"

#include "appkit/KwViewProps.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

WatermarkNameWarningPage::WatermarkNameWarningPage(QWidget* parent) : KwPage(parent)
{
    resize(320, 180);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    icon_ = new QLabel(QStringLiteral("\u26A0"), this);
    icon_->setObjectName(QStringLiteral("nameWarningSign"));
    icon_->setFixedSize(36, 36);
    icon_->setAlignment(Qt::AlignCenter);
    QFont big = icon_->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    icon_->setFont(big);
    icon_->setStyleSheet(QStringLiteral("color: #e0a000;"));
    head->addWidget(icon_);
    title_ = new QLabel(KwLocalize(QStringLiteral("EDITOR > NAME-WARNING-TITLE")), this);
    title_->setObjectName(QStringLiteral("nameWarningTitle"));
    title_->setWordWrap(true);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    // The title takes the width left beside the fixed sign and wraps within it.
    head->addWidget(title_, 1);
    layout->addLayout(head);

    text_ = new QTextEdit(this);
    text_->setObjectName(QStringLiteral("nameWarningText"));
    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setAcceptRichText(false);
    text_->setMinimumHeight(40);
    // OnTapNameWarning in the properties panel looks the view up by this tag and fills nothing
    // when it is not found.
    KwViewProps::SetTag(text_, kTextTag);
    // The text view takes the spare height; the head and the foot keep theirs.
    layout->addWidget(text_, 1);

    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    ok_ = new QPushButton(COMMON_STR_OK, this);
    ok_->setObjectName(QStringLiteral("nameWarningOk"));
    ok_->setMinimumWidth(96);
    // As the default button, OK answers the Enter key.
    ok_->setDefault(true);
    KwViewProps::SetTag(ok_, 0);
    foot->addWidget(ok_);
    layout->addLayout(foot);
}
