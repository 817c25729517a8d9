#include "ae/match_locate.h"
#include "ae/match_params.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

using kelmu_test::ReadText;
using kelmu_test::TempFolder;
using kelmu_test::WriteText;

namespace {

// A final line feed adds no empty entry, while an empty line in the middle keeps its place, so an
// index into the result is still a position in the file.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Ends the last line with a line feed too, so Lines(Join(x)) gives x back.
std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// The default file as written, line by line (index 0 is the title).
std::vector<std::string> DefaultLines(const TempFolder& folder) {
    MatchLocateParams p;
    SetMatchLocateDefaults(p);
    const std::string path = folder / "default_ML_CC_AE_pars.txt";
    EXPECT_EQ(WriteMatchLocateParams(path, p), 1);
    return Lines(ReadText(path));
}

MatchLocateParams ReadBack(const TempFolder& folder, const std::string& text) {
    MatchLocateParams p;
    SetMatchLocateDefaults(p);
    // These three have no line in the file. They get marker values after the defaults are set, so
    // a caller can see whether the read overwrote them.
    p.firstFile = 17;
    p.lastFile = 23;
    p.spare = 5;
    EXPECT_EQ(ReadMatchLocateParams(WriteText(folder / "case_pars.txt", text), p), 1);
    return p;
}

} // namespace

TEST(MatchParams, DefaultFileLineByLine) {
    TempFolder folder;
    const std::vector<std::string> lines = DefaultLines(folder);
    // The title and 28 fields. The test stops here on a wrong count, because the loop below reads
    // up to lines[28].
    ASSERT_EQ(lines.size(), 29u);
    EXPECT_EQ(lines[0].substr(0, 1), "!");
    // The comparison is exact, down to the spelling of the labels, the blanks on the left and the
    // number of decimals. A change of format in the writer has to be repeated here.
    const std::vector<std::string> expected = {
        "       P velocity Vx = 7.00", "       P velocity Vy = 7.00", "       P velocity Vz = 7.00",
        "          Time shift = 0.30", "       Time before P = 1.00", "        Time after P = 3.00",
        "     Interevent time = 50",   "         Tenper head = 0.00", "         Tenper tail = 0.30",
        "    Lower corn freq. = 0.10", "    Upper corn. freq = 3.00", " CC def. similar evt = 0.90",
        "       Threshold CC  = 0.50", "       Threshold SNR = 2.00", "Searching distance X = 0.50",
        "Searching distance Y = 0.50", "Searching distance Z = 0.50", "       Grid number X = 5",
        "       Grid number Y = 5",    "       Grid number Z = 5",    "       Template path = \"\"",
        "    AE waveform path = \"\"", "         Output path = \"\"", " Number of templates = 1000",
        " Max. number of evts = 1000", "         Output flag = 2",    "         Maximum Mid = 6",
        "Redo pre-detected ev = 0"};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i + 1], expected[i]) << "line " << i + 2;
    // Every "=" stands in one column.
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].find('='), 21u) << lines[i];
}

TEST(MatchParams, DefaultsReadBackAndPanelFieldsStay) {
    TempFolder folder;
    const MatchLocateParams p = ReadBack(folder, Join(DefaultLines(folder)));
    MatchLocateParams d;
    SetMatchLocateDefaults(d);
    // An empty value would give 250 and 12 for these two instead of 50 and 6, so equality shows
    // that the numbers were parsed and not filled in.
    EXPECT_EQ(p.intereventTime, d.intereventTime);
    EXPECT_EQ(p.maxMid, d.maxMid);
    EXPECT_EQ(p.templateCount, 1000);
    EXPECT_EQ(p.firstTemplate, -1);
    EXPECT_EQ(p.lastTemplate, -1);
    EXPECT_FLOAT_EQ(p.velocityZ, 7.0f);
    EXPECT_FLOAT_EQ(p.taperTail, 0.3f);
    EXPECT_EQ(p.gridY, 5);
    EXPECT_EQ(p.outputFlag, 2);
    EXPECT_EQ(p.redo, 0);
    // The default file has no line for demean or minChannels; both must come through the read with
    // their defaults.
    EXPECT_EQ(p.demean, 0);
    EXPECT_EQ(p.minChannels, 4);
    EXPECT_EQ(p.firstFile, 17);
    EXPECT_EQ(p.lastFile, 23);
    EXPECT_EQ(p.spare, 5);
}

