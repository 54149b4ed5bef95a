/*
 * Drives KwIniFile through its whole cycle: text enters by Parse, Load, the path constructor or
 * SetStr, and leaves through the getters or as the bytes that Save puts on disk. The helpers Load
 * and Save go straight to KwFileLoad and KwFileSave, so file text is compared without passing
 * through the class under test. Parse reports trouble by throwing a KwStatus, which ParseCode
 * turns into a number, while the class's own Load and Save return a result. The tests that write
 * use different names in the temp directory, so they do not disturb one another.
 */
#include "support/TestLocaleScope.h"

#include "core/KwFile.h"
#include "core/KwIniFile.h"
#include "core/KwStatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

KwFilePath TempFile(const char* name)
{
    return KwFilePath::GetTempPath(KwStr(name));
}

std::string Load(const KwFilePath& path)
{
    char* block = nullptr;
    const int size = KwFileLoad(path, &block);
    std::string text(block ? block : "", static_cast<size_t>(size));
    std::free(block);
    return text;
}

// Returns void because ASSERT_TRUE leaves by a plain return. A failed write therefore ends this
// helper but not the test that called it.
void Save(const KwFilePath& path, const std::string& text)
{
    ASSERT_TRUE(KwFileSave(path, text.data(), static_cast<long long>(text.size())));
}

// The code thrown by Parse, 0 when it parsed.
int ParseCode(KwIniFile& ini, const char* text)
{
    try {
        ini.Parse(text);
    } catch (const KwStatus& status) {
        return status.GetCode();
    }
    return 0;
}

std::string Get(KwIniFile& ini, const char* section, const char* key, const char* fallback = "<none>")
{
    char value[256];
    return ini.GetStr(section, key, value, sizeof value, fallback);
}

TEST(KwIniFileTest, LoadAndSaveReverseKeysAndKeepSections)
{
    const KwFilePath path = TempFile("order.ini");
    Save(path, ";comment\nroot=1\n[A]\nk1=1\r\nk2=2\n[ B ] x = y  \n\n[A]\nk3=3");
    KwIniFile ini;
    ASSERT_TRUE(ini.Load(path));
    EXPECT_EQ(ini.GetSectionCount(), 3);
    EXPECT_EQ(Get(ini, nullptr, "root"), "1") << "keys before the first header are read";
    EXPECT_EQ(Get(ini, "b", "X"), "y") << "a key on the header's line";
    EXPECT_EQ(Get(ini, "A", "k3"), "<none>") << "the first of two sections of one name is read";
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(Load(path), "[A]\n\nk2=2\nk1=1\n\n\n[B]\n\nx=y\n\n\n[A]\n\nk3=3\n");

    // A load and save turns the keys of a section round but keeps the sections in order: the file
    // now holds k2 before k1, so this second pass writes k1 first.
    KwIniFile again(path.GetChars());
    ASSERT_TRUE(again.Save(path));
    EXPECT_EQ(Load(path), "[A]\n\nk1=1\nk2=2\n\n\n[B]\n\nx=y\n\n\n[A]\n\nk3=3\n");

    KwIniFile built;
    built.SelectSection("[%s]", "MAIN");
    built.SetStr("MAIN", "first", "1");
    built.SetStr("MAIN", "second", "2");
    // Another spelling of the names hits the same entry: the value becomes one, while the key
    // keeps its first spelling and its place.
    built.SetStr("main", "FIRST", "one");
    built.SetStr("Empty", nullptr, nullptr);
    built.SetStr(nullptr, "rootkey", "never written");
    built.SetStr("E", "k", "");
    ASSERT_TRUE(built.Save(path));
    EXPECT_EQ(Load(path), "[MAIN]\n\nsecond=2\nfirst=one\n\n\n[Empty]\n\n\n\n[E]\n\nk=\n");
    (void)KwFileDelete(path);
}

