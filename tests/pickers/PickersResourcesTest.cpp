// The pickers' display texts: every key the pickers' code names has its English text in the string
// table, so no key shows as itself.
#include "core/KwLocalize.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(PickersResources, EveryKeyThePickersNameHasAText)
{
    const QDir source(QStringLiteral(TESSARO_TESTS_DIR "/../source/pickers"));
    const QStringList files = source.entryList({QStringLiteral("*.cpp")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    const QRegularExpression key(QStringLiteral("\"([A-Z0-9_-]+( > [A-Z0-9_-]+)+)\""));
    int found = 0;
    for (const QString& name : files) {
        QFile file(source.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = key.globalMatch(text); it.hasNext();) {
            const QString used = it.next().captured(1);
            ++found;
            EXPECT_NE(KwLocalize(used), used) << name.toStdString() << ": " << used.toStdString();
        }
    }
    EXPECT_GT(found, 30);
}

} // namespace
