#include "core/KwPrint.h"
#include "core/KwCrc.h"
#include "core/KwRandom.h"
#include "platform/PlatformBundle.h"

#include <gtest/gtest.h>

#include <zlib.h>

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
    KwPrint("");
    testing::internal::CaptureStderr();
    prints();
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(KwPrint, EntriesPrefixesAndContinuation)
{
    EXPECT_EQ(Captured([] { KwPrint("value %d of %@", 3, "x"); }), Prefix() + "value 3 of x\n");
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

TEST(KwCrc, CaseInsensitiveNameHash)
{
    EXPECT_EQ(KwStrGetCrcNoCase(nullptr), 0);
    EXPECT_EQ(KwStrGetCrcNoCase(""), 0);
    EXPECT_EQ(KwStrGetCrcNoCase("\xFF"), 0);
    for (const char* text : {"abc", "ABC", "aBc"})
        EXPECT_EQ(KwStrGetCrcNoCase(text), static_cast<int>(0xA3830348));
    const char upper[] = "STRASSE";
    const int expected = static_cast<int>(crc32(0, reinterpret_cast<const Bytef*>(upper), 7));
    EXPECT_EQ(KwStrGetCrcNoCase("stra\xC3\x9F"
                                "e"),
              expected);
    EXPECT_NE(KwStrGetCrcNoCase("MAIN"), KwStrGetCrcNoCase("MAIN2"));
}

TEST(KwRandom, SeededAndInRange)
{
    EXPECT_NE(randomizeSeed0, 0u);
    EXPECT_EQ(KwRandomUniform(0), 0u);
    EXPECT_EQ(KwRandomUniform(1), 0u);
    bool seen[10] = {};
    for (int i = 0; i < 1000; ++i) {
        const uint32_t r = KwRandomUniform(10);
        ASSERT_LT(r, 10u);
        seen[r] = true;
        const double unit = KwRandomUnit();
        ASSERT_GE(unit, 0.0);
        ASSERT_LE(unit, 1.0);
    }
    for (bool s : seen) EXPECT_TRUE(s);
}
