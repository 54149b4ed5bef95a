#pragma once

#include <QtCore/QLocale>

#include <clocale>
#include <string>

// Runs a block of a test under another locale: the C library's (the process locale that Qt sets from the
// environment) and Qt's default locale, both restored at the end of the scope.
class TestLocaleScope
{
public:
    // cLocale is a C library locale name such as "de_DE.UTF-8"; IsApplied() tells whether it exists.
    TestLocaleScope(const char* cLocale, const QLocale& qtLocale)
        : savedC(std::setlocale(LC_ALL, nullptr) ? std::setlocale(LC_ALL, nullptr) : "C")
    {
        applied = cLocale == nullptr || std::setlocale(LC_ALL, cLocale) != nullptr;
        QLocale::setDefault(qtLocale);
    }
    ~TestLocaleScope()
    {
        std::setlocale(LC_ALL, savedC.c_str());
        QLocale::setDefault(savedQt);
    }
    TestLocaleScope(const TestLocaleScope&) = delete;
    TestLocaleScope& operator=(const TestLocaleScope&) = delete;

    bool IsApplied() const { return applied; }

private:
    std::string savedC;
    QLocale savedQt;
    bool applied = false;
};
