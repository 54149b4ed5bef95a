#pragma once

#include "core/KwAppServices.h"
#include "core/KwFileFaults.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cerrno>
#include <vector>

// A disk that is full for some files: while the scope lives, every safe save (KwFileSave) of a file whose
// name is one of the given names fails with ENOSPC, leaving the old file whole, and the alerts presented
// meanwhile are recorded (the first button is chosen at once). Both are undone at scope end.
class FullDiskScope
{
public:
    struct Alert
    {
        QString title, message;
        QStringList buttons;
    };
    static inline std::vector<Alert> alerts;

    explicit FullDiskScope(QStringList names) : saved(gAppAlertPresenter)
    {
        alerts.clear();
        Fill(std::move(names));
        gAppAlertPresenter = &Present;
    }
    ~FullDiskScope()
    {
        KwFileFaults::Set(nullptr);
        gAppAlertPresenter = saved;
    }
    FullDiskScope(const FullDiskScope&) = delete;
    FullDiskScope& operator=(const FullDiskScope&) = delete;

    // The disk fills for these names only (none: it has room again).
    void Fill(QStringList names)
    {
        if (names.isEmpty()) {
            KwFileFaults::Set(nullptr);
            return;
        }
        KwFileFaults::Set([names](const QString& target) {
            for (const QString& name : names)
                if (target.endsWith(QLatin1Char('/') + name)) return ENOSPC;
            return 0;
        });
    }

private:
    static QObject* Present(const QString& title, const QString& message, const QStringList& buttons,
                            const KwAlertCompletion& completion)
    {
        alerts.push_back({title, message, buttons});
        if (completion) completion(0);
        return nullptr;
    }

    KwAppAlertPresenter saved;
};