// A written file reads back as it was written, the flags of the later lines included.
TEST(MatchParams, EveryFieldRoundTrips) {
    TempFolder folder;
    MatchLocateParams p;
    SetMatchLocateDefaults(p);
    // Each value set here differs from its default. Since q starts from the defaults, a field that
    // was not written or not read shows up as a mismatch.
    p.velocityX = 5.25f;
    p.velocityY = 6.5f;
    p.velocityZ = 4.75f;
    p.timeShift = 2.0f;
    p.timeBeforeP = 0.25f;
    p.timeAfterP = 1.5f;
    // A whole number, as this field is written without decimals (50 in the default file). The
    // other floats have at most two decimals, which is what the format keeps.
    p.intereventTime = 12.0f;
    p.taperHead = 0.05f;
    p.taperTail = 0.1f;
    p.lowerCorner = 1.5f;
    p.upperCorner = 20.0f;
    p.similarEventCC = 0.8f;
    p.ccThreshold = 0.45f;
    p.snrThreshold = 3.5f;
    p.searchX = 1.0f;
    p.searchY = 2.0f;
    p.searchZ = 3.0f;
    p.gridX = 2;
    p.gridY = 3;
    p.gridZ = 4;
    // The blank inside the path must survive, so a reader that stops at the first blank would fail
    // here.
    p.templatePath = "D:/my templates/";
    p.waveformPath = "/data/ae run/";
    p.outputPath = "out/";
    p.templateCount = -20;
    p.firstTemplate = 3;
    p.lastTemplate = 7;
    p.maxEvents = 300;
    p.outputFlag = 5;
    p.maxMid = 8;
    p.redo = 1;
    p.demean = 1;
    const std::string path = folder / "all_pars.txt";
    ASSERT_EQ(WriteMatchLocateParams(path, p), 1);
    MatchLocateParams q;
    SetMatchLocateDefaults(q);
    ASSERT_EQ(ReadMatchLocateParams(path, q), 1);
    EXPECT_EQ(q.velocityX, p.velocityX);
    EXPECT_EQ(q.velocityY, p.velocityY);
    EXPECT_EQ(q.velocityZ, p.velocityZ);
    EXPECT_EQ(q.timeShift, p.timeShift);
    EXPECT_EQ(q.timeBeforeP, p.timeBeforeP);
    EXPECT_EQ(q.timeAfterP, p.timeAfterP);
    EXPECT_EQ(q.intereventTime, p.intereventTime);
    // 0.05, 0.1, 0.8 and 0.45 have no exact binary form, so they are compared with a tolerance.
    // The floats compared with EXPECT_EQ, such as 5.25, are exact in binary.
    EXPECT_FLOAT_EQ(q.taperHead, p.taperHead);
    EXPECT_FLOAT_EQ(q.taperTail, p.taperTail);
    EXPECT_EQ(q.lowerCorner, p.lowerCorner);
    EXPECT_EQ(q.upperCorner, p.upperCorner);
    EXPECT_FLOAT_EQ(q.similarEventCC, p.similarEventCC);
    EXPECT_FLOAT_EQ(q.ccThreshold, p.ccThreshold);
    EXPECT_EQ(q.snrThreshold, p.snrThreshold);
    EXPECT_EQ(q.searchX, p.searchX);
    EXPECT_EQ(q.searchY, p.searchY);
    EXPECT_EQ(q.searchZ, p.searchZ);
    EXPECT_EQ(q.gridX, 2);
    EXPECT_EQ(q.gridY, 3);
    EXPECT_EQ(q.gridZ, 4);
    EXPECT_EQ(q.templatePath, p.templatePath);
    EXPECT_EQ(q.waveformPath, p.waveformPath);
    EXPECT_EQ(q.outputPath, p.outputPath);
    EXPECT_EQ(q.templateCount, -20);
    EXPECT_EQ(q.firstTemplate, 3);
    EXPECT_EQ(q.lastTemplate, 7);
    EXPECT_EQ(q.maxEvents, 300);
    EXPECT_EQ(q.outputFlag, 5);
    EXPECT_EQ(q.maxMid, 8);
    EXPECT_EQ(q.redo, 1);
    EXPECT_EQ(q.demean, 1);

    // A single template, or a range open at one end, reads back too.
    for (auto [first, last] : {std::pair{4, 4}, std::pair{5, -1}}) {
        // q is not reset between passes. In the second pass it still holds 4 as its last template,
        // so the expected -1 has to come from the read itself.
        p.firstTemplate = first;
        p.lastTemplate = last;
        ASSERT_EQ(WriteMatchLocateParams(path, p), 1);
        ASSERT_EQ(ReadMatchLocateParams(path, q), 1);
        EXPECT_EQ(q.firstTemplate, first);
        EXPECT_EQ(q.lastTemplate, last);
    }
}

