/*
 * Pins the byte format that KwWriteBuffer produces and KwReadBuffer consumes, along with buffer
 * growth, limits and failures. Written runs a writer on a new buffer and copies the bytes out, so
 * that whole records can be compared. Successful reads advance pos, and ThrownCode turns a refusal
 * into a code that can be compared. Items carry no type in the stream, so a reader has to ask for
 * them in the order they were written.
 */
#include "core/KwFile.h"
#include "core/KwMem.h"
#include "core/KwReadBuffer.h"
#include "core/KwStatus.h"
#include "core/KwStr.h"
#include "core/KwWriteBuffer.h"
#include "support/TestThrownCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Written(const std::function<void(KwWriteBuffer&)>& write)
{
    KwWriteBuffer buffer;
    write(buffer);
    return Bytes(buffer.data, buffer.data + buffer.length);
}

TEST(KwRecordStreamTest, WritesItemsByteExact)
{
    struct Case
    {
        const char* name;
        std::function<void(KwWriteBuffer&)> write;
        Bytes expected;
    };
    // Numbers are little-endian. A version is the marker ED FE BA AB followed by a float: 100 is
    // 0x42C80000, stored as 00 00 C8 42. WriteStr stores the byte count without the terminator,
    // then the text and a zero byte. WriteNSStr does the same with the count negated, so 3 becomes
    // -3, or FD FF FF FF. A zero count is followed by nothing, not even a terminator.
    const Case cases[] = {
        {"version 100",
         [](KwWriteBuffer& b) { b.WriteVersion(100); },
         {0xED, 0xFE, 0xBA, 0xAB, 0x00, 0x00, 0xC8, 0x42}},
        {"string abc", [](KwWriteBuffer& b) { b.WriteStr("abc"); }, {3, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"empty string", [](KwWriteBuffer& b) { b.WriteStr(""); }, {0, 0, 0, 0}},
        {"null string", [](KwWriteBuffer& b) { b.WriteStr(nullptr); }, {0, 0, 0, 0}},
        {"invalid UTF-8", [](KwWriteBuffer& b) { b.WriteStr("a\xC3"); }, {0, 0, 0, 0}},
        {"platform string",
         [](KwWriteBuffer& b) { b.WriteNSStr(QStringLiteral("abc")); },
         {0xFD, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 0}},
        {"empty platform string", [](KwWriteBuffer& b) { b.WriteNSStr(QString()); }, {0, 0, 0, 0}},
        {"raw text", [](KwWriteBuffer& b) { b.WriteZStr("abc"); }, {'a', 'b', 'c'}},
        {"empty raw text", [](KwWriteBuffer& b) { b.WriteZStr(""); }, {}},
        {"int and float",
         [](KwWriteBuffer& b) {
             b.WriteInt(-2);
             b.WriteFloat(1.0f);
         },
         {0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F}},
        {"booleans",
         [](KwWriteBuffer& b) {
             b.WriteBool(true);
             b.WriteBool(false);
         },
         {1, 0}},
        {"raw run", [](KwWriteBuffer& b) { b.WriteData("\0\1", 2); }, {0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(Written(c.write), c.expected) << c.name;
}

TEST(KwRecordStreamTest, GrowsByOneStepThatAlwaysFits)
{
    KwWriteBuffer buffer(16, 1024);
    // Set by hand so that a four-byte append crosses the end: 14 + 4 = 18 exceeds 16, and one step
    // gives 16 + 1024 = 1040.
    buffer.length = 14;
    buffer.WriteInt(7);
    EXPECT_EQ(buffer.capacity, 1040);
    EXPECT_EQ(buffer.length, 18);

    KwWriteBuffer small(4, 2);
    const char big[100] = {};
    small.WriteData(big, 100);
    EXPECT_EQ(small.capacity, 104) << "a step smaller than the append grows by the append";

    KwWriteBuffer failing(4, 16);
    failing.WriteInt(1);
    unsigned char* const block = failing.data;
    // Makes the growth fail, and is set back to 0 so that later allocations work again. The failed
    // write must leave block, capacity and length as they were, which keeps the first int
    // readable.
    KwMemSimulateFailures(1);
    EXPECT_EQ(ThrownCode([&] { failing.WriteInt(2); }), KW_ERR_NO_MEMORY);
    KwMemSimulateFailures(0);
    EXPECT_EQ(failing.data, block);
    EXPECT_EQ(failing.capacity, 4);
    EXPECT_EQ(failing.length, 4);

    KwWriteBuffer huge(8, 16);
    // No memory stands behind these two sizes, so the write has to fail before it touches data.
    huge.capacity = INT32_MAX - 2; // a size that cannot grow within 32 bits
    huge.length = INT32_MAX - 2;
    EXPECT_EQ(ThrownCode([&] { huge.WriteInt(1); }), KW_ERR_NO_MEMORY);
    // Puts back sizes that match the real block before the buffer is destroyed.
    huge.capacity = 8;
    huge.length = 0;
}

// Ten thousand records of small items, as a large store writes them: the block grows by a share of
// what it holds (a handful of moves, not one per kilobyte) and every item reads back as written.
TEST(KwRecordStreamTest, TenThousandRecordsGrowGeometricallyAndReadBack)
{
    constexpr int kRecords = 10000;
    KwWriteBuffer out;
    int growths = 0;
    std::int32_t lastCapacity = out.capacity;
    out.WriteVersion(103);
    for (int i = 0; i < kRecords; ++i) {
        out.WriteInt(i);
        out.WriteFloat(float(i) / 8.f);
        out.WriteBool(i % 3 == 0);
        out.WriteStr(QStringLiteral("Mark %1 — “%2”").arg(i).arg(i * 7).toUtf8().constData());
        out.WriteNSStr(QStringLiteral("50% off #%1").arg(i));
        // Compared once per record, so several growths within one record would count as one.
        if (out.capacity != lastCapacity) {
            ++growths;
            lastCapacity = out.capacity;
        }
    }
    EXPECT_GT(out.length, 400000);
    // For 400000 bytes, steps of 1024 would take about 390 growths, far above this limit.
    EXPECT_LT(growths, 40) << "the block grows by a fixed step";

    KwReadBuffer in(out.data, out.length);
    EXPECT_EQ(in.ReadVersion(100, 103), 103.f);
    for (int i = 0; i < kRecords; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(in.ReadInt(), i);
        ASSERT_EQ(in.ReadFloat(), float(i) / 8.f);
        ASSERT_EQ(in.ReadBool(), i % 3 == 0);
        const QByteArray text = QStringLiteral("Mark %1 — “%2”").arg(i).arg(i * 7).toUtf8();
        // The count is in UTF-8 bytes, not characters: the dash and each curly quote take three.
        // The read asks for one byte more to include the terminator.
        ASSERT_EQ(in.ReadInt(), text.size());
        ASSERT_STREQ(reinterpret_cast<const char*>(in.Read(int(text.size()) + 1)), text.constData());
        const QByteArray name = QStringLiteral("50% off #%1").arg(i).toUtf8();
        // The negative count is what tells a platform string from one written by WriteStr.
        ASSERT_EQ(in.ReadInt(), -int(name.size()));
        ASSERT_STREQ(reinterpret_cast<const char*>(in.Read(int(name.size()) + 1)), name.constData());
    }
    EXPECT_EQ(in.Remaining(), 0);
}

TEST(KwRecordStreamTest, ReadsPrimitivesAndRefusesMalformedOnes)
{
    // Bytes 0 to 3 are a bare int32 of 100, bytes 4 to 11 a marked version of 141.5 (0x430D8000),
    // and the last four are single booleans.
    const unsigned char bytes[] = {0x64, 0, 0, 0, 0xED, 0xFE, 0xBA, 0xAB, 0x00, 0x80, 0x0D, 0x43, 1, 3, 2, 0};
    KwReadBuffer reader(bytes, sizeof bytes);
    EXPECT_EQ(reader.ReadVersion(0, 100), 100.0f) << "a bare int32 is a legacy version";
    EXPECT_EQ(ThrownCode([&] { reader.ReadVersion(0, 141); }), KW_ERR_MALFORMED) << "141.5 is above 141";
    EXPECT_EQ(reader.pos, 4) << "a refused version leaves the position";
    EXPECT_EQ(reader.ReadVersion(0, 142), 141.5f);
    EXPECT_TRUE(reader.ReadBool());
    EXPECT_TRUE(reader.ReadBool()) << "any odd byte is true";
    // The byte is 2: even but not zero, so it is neither true nor false. The refusal leaves pos on
    // it, and the test steps over it by hand.
    EXPECT_EQ(ThrownCode([&] { reader.ReadBool(); }), KW_ERR_MALFORMED);
    EXPECT_EQ(reader.pos, 14);
    reader.pos = 15;
    EXPECT_FALSE(reader.ReadBool());
    EXPECT_EQ(ThrownCode([&] { reader.ReadBool(); }), KW_ERR_MALFORMED) << "past the end";

    KwReadBuffer shortBuffer(bytes, 3);
    EXPECT_EQ(ThrownCode([&] { shortBuffer.ReadInt(); }), KW_ERR_MALFORMED);
    EXPECT_EQ(shortBuffer.pos, 0);
    // A length has to be positive; zero is refused even though bytes remain.
    EXPECT_EQ(ThrownCode([&] { shortBuffer.Read(0); }), KW_ERR_MALFORMED);
    EXPECT_EQ(ThrownCode([&] { shortBuffer.Read(-1); }), KW_ERR_MALFORMED);
    // From a non-zero position, pos + INT32_MAX no longer fits in 32 bits.
    shortBuffer.pos = 2;
    EXPECT_EQ(ThrownCode([&] { shortBuffer.Read(INT32_MAX); }), KW_ERR_MALFORMED)
        << "no overflow of the end test";

    // The first float is 0x7FC00000, a NaN. Comparisons with it are false, so a check for "below
    // the minimum or above the maximum" alone would let it pass. The second, at offset 8, is -1,
    // refused although the caller's minimum is -5.
    const unsigned char nan[] = {0xED, 0xFE, 0xBA, 0xAB, 0x00, 0x00, 0xC0, 0x7F,
                                 0xED, 0xFE, 0xBA, 0xAB, 0,    0,    0x80, 0xBF};
    KwReadBuffer versions(nan, sizeof nan);
    EXPECT_EQ(ThrownCode([&] { versions.ReadVersion(0, 1000); }), KW_ERR_MALFORMED) << "NaN";
    versions.pos = 8;
    EXPECT_EQ(ThrownCode([&] { versions.ReadVersion(-5, 1000); }), KW_ERR_MALFORMED) << "negative";
}

TEST(KwRecordStreamTest, ReadsWhatItWrites)
{
    KwWriteBuffer out;
    out.WriteVersion(102.5f);
    out.WriteInt(INT32_MIN);
    out.WriteFloat(-0.25f);
    out.WriteBool(true);
    out.WriteStr("héllo");
    KwReadBuffer in(out.data, out.length);
    EXPECT_EQ(in.ReadVersion(100, 103), 102.5f);
    EXPECT_EQ(in.ReadInt(), INT32_MIN);
    EXPECT_EQ(in.ReadFloat(), -0.25f);
    EXPECT_TRUE(in.ReadBool());
    // The é takes two bytes in UTF-8, so five characters count as 6, and 7 bytes are read with the
    // terminator.
    EXPECT_EQ(in.ReadInt(), 6);
    EXPECT_STREQ(reinterpret_cast<const char*>(in.Read(7)), "héllo");
    EXPECT_EQ(in.Remaining(), 0);
}

TEST(KwRecordStreamTest, StringRecordRoundTripsAndRefusesBadCounts)
{
    const Bytes abc = Written([](KwWriteBuffer& b) { KwStr("abc").Write(&b); });
    // Unlike WriteStr, a KwStr record counts the terminator, so "abc" is stored with 4 and not 3.
    EXPECT_EQ(abc, (Bytes{0xED, 0xFE, 0xBA, 0xAB, 0, 0, 0xC8, 0x42, 4, 0, 0, 0, 'a', 'b', 'c', 0}));
    const Bytes empty = Written([](KwWriteBuffer& b) { KwStr().Write(&b); });
    EXPECT_EQ(empty, (Bytes{0xED, 0xFE, 0xBA, 0xAB, 0, 0, 0xC8, 0x42, 0, 0, 0, 0}));

    for (const Bytes* record : {&abc, &empty}) {
        KwReadBuffer in(record->data(), static_cast<int>(record->size()));
        // Starts with other text, so a read that left the object alone would be noticed.
        KwStr text("old");
        text.Read(&in);
        EXPECT_EQ(text, record == &abc ? "abc" : "");
        EXPECT_EQ(in.Remaining(), 0);
    }

    struct Case
    {
        const char* name;
        Bytes record;
        int code;
        const char* text;
    };
    const Bytes marker{0xED, 0xFE, 0xBA, 0xAB, 0, 0, 0xC8, 0x42};
    auto with = [&](Bytes tail) {
        Bytes r = marker;
        r.insert(r.end(), tail.begin(), tail.end());
        return r;
    };
    // The limit is 0x6000000 bytes, and 01 00 00 06 is one above it. The float ending in CA 42 is
    // 101, a version this record does not accept. A refused record also clears the old text. A
    // count of 1 covers just the terminator, and when the last counted byte is not zero it is kept
    // as text.
    const Case cases[] = {
        {"count above 96 MiB", with({0x01, 0, 0, 0x06}), KW_ERR_MALFORMED, ""},
        {"negative count", with({0xFF, 0xFF, 0xFF, 0xFF}), KW_ERR_MALFORMED, ""},
        {"96 MiB claimed, bytes missing", with({0, 0, 0, 0x06, 'a'}), KW_ERR_MALFORMED, ""},
        {"cut short", with({4, 0, 0, 0, 'a', 'b'}), KW_ERR_MALFORMED, ""},
        {"version 101", {0xED, 0xFE, 0xBA, 0xAB, 0, 0, 0xCA, 0x42, 0, 0, 0, 0}, KW_ERR_MALFORMED, ""},
        {"count of 1", with({1, 0, 0, 0, 0}), 0, ""},
        {"invalid UTF-8 gives the empty string", with({3, 0, 0, 0, 0xC3, 0x28, 0}), 0, ""},
        {"no terminator stored", with({2, 0, 0, 0, 'x', 'y'}), 0, "xy"},
    };
    for (const Case& c : cases) {
        KwReadBuffer in(c.record.data(), static_cast<int>(c.record.size()));
        KwStr text("old");
        EXPECT_EQ(ThrownCode([&] { text.Read(&in); }), c.code) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }

    // The largest count is accepted when its bytes are there.
    KwWriteBuffer big(0x6000000 + 16, 1024);
    big.WriteVersion(100);
    big.WriteInt(0x6000000);
    // Fills the block directly, which bypasses growth. The 16 spare bytes hold the 8-byte version
    // and the 4-byte count, so the text still fits; length is then advanced by hand.
    std::memset(big.data + big.length, 'z', 0x6000000 - 1);
    big.data[big.length + 0x6000000 - 1] = 0;
    big.length += 0x6000000;
    KwReadBuffer in(big.data, big.length);
    KwStr text;
    text.Read(&in);
    EXPECT_EQ(std::strlen(text), 0x6000000u - 1);
}

TEST(KwRecordStreamTest, LoadsAWholeFile)
{
    const KwFilePath path = KwFilePath::GetTempPath(KwStr("record-stream.bin"));
    ASSERT_TRUE(KwFileSave(path, "\x07\0\0\0", 4));
    KwReadBuffer in;
    ASSERT_TRUE(in.Load(path));
    EXPECT_TRUE(in.owns);
    EXPECT_EQ(in.ReadInt(), 7);
    // Comes after the last read, since it leaves data null.
    in.Destroy();
    EXPECT_EQ(in.data, nullptr);

    KwReadBuffer missing;
    // Load answers true for a file that does not exist, so its result cannot be used to detect
    // one; the failure shows at the first read.
    EXPECT_TRUE(missing.Load(KwFilePath::GetTempPath(KwStr("no-such-record.bin"))));
    EXPECT_EQ(ThrownCode([&] { missing.ReadInt(); }), KW_ERR_MALFORMED);
    (void)KwFileDelete(path);
}

} // namespace
