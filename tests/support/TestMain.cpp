// Shared test entry point: every test binary runs inside a Qt application object and with its
// data, cache and settings folders pointed at a private temporary folder, so that tests never
// touch the user's own files. It also works in an empty folder of its own: a test that leaves a file in
// the working folder (a relative path) fails the program, named in its output.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(TESSARO_TEST_STRING_TABLES)
#include "imaging/KwImagingInstall.h"
#endif
#if defined(TESSARO_TEST_SERVICES)
#include "core/KwService.h"
#endif
#if defined(TESSARO_TEST_PAGES)
#include "appkit/KwPagePresentation.h"
#endif

#include <functional>
#include <vector>

#if defined(TESSARO_TEST_WIDGETS)
#include <QtWidgets/QApplication>
using TestApplication = QApplication;
#elif defined(TESSARO_TEST_GUI)
#include <QtGui/QGuiApplication>
using TestApplication = QGuiApplication;
#else
using TestApplication = QCoreApplication;
#endif

// Blocks that system libraries keep for the life of the process are not ours to mend: libx265 (the HEVC
// encoder behind libheif) and fontconfig (its caches). The leak checker of the sanitizer build passes over
// them; our own leaks are still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\nleak:libfontconfig.so\n";
}

namespace {

// After each test: what it left in the working folder is named and removed, and the program fails.
class WorkingFolderWatch : public ::testing::EmptyTestEventListener
{
public:
    explicit WorkingFolderWatch(QString folder) : folder_(std::move(folder)) {}
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        QDir dir(folder_);
        const QStringList left =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (left.isEmpty()) return;
        failed_ = true;
        std::fprintf(stderr, "%s.%s left in the working folder: %s\n", test.test_suite_name(), test.name(),
                     qPrintable(left.join(QStringLiteral(", "))));
        for (const QString& name : left)
            if (!dir.remove(name)) QDir(dir.filePath(name)).removeRecursively();
    }
    bool Failed() const { return failed_; }

private:
    const QString folder_;
    bool failed_ = false;
};

#if defined(TESSARO_TEST_SERVICES)
// What tests install (services, fakes, the libraries' installs, page classes) is put back after each test
// and after each suite (what its SetUpTestSuite installed): every test finds the process as the program's
// start left it, whichever tests ran before it, in one process or one suite at a time.
class InstallsRestorer : public ::testing::EmptyTestEventListener
{
public:
    void OnTestSuiteStart(const ::testing::TestSuite&) override { suite_ = Save(); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { Restore(suite_); }
    void OnTestStart(const ::testing::TestInfo&) override { test_ = Save(); }
    void OnTestEnd(const ::testing::TestInfo&) override { Restore(test_); }

private:
    using Saved = std::vector<std::function<void()>>;
    static Saved Save()
    {
        Saved saved{KwServiceBase::SaveAll()};
#if defined(TESSARO_TEST_PAGES)
        saved.push_back(KwApp_SaveRegisteredPages());
#endif
        return saved;
    }
    static void Restore(Saved& saved)
    {
        for (const auto& restore : saved) restore();
        saved.clear();
    }
    Saved suite_, test_;
};
#endif

QtMessageHandler gPreviousHandler = nullptr;
std::atomic<bool> gNamedCallFailedOutsideTests{false};

// Every call by name (QMetaObject::invokeMethod with a name, a connection by signature) that fails at run
// time fails the test that made it: Qt only logs it.
void FailOnNamedCallMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
    static const char* const kFailures[] = {"No such method", "No such signal", "No such slot",
                                            "QMetaObject::invokeMethod:"};
    for (const char* failure : kFailures) {
        if (!message.contains(QLatin1String(failure))) continue;
        if (::testing::UnitTest::GetInstance()->current_test_info())
            ADD_FAILURE() << "A call by name failed: " << message.toStdString();
        else
            gNamedCallFailedOutsideTests = true;
        return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) return 2;
    const QByteArray root = home.path().toUtf8();
    for (const char* sub : {"data", "cache", "config", "appgroup", "pictures", "work"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("TESSARO_TEST_APP_GROUP_PATH", (root + "/appgroup").constData(), 1);
    setenv("TESSARO_TEST_HOME", root.constData(), 1);
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const QString work = home.path() + QStringLiteral("/work");
    if (!QDir::setCurrent(work)) return 2;

    TestApplication app(argc, argv);
#if defined(TESSARO_TEST_STRING_TABLES)
    // Above the core, the texts come from the application's string tables, as after the start-up.
    KwImaging_InstallStringTables();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    auto* watch = new WorkingFolderWatch(work);
    ::testing::UnitTest::GetInstance()->listeners().Append(watch); // owned by the list
#if defined(TESSARO_TEST_SERVICES)
    ::testing::UnitTest::GetInstance()->listeners().Append(new InstallsRestorer);
#endif
    gPreviousHandler = qInstallMessageHandler(FailOnNamedCallMessages);
    const int result = RUN_ALL_TESTS();
    if (gNamedCallFailedOutsideTests) {
        std::fprintf(stderr, "A call by name failed outside the tests (see the log above).\n");
        return result == 0 ? 1 : result;
    }
    return result != 0 ? result : watch->Failed() ? 1 : 0;
}