TEST(KwIniFileTest, MalformedLinesStopTheParse)
{
    struct Case
    {
        const char* text;
        int code;
    };
    // An empty value needs its line break: k= at the end of the text fails, k= followed by a
    // newline passes. A header must close on its own line and hold more than blanks.
    const Case cases[] = {
        {"[A]\nk=", KW_ERR_MALFORMED},     {"[A]\nk=\n", 0},
        {"[A]\nk=  \t", KW_ERR_MALFORMED}, {"[A]\nno equals sign\nz=1", KW_ERR_MALFORMED},
        {"[A]\n=v", KW_ERR_MALFORMED},     {"[]", KW_ERR_MALFORMED},
        {"[  \t]", KW_ERR_MALFORMED},      {"[\nA]", KW_ERR_MALFORMED},
        {"[", KW_ERR_MALFORMED},           {"[A", KW_ERR_MALFORMED},
        {"[ Main ] ; note\n", 0},          {"", 0},
    };
    for (const Case& c : cases) {
        KwIniFile ini;
        EXPECT_EQ(ParseCode(ini, c.text), c.code) << c.text;
    }

    KwIniFile ini;
    EXPECT_EQ(ParseCode(ini, "[A]\nk=v\nbroken\n[B]\nz=1"), KW_ERR_MALFORMED);
    EXPECT_EQ(Get(ini, "A", "k"), "v") << "what came before stays";
    EXPECT_EQ(ini.GetSectionCount(), 1);

    KwIniFile empty;
    EXPECT_EQ(ParseCode(empty, "[A]\nk=\n"), 0);
    EXPECT_EQ(Get(empty, "A", "k"), "") << "an empty value is not the default";

    KwIniFile bom;
    EXPECT_EQ(ParseCode(bom, "\xEF\xBB\xBF[A]\nk=v\n"), KW_ERR_MALFORMED)
        << "a byte-order mark starts a key line";
}

TEST(KwIniFileTest, AMalformedFileIsNotOverwrittenBySaveWithoutPath)
{
    const KwFilePath path = TempFile("broken.ini");
    const std::string broken = "[A]\nk=v\nbroken line\n[B]\nz=1\n";
    Save(path, broken);
    KwIniFile ini;
    // A failed Load keeps what it had read but no path, so the Save below has no target and the
    // bytes on disk stay as they were.
    EXPECT_FALSE(ini.Load(path));
    EXPECT_EQ(Get(ini, "A", "k"), "v");
    EXPECT_TRUE(ini.GetPath().IsEmpty());
    EXPECT_FALSE(ini.Save());
    EXPECT_EQ(Load(path), broken);

    const char withNul[] = "[A]\nk=v\n\0[B]\nz=1\n";
    Save(path, std::string(withNul, sizeof withNul - 1));
    // The part before the NUL would parse by itself; accepting it would let a later Save drop [B].
    EXPECT_FALSE(ini.Load(path)) << "a NUL byte hides the rest of the file";
    EXPECT_FALSE(ini.Save());

    EXPECT_FALSE(ini.Load(TempFile("missing.ini")));
    EXPECT_EQ(ini.GetSectionCount(), 0);
    (void)KwFileDelete(path);
}

