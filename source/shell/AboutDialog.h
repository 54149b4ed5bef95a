#pragma once

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

class QLabel;

// The About window: the program's name, "Version <version> (<build>)", the rights notice and the
// libraries the program links with their licences. One at a time: showing it again brings the open one
// to the front. Main thread.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    // The notice shown under the version.
    static constexpr const char* kRightsNotice =
        "Copyright © 2026 the Tessaro+ developers. Tessaro+ is built on the libraries below, each used under "
        "its own licence.";

    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    // Shows the window over the parent (or brings the open one to the front) and answers it.
    static AboutDialog* Show(QWidget* parent);
    // The open window, or null.
    static AboutDialog* Current();

    // "Version <version> (<build>)", an empty line and the notice.
    static QString MessageText(const QString& version, const QString& build, const QString& notice);
    // The libraries the program links (from the build's link set), each with its licence.
    static QList<QPair<QString, QString>> LinkedLibraries();

    QLabel* GetMessageLabel() const { return message_; }
    QLabel* GetLibrariesLabel() const { return libraries_; }

private:
    QLabel* message_ = nullptr;
    QLabel* libraries_ = nullptr;
};
