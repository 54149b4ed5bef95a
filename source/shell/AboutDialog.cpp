/*
 * Builds the About window from the version, the rights notice and a library table fixed at compile
 * time, with buttons that lead on to the help panel. The constructor turns the table into rich
 * text through LinkedLibraries and the version into plain text through MessageText. Show is the
 * way to keep a single window: it makes one when the shared pointer is null and otherwise brings
 * the open one forward.
 */
#include "AboutDialog.h"

#include "HelpPanel.h"

#include "appkit/KwApp.h"
#include "core/KwAppServices.h"
#include "platform/PlatformBundle.h"

#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

// Turns null by itself when the window is deleted on close, so Show then makes a new one and
// Current answers null.
QPointer<AboutDialog> gAboutDialog;

struct LinkedLibrary
{
    const char* name;
    const char* licence;
};

// The build's list is pasted in as initialisers, so each entry must be a braced pair of strings,
// name first; LinkedLibraries reads both as UTF-8.
constexpr LinkedLibrary kLinkedLibraries[] = {
#include "ShellLinkedLibraries.inc"
};

} // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(tr("About Tessaro+"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(480, 400);

    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    // The window's icon, else the desktop entry's picture; no picture at all leaves the place empty.
    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull())
        appIcon = QIcon(PlatformBundle::ResourcesPath() + QStringLiteral("/desktop/tessaro.svg"));
    const QPixmap picture = appIcon.pixmap(64, 64);
    if (!picture.isNull()) {
        icon->setPixmap(picture);
        header->addWidget(icon, 0, Qt::AlignTop);
    } else {
        // The label is already a child of the dialog but in no layout, so left visible it would
        // sit in the window's corner.
        icon->hide();
    }
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Tessaro+"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    texts->addWidget(title);
    message_ = new QLabel(MessageText(gAppVersion, gAppBuild, QString::fromUtf8(kRightsNotice)), this);
    message_->setObjectName(QStringLiteral("aboutMessage"));
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(message_);
    header->addLayout(texts, 1);
    layout->addLayout(header);

    auto* librariesTitle = new QLabel(tr("Libraries"), this);
    QFont bold = librariesTitle->font();
    bold.setBold(true);
    librariesTitle->setFont(bold);
    layout->addWidget(librariesTitle);
    QString rows;
    // Both texts are escaped because the label reads rich text: a "<" or "&" in a name would
    // otherwise be taken as markup.
    for (const auto& [name, licence] : LinkedLibraries())
        rows += QStringLiteral("<tr><td>%1</td><td style='padding-left:16px'>%2</td></tr>")
                    .arg(name.toHtmlEscaped(), licence.toHtmlEscaped());
    libraries_ = new QLabel(QStringLiteral("<table width='100%'>%1</table>").arg(rows), this);
    libraries_->setObjectName(QStringLiteral("aboutLibraries"));
    libraries_->setTextFormat(Qt::RichText);
    libraries_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    libraries_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(libraries_);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // The support mail and the report of the space the temporary files take.
    QPushButton* support = buttons->addButton(tr("Customer Support Report…"), QDialogButtonBox::ActionRole);
    support->setObjectName(QStringLiteral("aboutSupportButton"));
    // A button with the action role does not emit accepted, so the window stays open behind what
    // the click opens.
    connect(support, &QPushButton::clicked, this, [] { (void)HelpPanel::OpenCustomerSupport(QString()); });
    QPushButton* usage = buttons->addButton(tr("Temporary Files…"), QDialogButtonBox::ActionRole);
    usage->setObjectName(QStringLiteral("aboutUsageButton"));
    connect(usage, &QPushButton::clicked, this, [] { HelpPanel::OnAboutSystemUsage(true); });
    layout->addWidget(buttons);
}

AboutDialog::~AboutDialog() = default;

AboutDialog* AboutDialog::Show(QWidget* parent)
{
    // The parent counts when a window is made; an open one keeps the parent it has.
    if (!gAboutDialog) gAboutDialog = new AboutDialog(parent);
    gAboutDialog->show();
    gAboutDialog->raise();
    gAboutDialog->activateWindow();
    return gAboutDialog;
}

AboutDialog* AboutDialog::Current()
{
    return gAboutDialog;
}

QString AboutDialog::MessageText(const QString& version, const QString& build, const QString& notice)
{
    // One arg call fills the three places in a single pass, so a "%3" inside the version stays as
    // text. Version "2.1" and build "57" give "Version 2.1 (57)".
    return QStringLiteral("Version %1 (%2)\n\n%3").arg(version, build, notice);
}

QList<QPair<QString, QString>> AboutDialog::LinkedLibraries()
{
    QList<QPair<QString, QString>> libraries;
    for (const LinkedLibrary& library : kLinkedLibraries)
        libraries.append({QString::fromUtf8(library.name), QString::fromUtf8(library.licence)});
    return libraries;
}