TEST(KwIniFileTest, SelectionFindsSections)
{
    KwIniFile ini;
    ASSERT_EQ(ParseCode(ini, "[ Main ]\nk=main\n[S1]\nk=1\n[S2]\nk=2\n[S3]\nk=3\n"), 0);
    for (const char* name : {"MAIN", "[MAIN]", "main"}) {
        ini.SelectSection(name);
        EXPECT_EQ(ini.GetStr("k", "?"), "main") << name;
    }
    // Indexes count from 0 over the headers in file order: Main is 0, so 3 is S3. An index out of
    // range, such as 9, finds nothing even when a section is named.
    ini.SelectSectionAt(3);
    EXPECT_EQ(Get(ini, "MAIN", "k"), "3") << "the index wins over the name";
    ini.SelectSectionAt(9);
    EXPECT_EQ(Get(ini, "MAIN", "k"), "<none>");
    ini.SelectSection("[");
    EXPECT_EQ(ini.GetStr("k", "root default"), "root default");
    ini.SelectSection("[S2]");
    char small[4];
    EXPECT_STREQ(ini.GetStr("k", small, sizeof small, nullptr), "2");
    EXPECT_EQ(ini.GetNSStr("k", QString()), QStringLiteral("2"));
    EXPECT_EQ(ini.GetNSStr("S1", "k", QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.GetNSStr("S1", "missing", QStringLiteral("dflt")), QStringLiteral("dflt"));
}

// Sections of many keys (a long list of ids) and files of many sections are found through indexes:
// the rules stay those of the short ones (the first section of a name, the newest key of a name,
// names ignoring case).
TEST(KwIniFileTest, LongSectionsAndManySectionsFollowTheSameRules)
{
    std::string text = "[List]\n";
    for (int i = 0; i < 300; ++i) text += "key " + std::to_string(i) + "=" + std::to_string(i) + "\n";
    text += "KEY 7=newest\n[list]\nkey 1=second section\n";
    for (int i = 0; i < 300; ++i) text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    KwIniFile ini;
    ASSERT_EQ(ParseCode(ini, text.c_str()), 0);
    EXPECT_EQ(Get(ini, "LIST", "key 1"), "1");
    EXPECT_EQ(Get(ini, "list", "Key 7"), "newest");
    EXPECT_EQ(Get(ini, "List", "key 300"), "<none>");
    EXPECT_EQ(Get(ini, "s299", "k"), "299");
    // The lookups above have already run, one of them missing key 300, so this shows that later
    // lookups see additions and changes.
    ini.SetStr("List", "key 300", "added");
    ini.SetStr("List", "key 2", "changed");
    EXPECT_EQ(Get(ini, "List", "key 300"), "added");
    EXPECT_EQ(Get(ini, "List", "key 2"), "changed");
    ini.SetStr("New", "k", "new");
    EXPECT_EQ(Get(ini, "NEW", "k"), "new");
    EXPECT_EQ(ini.GetSectionCount(), 303);
}

TEST(KwIniFileTest, ValuesDecodeAndRoundTrip)
{
    KwIniFile ini;
    // A semicolon starts a comment when a blank or tab stands before it, outside quotes: a;b stays
    // whole, a ;note becomes a. Quotes protect the text but remain part of the value.
    ASSERT_EQ(ParseCode(ini, "[V]\n"
                             "note=a ;note\n"
                             "plain=a;b\n"
                             "lead=;x\n"
                             "quoted=\"x ;y\" ;z\n"
                             "tabbed=a\t;b\n"
                             "trail=abc ; ;\n"),
              0);
    struct Case
    {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"note", "a"},          {"plain", "a;b"}, {"lead", ";x"},
        {"quoted", "\"x ;y\""}, {"tabbed", "a"},  {"trail", "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(ini, "V", c.key), c.expected) << c.key;

    const KwFilePath path = TempFile("values.ini");
    KwIniFile out;
    // Newline, return, tab and semicolon could upset the line format, so Save writes them as the
    // bytes 1 to 4 and reading turns them back.
    out.SetStr("V", "special", "line\nreturn\rtab\tsemi;end");
    out.SetStr("V", "spaced", "  inner  ");
    out.SetStr("V", "utf8", "Grüße ☺");
    ASSERT_TRUE(out.Save(path));
    // The literal is split after \x04 because the e of end is a hex digit and would be drawn into
    // the escape.
    EXPECT_EQ(Load(path), "[V]\n\nutf8=Grüße ☺\nspaced=  inner  \nspecial=line\x01return\x02tab\x03semi\x04"
                          "end\n");
    KwIniFile in(path.GetChars());
    EXPECT_EQ(Get(in, "V", "special"), "line\nreturn\rtab\tsemi;end");
    EXPECT_EQ(Get(in, "V", "spaced"), "inner") << "blanks at the ends do not survive";
    EXPECT_EQ(Get(in, "V", "utf8"), "Grüße ☺");
    (void)KwFileDelete(path);
}

TEST(KwIniFileTest, LongValuesAreCutAtACharacterBoundary)
{
    KwIniFile ini;
    std::string value(131070, 'a');
    // The value is 131072 bytes, one over the limit. Cutting at 131071 would leave half of the
    // last character, so 131070 bytes come back.
    value += "é"; // two bytes across the limit of 131071
    ini.SetStr("L", "k", value.c_str());
    std::string read = ini.GetNSStr("L", "k", QString()).toStdString();
    EXPECT_EQ(read, std::string(131070, 'a'));

    char small[4];
    // The text takes 4 bytes. A buffer of 4 leaves room for 3, a and the two-byte character; a
    // buffer of 3 leaves room for 2, so that character is dropped whole.
    ini.SetStr("L", "s", "aéb");
    EXPECT_STREQ(ini.GetStr("L", "s", small, sizeof small, nullptr), "a\xC3\xA9");
    char tiny[3];
    EXPECT_STREQ(ini.GetStr("L", "s", tiny, sizeof tiny, nullptr), "a") << "never half a character";
}

TEST(KwIniFileTest, BooleansAndNumbers)
{
    KwIniFile ini;
    ASSERT_EQ(ParseCode(ini,
                        "[N]\nt1=TRUE\nt2=undefined\nt3=-1\nt4=7\nf1=False\nf2=0\nf3=no\nf4=yes\nempty=\n"
                        "num=0.954\nabc=abc\nexp=-1.5e3xyz\n"),
              0);
    // The defaults in both loops are the opposite of the expected answer, so falling back to them
    // would be caught. The word yes reads as false here and undefined as true.
    for (const char* key : {"t1", "t2", "t3", "t4"}) {
        EXPECT_TRUE(ini.GetBool("N", key, false)) << key;
    }
    for (const char* key : {"f1", "f2", "f3", "f4"}) {
        EXPECT_FALSE(ini.GetBool("N", key, true)) << key;
    }
    EXPECT_TRUE(ini.GetBool("N", "empty", true));
    EXPECT_TRUE(ini.GetBool("N", "missing", true));
    EXPECT_FALSE(ini.GetBool("N", "missing", false));

    TestLocaleScope german("de_DE.UTF-8", QLocale(QLocale::German));
    EXPECT_DOUBLE_EQ(ini.GetFloat("N", "num", 1), 0.954) << "read in the C locale";
    // Text that is no number gives 0, an empty value gives the default, and letters after a number
    // are ignored: -1.5e3xyz is -1500.
    EXPECT_EQ(ini.GetFloat("N", "abc", 5), 0);
    EXPECT_EQ(ini.GetFloat("N", "empty", 5), 5);
    EXPECT_EQ(ini.GetFloat("N", "exp", 5), -1500);
}

TEST(KwIniFileTest, UnreadableNamesAreNotWritten)
{
    const KwFilePath path = TempFile("names.ini");
    KwIniFile ini;
    ini.SetStr("good", "k", "1");
    // These names would not read back as they were set: ] closes a header early, = ends a key, [
    // opens a header and a line break splits the line. Save leaves them out and still succeeds.
    ini.SetStr("bad]name", "k", "1");
    ini.SetStr("good", "a=b", "1");
    ini.SetStr("good", "[x", "1");
    ini.SetStr("good", "line\nbreak", "1");
    ini.SetStr("good", "", "1");
    ASSERT_TRUE(ini.Save(path));
    EXPECT_EQ(Load(path), "[good]\n\nk=1\n");
    (void)KwFileDelete(path);
}

TEST(KwIniFileTest, SaveIsSafe)
{
    const KwFilePath path = TempFile("safe.ini");
    Save(path, "[old]\nk=1\n");
    KwIniFile ini;
    ini.SetStr("new", "k", "2");
    KwStatus status;
    // Nothing can be created at this place under /proc, whatever the user's rights, so the save
    // must fail and say so in the status.
    EXPECT_FALSE(ini.Save(KwFilePath("/proc/self/no-such/x.ini"), &status));
    EXPECT_TRUE(status.IsFailure());

    // Two threads saving one file: the file is always one of the two texts, whole.
    auto saver = [&](const char* value) {
        KwIniFile own;
        for (int i = 0; i < 200; ++i) own.SetStr("S", KwStr("key%d", i), value);
        for (int i = 0; i < 20; ++i) static_cast<void>(own.Save(path));
    };
    std::thread a(saver, "aaaa"), b(saver, "bb");
    a.join();
    b.join();
    KwIniFile read(path.GetChars());
    ASSERT_TRUE(read.GetPath().AintPathEmpty());
    const std::string first = Get(read, "S", "key0");
    for (int i = 0; i < 200; ++i) EXPECT_EQ(Get(read, "S", KwStr("key%d", i)), first);
    (void)KwFileDelete(path);
}

} // namespace