TEST(MatchParams, LineEdgeCases) {
    TempFolder folder;
    const std::vector<std::string> base = DefaultLines(folder);
    // Empty values take the read defaults, not the defaults.
    {
        std::vector<std::string> l = base;
        // One line keeps a blank after the "=" and the other ends right at it; both count as
        // empty.
        l[7] = "     Interevent time = ";
        l[27] = "         Maximum Mid =";
        const MatchLocateParams p = ReadBack(folder, Join(l));
        EXPECT_EQ(p.intereventTime, 250.0f);
        EXPECT_EQ(p.maxMid, 12);
    }
    // Fields go by position: removing the time-shift line moves every later value one field up.
    {
        std::vector<std::string> l = base;
        // 0.77 occurs nowhere in the default file, so finding it in taperHead proves the shift.
        // The edit comes before the erase because index 9 refers to the full list.
        l[9] = "         Tenper tail = 0.77";
        l.erase(l.begin() + 4);
        const MatchLocateParams p = ReadBack(folder, Join(l));
        EXPECT_FLOAT_EQ(p.timeShift, 1.0f);   // the time-before-P value
        EXPECT_FLOAT_EQ(p.timeAfterP, 50.0f); // the interevent value
        EXPECT_FLOAT_EQ(p.taperHead, 0.77f);  // the taper-tail value
        EXPECT_EQ(p.maxMid, 0);               // the redo line's value
    }
    // Template counts: negative means on demand; a range on the same line.
    {
        std::vector<std::string> l = base;
        l[24] = " Number of templates = -50";
        EXPECT_EQ(ReadBack(folder, Join(l)).templateCount, -50);
        // The count must end at the first blank: 20, with the two ends of the range taken from the
        // rest of the line.
        l[24] = " Number of templates = 20 iTS=3 iTE=7";
        const MatchLocateParams p = ReadBack(folder, Join(l));
        EXPECT_EQ(p.templateCount, 20);
        EXPECT_EQ(p.firstTemplate, 3);
        EXPECT_EQ(p.lastTemplate, 7);
    }
    // A quoted path comes without its quotation marks.
    {
        std::vector<std::string> l = base;
        l[21] = "       Template path = \"D:/tm/\"";
        EXPECT_EQ(ReadBack(folder, Join(l)).templatePath, "D:/tm/");
    }
    // Later lines: "all" sets the redo flag, "mean" the demean flag, also from older files.
    {
        // Keeps the title and 27 fields and drops the redo line at index 28, so both flags can
        // only come from the lines added here.
        std::vector<std::string> l(base.begin(), base.begin() + 28);
        l.push_back("  Redo all = 1");
        l.push_back("  demean CC = 1");
        const MatchLocateParams p = ReadBack(folder, Join(l));
        EXPECT_EQ(p.redo, 1);
        EXPECT_EQ(p.demean, 1);
        l.push_back("[END]");
        // If this line were read, demean would go from 1 to 0.
        l.push_back("  mean = 0");
        EXPECT_EQ(ReadBack(folder, Join(l)).demean, 1) << "lines after [END] are not read";
    }
    // Too few lines: every missing field takes its read default.
    {
        // Keeps the title, Vx and Vy. The velocityY checked below is still the file's own 7.00;
        // the other fields checked after it have no line.
        std::vector<std::string> l(base.begin(), base.begin() + 3);
        l[1] = "       P velocity Vx = 3.5";
        const MatchLocateParams p = ReadBack(folder, Join(l));
        EXPECT_FLOAT_EQ(p.velocityX, 3.5f);
        EXPECT_FLOAT_EQ(p.velocityY, 7.0f);
        EXPECT_EQ(p.intereventTime, 250.0f);
        EXPECT_EQ(p.maxMid, 12);
        EXPECT_EQ(p.templatePath, "");
    }
}

TEST(MatchParams, FailuresChangeNothing) {
    TempFolder folder;
    MatchLocateParams p;
    SetMatchLocateDefaults(p);
    p.velocityX = 1.25f;
    // p holds a value unlike the default 7.0, so a read that resets the struct before opening the
    // file would be noticed.
    EXPECT_EQ(ReadMatchLocateParams(folder / "missing.txt", p), 0);
    EXPECT_EQ(p.velocityX, 1.25f);

    // A failed write keeps the old file.
    const std::string sub = folder / "locked/";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string path = WriteText(sub + "pars.txt", "old\n");
    // Without write permission on the folder no entry can be created or renamed in it, though
    // pars.txt itself could still be opened for writing. The expected 0 therefore holds only for a
    // writer that goes through a new entry in the folder, not one that overwrites in place.
    ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
    QZ_MatchLocate matcher;
    const int written = matcher.WriteParams(path, p);
    // The permission comes back before any check, since the later write to the same path and the
    // removal of the folder need it.
    chmod(sub.c_str(), 0755);
    // Root is not bound by the permission bits, so the write may succeed there and the two checks
    // are left out.
    if (geteuid() != 0) {
        EXPECT_EQ(written, 0);
        EXPECT_EQ(ReadText(path), "old\n");
    }
    // Missing parent folders are not created; the write fails.
    EXPECT_EQ(matcher.WriteParams(folder / "no/such/folder/pars.txt", p), 0);
    ASSERT_EQ(matcher.WriteParams(path, p), 1);
    MatchLocateParams q;
    ASSERT_EQ(matcher.ReadParams(path, q), 1);
    EXPECT_EQ(q.velocityX, 1.25f);
}
