/*
 * Checks what KwPrint writes to standard error, comparing it with exact expected text. Prefix
 * builds the start of an entry from the platform's display name, while Captured resets the printer
 * and collects whatever a callable prints. The tests cover how calls join into one entry, where
 * long messages end, and prints from several threads.
 */
#include "core/KwPrint.h"
#include "platform/PlatformBundle.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string Prefix()
{
    return "\xE2\x80\xA2 " + PlatformBundle::DisplayName().toStdString() + ": ";
}

// Runs the prints with standard error captured; starts from a fresh entry.
template <typename F>
std::string Captured(F prints)
{
    // Runs before the capture, so the newline it prints stays out of the result and an entry left
    // open earlier cannot swallow the first prefix.
    KwPrint("");
    testing::internal::CaptureStderr();
    prints();
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(KwPrint, EntriesPrefixesAndContinuation)
{
    EXPECT_EQ(Captured([] { KwPrint("value %d of %@", 3, "x"); }), Prefix() + "value 3 of x\n");
    // A trailing newline or \b leaves the entry open, so the next call continues it without a
    // prefix.
    EXPECT_EQ(Captured([] {
                  KwPrint("a\n");
                  KwPrint("b");
              }),
              Prefix() + "a\nb\n");
    EXPECT_EQ(Captured([] {
                  KwPrint("50%%\b");
                  KwPrint("done");
                  KwPrint("next");
              }),
              Prefix() + "50%\bdone\n" + Prefix() + "next\n");
    EXPECT_EQ(Captured([] { KwPrint(""); }), "\n");
    EXPECT_EQ(Captured([] { KwPrint(nullptr); }), "\n");
    EXPECT_EQ(Captured([] { KwPrint("say \"hi\""); }), Prefix() + "say \xC2\xABhi\xC2\xBB\n");
}

TEST(KwPrint, LongMessagesAreCut)
{
    // Of 200000 characters 131071 remain, which is 2^17 - 1; prefix and final newline come on top.
    const std::string out = Captured([] { KwPrint("%@", std::string(200000, 'x')); });
    EXPECT_EQ(out, Prefix() + std::string(131071, 'x') + "\n");
}

TEST(KwPrint, ThreadsNeverShareAnEntry)
{
    const std::string out = Captured([] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 50; ++i) KwPrint("t%d-%d", t, i);
            });
        for (std::thread& thread : threads) thread.join();
    });
    size_t lines = 0;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(out.compare(at, Prefix().size(), Prefix()), 0);
        ++lines;
        at = end + 1;
    }
    EXPECT_EQ(lines, 200u);
}
