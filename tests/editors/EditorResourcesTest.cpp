// The editors' display texts: every key the editors' code names has its English text in the string
// table, so no key shows as itself.
#include "core/KwLocalize.h"
#include "platform/PlatformBundle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <gtest/gtest.h>

namespace {

TEST(EditorResources, EveryKeyTheEditorsNameHasAText)
{
    const QString resources = PlatformBundle::ResourcesPath();
    ASSERT_FALSE(resources.isEmpty());
    QFile table(resources + QStringLiteral("/strings/en.strings"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    QSet<QString> keys;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0 && !line.trimmed().startsWith('#'))
            keys.insert(QString::fromUtf8(line.left(equals)).trimmed());
    }
    const QDir source(QStringLiteral(TESSARO_TESTS_DIR "/../source/editors"));
    const QStringList files = source.entryList({QStringLiteral("*.cpp")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    // Keys: "AREA > KEY" texts in the code.
    const QRegularExpression key(QStringLiteral("\"([A-Z0-9-]+( > [A-Z0-9-]+)+)\""));
    int found = 0;
    for (const QString& name : files) {
        QFile file(source.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = key.globalMatch(text); it.hasNext();) {
            const QString used = it.next().captured(1);
            ++found;
            EXPECT_TRUE(keys.contains(used)) << name.toStdString() << ": " << used.toStdString();
            EXPECT_NE(KwLocalize(used), used) << used.toStdString();
        }
    }
    EXPECT_GT(found, 10);
}

} // namespace
