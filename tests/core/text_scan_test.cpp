/*
 * Checks the text scanning functions on small literal inputs. The reader tests write their text to
 * a temporary file, open it and call a reader until it returns 0; two helpers wrap that loop for
 * files and for string streams. Calls on one open file share its position, so the order of
 * expectations within such a test is part of the test. The scanner and tokenizer tests need no
 * file: they check values, defaults and the returned pointer, which is either the place to go on
 * from or null at the end.
 */
#include "core/text_scan.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A text file of the given content in a folder of its own, removed afterwards.
class TempText {
public:
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for several objects in one process.
    explicit TempText(const std::string& content) {
        dir_ = std::filesystem::temp_directory_path() /
               ("kelmu_text_scan_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "setup.txt").string();
        // Binary mode keeps "\r\n" as given. The unnamed stream closes at the end of the
        // statement, so the content is written out before a test opens the file.
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TempText() {
        std::error_code ec;
        // The form with an error code does not throw on a failed removal; an exception leaving a
        // destructor would end the test program.
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::filesystem::path dir_;
    std::string path_;
};

// Collects the lines ReadDataLine accepts. The open is checked with EXPECT because ASSERT returns
// without a value and cannot stand in a function that returns a vector. The file object is
// declared after the folder, so it is destroyed before the folder is removed.
std::vector<std::string> DataLines(const std::string& content) {
    TempText t(content);
    QZ_TextFile f;
    EXPECT_TRUE(f.Open(t.Path()));
    std::vector<std::string> lines;
    char buffer[256];
    while (ReadDataLine(buffer, f, sizeof buffer))
        lines.emplace_back(buffer);
    return lines;
}

std::vector<std::string> ArchiveLines(const std::string& content) {
    std::istringstream in(content);
    std::vector<std::string> lines;
    char buffer[256];
    while (ReadDataLineArchive(buffer, in, sizeof buffer))
        lines.emplace_back(buffer);
    return lines;
}

} // namespace

// ---------------------------------------------------------------- line readers

struct LineRuleCase {
    const char* line;     // one line of a set-up file, with its line end
    const char* accepted; // what ReadDataLine leaves in the buffer; null: skipped
};

TEST(ReadDataLine, CommentAndBlankRules) {
    const LineRuleCase cases[] = {
        {"    \n", nullptr},      // only blanks
        {"\t \n", nullptr},       // blanks and tabs
        {"\n", nullptr},          // empty
        {"   # note\n", nullptr}, // '#' after blanks
        {"*star\n", nullptr},
        {"/\n", nullptr}, // only a slash
        {"!bang\n", nullptr},
        {"%percent\n", nullptr},
        {"x\n", "x"}, // one character is enough
        {"5\n", "5"},
        {"   1 2 3\n", "   1 2 3"}, // leading blanks kept, line feed cut
        {"a # not a comment\n", "a # not a comment"},
        {"K=1\r\n", "K=1"},     // a CRLF file reads like a LF file
        {" [END]\n", " [END]"}, // not at the first character: an ordinary line
    };
    for (const auto& c : cases) {
        // The extra line shows that a rejected line is passed over and does not end the input:
        // "\n" must give {"next"}, "x\n" must give {"x", "next"}.
        std::vector<std::string> lines = DataLines(std::string(c.line) + "next\n");
        std::vector<std::string> expected;
        if (c.accepted)
            expected.emplace_back(c.accepted);
        expected.emplace_back("next");
        EXPECT_EQ(lines, expected) << "line: " << c.line;
    }
}

TEST(ReadDataLine, EndMarkerEndsInput) {
    EXPECT_EQ(DataLines("a=1\n[END]\nb=2\n"), std::vector<std::string>{"a=1"});
    EXPECT_EQ(DataLines("a=1\n[END] of the set-up\nb=2\n"), std::vector<std::string>{"a=1"});
    // The outer parentheses keep the macro from splitting the braced list at its commas; a list of
    // one element needs none.
    EXPECT_EQ(DataLines("a=1\n [END]\nb=2\n"), (std::vector<std::string>{"a=1", " [END]", "b=2"}));
    EXPECT_EQ(DataLines("last line without end"), std::vector<std::string>{"last line without end"});
}

TEST(ReadDataLine, LongLineComesInPieces) {
    TempText t("abcdefghij\n");
    QZ_TextFile f;
    ASSERT_TRUE(f.Open(t.Path()));
    // Room for four characters and the terminator, so ten letters arrive as 4 + 4 + 2.
    char buffer[5];
    std::vector<std::string> pieces;
    while (ReadDataLine(buffer, f, sizeof buffer))
        pieces.emplace_back(buffer);
    EXPECT_EQ(pieces, (std::vector<std::string>{"abcd", "efgh", "ij"}));
}

TEST(ReadDataLine, CStreamForm) {
    TempText t("# title\n 7 8\n");
    std::FILE* f = std::fopen(t.Path().c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buffer[256];
    // The title line is passed over inside this call, so the first result is already the data
    // line.
    ASSERT_EQ(ReadDataLine(buffer, f, sizeof buffer), 1);
    EXPECT_STREQ(buffer, " 7 8");
    EXPECT_EQ(ReadDataLine(buffer, f, sizeof buffer), 0);
    std::fclose(f);
    // A null stream counts as the end of input. The cast gives the null pointer the type that
    // selects this overload.
    EXPECT_EQ(ReadDataLine(buffer, static_cast<std::FILE*>(nullptr), sizeof buffer), 0);
}

// Unlike ReadDataLine, which accepts "5", this reader wants at least two characters. The marker
// ends the input here too, so "after" must not appear.
TEST(ReadDataLineArchive, Rules) {
    // One-character lines are skipped here, '*' is no comment, nothing is cut.
    EXPECT_EQ(ArchiveLines("5\nab\n*x\n#c\n  \n/\n  yz\r\n[END]\nafter\n"),
              (std::vector<std::string>{"ab", "*x", "  yz"}));
}

TEST(ReadTrimmedLine, OneLineAtATime) {
    TempText t("  abc\n\n[END]\n");
    QZ_TextFile f;
    ASSERT_TRUE(f.Open(t.Path()));
    char buffer[256];
    // The two leading blanks stay in the buffer but are not counted, hence 3 for a text of five
    // characters.
    EXPECT_EQ(ReadTrimmedLine(buffer, f, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "  abc");
    // An empty line, the marker and the end of the file give the same 0, so a loop that stops at 0
    // would also stop at an empty line.
    EXPECT_EQ(ReadTrimmedLine(buffer, f, sizeof buffer), 0); // empty line
    EXPECT_EQ(ReadTrimmedLine(buffer, f, sizeof buffer), 0); // [END]
    EXPECT_EQ(ReadTrimmedLine(buffer, f, sizeof buffer), 0); // end of file
}

TEST(NumericBlock, StopsAtClosingTagOrCount) {
    const std::string text = "1 2 3\n4 5\n</values>\n9\n";
    {
        TempText t(text);
        QZ_TextFile f;
        ASSERT_TRUE(f.Open(t.Path()));
        int v[10] = {};
        // Three values from the first line and two from the second; the closing tag then ends the
        // block before the ten places are filled.
        EXPECT_EQ(ReadIntArray(f, v, 10), 5);
        EXPECT_EQ(v[4], 5);
        char buffer[256];
        ASSERT_EQ(ReadDataLine(buffer, f, sizeof buffer), 1); // the closing line was consumed
        EXPECT_STREQ(buffer, "9");
    }
    {
        TempText t(text);
        QZ_TextFile f;
        ASSERT_TRUE(f.Open(t.Path()));
        double v[4] = {};
        // The fourth value fills the array in the middle of "4 5". The 5 is dropped with its line,
        // and the next read starts at the closing tag.
        EXPECT_EQ(ReadDoubleArray(f, v, 4), 4);
        EXPECT_EQ(v[3], 4.0);
        char buffer[256];
        ASSERT_EQ(ReadDataLine(buffer, f, sizeof buffer), 1); // closing line left unread
        EXPECT_STREQ(buffer, "</values>");
    }
    // Without a closing tag the end of the stream ends the block. The blank after 2.5 must not
    // count as a value.
    std::istringstream in("# header\n1.5 2.5 \n3.5\n");
    float v[10] = {};
    EXPECT_EQ(ReadFloatArray(in, v, 10), 3);
    EXPECT_FLOAT_EQ(v[2], 3.5f);
}

TEST(NumericBlock, ScanFloatsCountsScannerCalls) {
    float v[8] = {};
    EXPECT_EQ(ScanFloats("1 2.5 -3", v, 8), 3);
    EXPECT_FLOAT_EQ(v[1], 2.5f);
    EXPECT_EQ(ScanFloats("1 2 3 4", v, 2), 2);
    EXPECT_EQ(ScanFloats(nullptr, v, 8), 0);
}

TEST(SkipToLineContaining, FindsDataLine) {
    TempText t("# SWITCH_DEF in a comment\nfirst\nSWITCH_DEF 3\n");
    QZ_TextFile f;
    ASSERT_TRUE(f.Open(t.Path()));
    char buffer[256];
    // The first line holds the word too, but comment lines are not searched, so the match is the
    // third line.
    EXPECT_EQ(SkipToLineContaining(buffer, f, "SWITCH_DEF"), 1);
    EXPECT_STREQ(buffer, "SWITCH_DEF 3");
    EXPECT_EQ(SkipToLineContaining(buffer, f, "SWITCH_DEF"), 0);
}

// ---------------------------------------------------------------- key scanners

TEST(KeyScanners, NumbersAfterKey) {
    // The last argument comes back for a null text, for a missing key and for a key with no number
    // behind it.
    EXPECT_EQ(ScanIntAfterKey(nullptr, "M=", 7), 7);
    EXPECT_EQ(ScanIntAfterKey("x=1", "M=", 7), 7);
    EXPECT_EQ(ScanIntAfterKey("M=abc", "M=", 7), 7);
    EXPECT_EQ(ScanIntAfterKey("N= 12 M=3", "N=", 7), 12);
    EXPECT_DOUBLE_EQ(ScanDoubleAfterKey("x=1.5 M=2.5", "M=", 0), 2.5);
    // The first match of the key counts: "=" already matches in "x=1.5", while "M=" passes over
    // it.
    EXPECT_DOUBLE_EQ(ScanDoubleAfterKey("x=1.5 M=2.5", "=", 0), 1.5);
    EXPECT_FLOAT_EQ(ScanFloatAfterKey("t0=-0.25", "t0=", 1), -0.25f);
    EXPECT_EQ(ScanLongAfterKey("n=123456789", "n=", 0), 123456789L);
    EXPECT_EQ(ScanInt64AfterKey("pos=9000000000123", "pos=", 0), INT64_C(9000000000123));
}

TEST(KeyScanners, StringsAfterKey) {
    // A comma, the end of the text, a closing quote, a semicolon and '<' each end the value; a
    // blank or quote before it is dropped.
    for (const char* text : {"K=abc,def", "K=abc", "K=\"abc\" more", "K= abc;x", "K=abc<tag>"})
        EXPECT_EQ(ScanStringAfterKey(text, "K=", "dflt"), "abc") << text;
    EXPECT_EQ(ScanStringAfterKey("L=abc", "K=", "dflt"), "dflt");
    EXPECT_EQ(ScanStringAfterKey(nullptr, "K=", "dflt"), "dflt");

    // An empty pair of quotes is a value that was found, so the default must not replace it.
    EXPECT_EQ(ScanQuotedAfterKey("K=\"\"", "K=", "dflt"), "");
    EXPECT_EQ(ScanQuotedAfterKey("K=\"two words\" tail", "K=", "dflt"), "two words");
    EXPECT_EQ(ScanQuotedAfterKey("K= open to end", "K=", "dflt"), "open to end");
    EXPECT_EQ(ScanQuotedAfterKey("nothing", "K=", "dflt"), "dflt");

    EXPECT_EQ(ScanBoolAfterKey("a=TRUE", "a=", -1), 1);
    EXPECT_EQ(ScanBoolAfterKey("a=False", "a=", -1), 0);
    EXPECT_EQ(ScanBoolAfterKey("a=yes", "a=", -1), -1);

    EXPECT_EQ(ScanTagTextAfterKey("<n>text here</n>", "<n>", " "), "text here");
    // The characters of the last argument are cut from the end of the value. The blank inside
    // "text here" above stays.
    EXPECT_EQ(ScanTagTextAfterKey("n=text ;; ", "n=", " ;"), "text");
    EXPECT_EQ(ScanTagTextAfterKey("m=1", "n=", " "), "");
}

// ---------------------------------------------------------------- fixed columns

TEST(FixedColumns, ReadsAndRestores) {
    char line[] = "WID2 2021/03/01   12 end";
    // Columns count from 0 and both ends belong to the field: 16 to 19 hold "  12".
    EXPECT_EQ(ReadFixedInt(line, 16, 19, -1), 12);
    EXPECT_EQ(ReadFixedInt(line, 15, 16, -1), -1); // only blanks
    EXPECT_STREQ(line, "WID2 2021/03/01   12 end");
    EXPECT_DOUBLE_EQ(ReadFixedDouble("  1.25e3xx", 0, 7, 0), 1250.0);
    EXPECT_FLOAT_EQ(ReadFixedFloat("123456", 2, 3, 0), 34.0f);
    char buffer[16];
    EXPECT_STREQ(CopyColumns("abcdefgh", 2, 4, buffer), "cde");
}

// A header line cut short must not be read or written past its end.
TEST(FixedColumns, ShortLineStaysInBounds) {
    const char* whole = "12";
    char* line = new char[std::strlen(whole) + 1]; // exactly sized: ASan sees any overrun
    std::strcpy(line, whole);
    EXPECT_EQ(ReadFixedInt(line, 0, 9, -1), 12);
    EXPECT_EQ(ReadFixedInt(line, 5, 9, -1), -1);
    EXPECT_DOUBLE_EQ(ReadFixedDouble(line, 1, 30, 0), 2.0);
    char buffer[32];
    EXPECT_STREQ(CopyColumns(line, 1, 20, buffer), "2");
    EXPECT_STREQ(CopyColumns(line, 4, 20, buffer), "");
    EXPECT_EQ(CopyColumns(line, 0, 40), "12");
    EXPECT_STREQ(line, "12");
    // Reached even after a failed check, because EXPECT goes on where ASSERT would leave the
    // function and leak the block.
    delete[] line;
}

TEST(FixedColumns, CopyPadded) {
    char out[8];
    // The destination needs the width plus one byte for the terminator: here 5 + 1 of its 8 bytes.
    CopyPadded(out, "ab", 5);
    EXPECT_STREQ(out, "ab   ");
    CopyPadded(out, "abcdefg", 4);
    EXPECT_STREQ(out, "abcd");
}

// ---------------------------------------------------------------- field scanners

TEST(FieldScanners, ScanAndMoveOn) {
    int v = -1;
    // The result points behind the separator, and a run of separators counts as one, so the two
    // commas lead straight to "34".
    const char* p = ScanIntField("  12,,34", ',', v);
    EXPECT_EQ(v, 12);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "34");
    p = ScanIntField(p, ',', &v);
    EXPECT_EQ(v, 34);
    EXPECT_EQ(p, nullptr);
    v = 5;
    p = ScanIntField("x,7", ',', v); // unreadable: unchanged, still moves on
    EXPECT_EQ(v, 5);
    EXPECT_STREQ(p, "7");
    EXPECT_EQ(ScanIntField(static_cast<const char*>(nullptr), ',', v), nullptr);
    double d = 0;
    EXPECT_STREQ(ScanDoubleField("1.5 2", ' ', d), "2");
    EXPECT_DOUBLE_EQ(d, 1.5);
    float f = 0;
    EXPECT_EQ(ScanFloatField("2.5", ' ', f), nullptr);
    EXPECT_FLOAT_EQ(f, 2.5f);
}

TEST(FieldScanners, SkipFields) {
    const char* text = "12,, 34";
    // One skip stops right behind the first comma. A second skip passes the other comma and the
    // blank, takes "34" as its field and reaches the end, hence null.
    EXPECT_EQ(SkipFields(text, 1), text + 3);
    EXPECT_EQ(SkipFields(text, 2), nullptr);
    EXPECT_STREQ(SkipFields("a;b c\td", 3), "d");
    EXPECT_EQ(SkipFields(static_cast<const char*>(nullptr), 1), nullptr);
}

TEST(FieldScanners, ScanFloatListAndCut) {
    char text[] = "1\t 2  3";
    float v[5] = {};
    EXPECT_EQ(ScanFloatList(text, ' ', v, 5), 3);
    EXPECT_FLOAT_EQ(v[2], 3.0f);
    // The scan changes its input: the tab has become a blank. The text must therefore be a
    // writable array, not a literal.
    EXPECT_STREQ(text, "1  2  3");
    char csv[] = "4,5,x,6";
    // The unreadable "x" ends the list, so the 6 behind it is not reached.
    EXPECT_EQ(ScanFloatList(csv, ',', v, 5), 2);
    EXPECT_EQ(ScanFloatList(csv, ',', v, 1), 1);

    char line[] = "name@12.5";
    double d = 0;
    EXPECT_EQ(CutAtDoubleValue(line, "@", d), 1);
    EXPECT_DOUBLE_EQ(d, 12.5);
    EXPECT_STREQ(line, "name");
    char other[] = "name@abc";
    EXPECT_EQ(CutAtDoubleValue(other, "@", d), 0);
    EXPECT_STREQ(other, "name@abc");
}

// ---------------------------------------------------------------- tokenizers

TEST(Tokenizers, NextToken) {
    std::string token;
    const char* p = NextToken("a,,b", ',', token);
    EXPECT_EQ(token, "a");
    ASSERT_NE(p, nullptr);
    // Null comes together with the last token, so the token has to be used before the pointer is
    // tested.
    p = NextToken(p, ',', token);
    EXPECT_EQ(token, "b");
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(NextToken(",a", ',', token), nullptr);
    EXPECT_EQ(token, "");
    EXPECT_EQ(NextToken("", ',', token), nullptr);
    EXPECT_EQ(token, "");
    EXPECT_EQ(NextToken(static_cast<const char*>(nullptr), ',', token), nullptr);
}

// A text ending in blanks used to hand the same blanks back for ever.
TEST(Tokenizers, NextTokenWalkOverTrailingBlanksEnds) {
    std::string token;
    std::vector<std::string> tokens;
    const char* p = "a,b  ";
    // The guard turns a walk that makes no progress into a failed check instead of an endless
    // loop.
    for (int guard = 0; p && guard < 10; ++guard) {
        p = NextToken(p, ',', token);
        tokens.push_back(token);
    }
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", ""}));
}

TEST(Tokenizers, GetNthAndTrimmed) {
    std::string token;
    GetNthToken("x|y|z", '|', token, 1);
    EXPECT_EQ(token, "y");
    GetNthToken("x|y|z", '|', token, 5);
    EXPECT_EQ(token, "");

    std::vector<std::string> words;
    const char* p = "  ab cd   ef  ";
    while (p) {
        p = NextTrimmedToken(p, ' ', token);
        words.push_back(token);
    }
    // Trailing blanks give one last empty token.
    EXPECT_EQ(words, (std::vector<std::string>{"ab", "cd", "ef", ""}));
    EXPECT_EQ(NextTrimmedToken("", ' ', token), nullptr);
    EXPECT_EQ(token, "");
}

TEST(Tokenizers, CopyUntilAndBetween) {
    std::string out;
    EXPECT_EQ(CopyUntilChar("key=value", '=', out), 3);
    EXPECT_EQ(out, "key");
    EXPECT_EQ(CopyUntilChar("novalue", '=', out), 7);
    EXPECT_EQ(CopyUntilChar("=v", '=', out), 0);
    const char* text = "name [unit] rest";
    const char* close = CopyBetweenChars(text, '[', ']', out);
    EXPECT_EQ(out, "unit");
    // The result points at the closing bracket itself, index 10, not behind it.
    EXPECT_EQ(close, text + 10);
    EXPECT_EQ(CopyBetweenChars("no brackets", '[', ']', out), nullptr);
    EXPECT_EQ(CopyBetweenChars("[open", '[', ']', out), nullptr);
}

TEST(Trim, BlanksTabsCommas) {
    char a[] = "value ,\t ";
    TrimTrailingBlanks(a);
    EXPECT_STREQ(a, "value");
    char b[] = " ,\tvalue";
    TrimLeadingBlanks(b);
    EXPECT_STREQ(b, "value");
    // Moving "value" to the front puts its terminator at index 5. Indices 6 and 7 held 'u' and
    // 'e', and must be cleared as well.
    EXPECT_EQ(b[6], '\0');
    EXPECT_EQ(b[7], '\0');
}

TEST(TextFile, BlockReadAndCrlf) {
    TempText t("ab\r\ncd\n");
    QZ_TextFile f;
    ASSERT_TRUE(f.Open(t.Path(), kOpenRead | kOpenBinary));
    char raw[16] = {};
    EXPECT_EQ(f.Read(raw, sizeof raw), 7u);
    EXPECT_EQ(std::string(raw), "ab\r\ncd\n");
    EXPECT_EQ(f.GetLength(), 7);
    QZ_TextFile missing;
    EXPECT_FALSE(missing.Open(t.Path() + ".none"));
    EXPECT_FALSE(missing.IsOpen());
}

TEST(TextFile, WriteCreateSeekAndStringLines) {
    TempText t("");
    const std::string path = t.Path() + ".out";
    {
        QZ_TextFile f;
        EXPECT_FALSE(f.Open(path, kOpenWrite)); // writing without create needs the file
        ASSERT_TRUE(f.Open(path, kOpenWrite | kOpenCreate));
        EXPECT_TRUE(f.WriteString("one\r\ntwo\n"));
    }
    QZ_TextFile f;
    ASSERT_TRUE(f.Open(path));
    std::string line;
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "two");
    EXPECT_FALSE(f.ReadString(line));
    // "one\r\n" takes five bytes, so offset 5 is the start of "two".
    ASSERT_TRUE(f.Seek(5, SEEK_SET));
    EXPECT_EQ(f.GetPosition(), 5);
    char buffer[8];
    // The buffer form keeps the line feed that the string form above cuts off.
    ASSERT_NE(f.ReadString(buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "two\n");
    std::remove(path.c_str());
}
