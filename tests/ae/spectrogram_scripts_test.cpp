#include "ae/spectrogram_scripts.h"

#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/shell.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const std::string kTool = std::string(KELMU_TEST_DATA) + "/../tools/script_names.py";

// Scratch folder named by process id and leaf. Keep one alive at a time: the destructor removes
// the parent, which every leaf of this process shares.
class Folder {
public:
    explicit Folder(const std::string& leaf) {
        path_ = std::filesystem::temp_directory_path() / ("kelmu_spect_" + std::to_string(::getpid())) / leaf;
        // Leftovers under a reused process id would spoil the checks that a file exists, so the
        // folder starts empty.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Folder() {
        // With an error code, a failed removal is not thrown; an exception leaving a destructor
        // would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_.parent_path(), ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string Slash() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

// Binary mode keeps NUL and carriage return bytes as written. A file that cannot be opened reads
// as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Compiles the script with Python and returns the literals that name the SAC file (and the titles);
// fails the test when Python does not compile it.
std::vector<std::string> NamesInScript(const std::string& script, const std::string& out) {
    // Starts at a failing value, so a run that never sets it is reported and yields no names.
    int status = -1;
    EXPECT_EQ(platform::RunRedirected({"/usr/bin/python3", kTool, script}, "/dev/null", out, &status), 0);
    EXPECT_EQ(status, 0) << ReadAll(out);
    std::vector<std::string> values;
    const std::string all = ReadAll(out);
    std::string::size_type from = 0;
    // The condition only guards entry; the loop ends at the break. Literals are separated by NUL
    // because names may contain newlines: "a", NUL, "b" gives two values, and empty output gives
    // one empty string.
    while (status == 0) {
        const auto nul = all.find('\0', from);
        values.push_back(all.substr(from, nul == std::string::npos ? std::string::npos : nul - from));
        if (nul == std::string::npos)
            break;
        from = nul + 1;
    }
    return values;
}

void Write(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // Python opens the script.
    std::ofstream(path, std::ios::binary) << text;
}

// Two seconds of data, 200 samples at 0.01 s, as a sawtooth from 0 to 16 so that the trace is not
// constant.
std::unique_ptr<QZ_WaveData> OneTraceRecord() {
    auto record = std::make_unique<QZ_WaveData>();
    auto t = std::make_unique<QZ_WaveTrace>(200);
    t->SetSampleInterval(0.01);
    t->SetDescale(1.0);
    for (int i = 0; i < 200; ++i)
        t->GetSamples()[i] = static_cast<float>(i % 17);
    record->AddTrace(std::move(t));
    return record;
}

} // namespace

TEST(PythonStringLiteral, EscapesWhatWouldEndOrBendTheLiteral) {
    EXPECT_EQ(PythonStringLiteral("a.sac"), "\"a.sac\"");
    // Escapes are doubled once more for C++: the expected Python text is "a\"b\'c\\d", with both
    // kinds of quote escaped although only double quotes delimit it.
    EXPECT_EQ(PythonStringLiteral("a\"b'c\\d"), "\"a\\\"b\\'c\\\\d\"");
    EXPECT_EQ(PythonStringLiteral("x\ny\r\t\x01"), "\"x\\ny\\r\\t\\x01\"");
}

TEST(SpectrogramScripts, HostileNamesReadBackUnchangedFromCompiledScripts) {
    Folder dir("texts");
    // An ordinary name comes first, then quotes that could close a literal, backslashes, shell
    // substitutions, control characters and two UTF-8 bytes. The dot after a hex escape also ends
    // it, since C++ would take further hex digits into it.
    const std::vector<std::string> names = {
        "2024_01_02_03_04_05123_NET.STA_HHZ.sac",
        "a\"); import os; os.system(\"touch pwned\"); (\"",
        "b'; __import__('os').system('x'); '",
        "back\\slash\\\".sac",
        "$(touch pwned) `id`.sac",
        "line\nbreak\r\x07.sac",
        "caf\xc3\xa9.sac",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string plain = dir.File("run_spect.py");
        Write(plain, SpectrogramScriptText(name, 256));
        // Order and count matter: the plain script holds the name three times and then the title,
        // the video script the name three times only.
        EXPECT_EQ(NamesInScript(plain, dir.File("out1")),
                  (std::vector<std::string>{name, name, name, "Running Spectrum (Spectrogram)"}));
        const std::string video = dir.File("run_spect_mp4.py");
        Write(video, SpectrogramVideoScriptText(name, 255, 1.5f));
        EXPECT_EQ(NamesInScript(video, dir.File("out2")), (std::vector<std::string>{name, name, name}));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
}

TEST(SpectrogramScripts, SegmentLengthAndStretchLines) {
    // The overlap is half the segment in whole numbers, so 256 gives 128 and the odd 255 gives
    // 127.
    struct Case {
        int segment;
        const char* line;
    } cases[] = {
        {256, "frequencies, times, Sxx = spectrogram(data, fs=sampling_rate, nperseg=256, noverlap=128)\n"},
        {255, "frequencies, times, Sxx = spectrogram(data, fs=sampling_rate, nperseg=255, noverlap=127)\n"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(SpectrogramScriptText("a.sac", c.segment).find(c.line), std::string::npos) << c.segment;
        EXPECT_NE(SpectrogramVideoScriptText("a.sac", c.segment, 1.0f).find(c.line), std::string::npos);
    }
    const std::string video = SpectrogramVideoScriptText("a.sac", 256, 1.5f);
    // The stretch is written with four decimals, so 1.5 appears as 1.5000.
    EXPECT_NE(video.find("time_stretch_factor = 1.5000 * (new_sampling_rate / sampling_rate)\n"),
              std::string::npos);
    EXPECT_NE(video.find("print(\"video_clip has been saved to'runspec_video.webm'\")\n"), std::string::npos);
    EXPECT_NE(SpectrogramScriptText("a.sac", 256).find("plt.savefig(\"runspec_corbar.png\", dpi=300"),
              std::string::npos);
}

TEST(SpectrogramScripts, WritesBesideTheSacCopyAndStartsPython3InThatFolder) {
    // The folder name itself holds a space, both quotes and a shell substitution, so any step that
    // passed the path through a shell unquoted would show up in the checks below.
    Folder dir("we'ird $(touch pwned) \"dir\"");
    const std::string before = std::filesystem::current_path().string();
    auto record = OneTraceRecord();
    // Each recorder is declared before its scoped guard, so the guard is destroyed first and never
    // outlives the object it refers to.
    platform::RecordingStarter starter;
    platform::ScopedProgramStarter useStarter(starter);
    platform::RecordingShell shell;
    platform::ScopedShell useShell(shell);
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter usePrompter(prompter);

    // Only the folder part of the given path shows in the result: the script gets its fixed name
    // there, not "any.name".
    ASSERT_EQ(WriteSpectrogramScript(*record, dir.File("any.name"), 0, 0, 100, 64), 1);
    ASSERT_EQ(starter.Calls().size(), 1u);
    EXPECT_EQ(starter.Calls()[0].argv, (std::vector<std::string>{"python3", dir.File("run_spect.py")}));
    EXPECT_EQ(starter.Calls()[0].workingFolder, dir.Slash());
    EXPECT_EQ(std::filesystem::current_path().string(), before);
    const std::vector<std::string> names = NamesInScript(dir.File("run_spect.py"), dir.File("out"));
    // A failed compile returns no names, so this must stop the test before names[0] is read.
    ASSERT_FALSE(names.empty());
    // The literal is a bare file name that resolves in the script's folder, which is also the
    // working folder given to Python.
    EXPECT_TRUE(std::filesystem::exists(dir.File(names[0]))) << names[0];
    EXPECT_TRUE(prompter.Requests().empty());

    // Answers are used in order: No for the first video call, Yes for the second. Both calls ask,
    // but just one leads to a shell target below.
    prompter.Queue(platform::PromptAnswer::No);
    prompter.Queue(platform::PromptAnswer::Yes);
    ASSERT_EQ(WriteSpectrogramVideoScript(*record, dir.File("x"), 0, 0, 100, 64, 2.0f), 1);
    ASSERT_EQ(WriteSpectrogramVideoScript(*record, dir.File("x"), 0, 0, 100, 64, 2.0f), 1);
    // One plain start plus two video starts; index 2 is therefore the last video run.
    ASSERT_EQ(starter.Calls().size(), 3u);
    EXPECT_EQ(starter.Calls()[2].argv, (std::vector<std::string>{"python3", dir.File("run_spect_mp4.py")}));
    EXPECT_EQ(starter.Calls()[2].workingFolder, dir.Slash());
    EXPECT_EQ(prompter.Texts(),
              (std::vector<std::string>{"Play runspec_video.webm", "Play runspec_video.webm"}));
    EXPECT_EQ(shell.Targets(), (std::vector<std::string>{dir.File("runspec_video.webm")}));
    EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
}

TEST(SpectrogramScripts, FailuresReturnZero) {
    Folder dir("fail");
    auto record = OneTraceRecord();
    platform::RecordingStarter starter;
    platform::ScopedProgramStarter useStarter(starter);
    platform::ScriptedPrompter prompter;
    platform::ScopedPrompter usePrompter(prompter);
    // No such trace: no SAC copy, nothing started.
    EXPECT_EQ(WriteSpectrogramScript(*record, dir.File("a"), 5, 0, 100, 64), 0);
    // A folder that does not exist.
    EXPECT_EQ(WriteSpectrogramVideoScript(*record, dir.File("none/a"), 0, 0, 100, 64, 1.0f), 0);
    // Must come before the start result is changed, as the calls after that are recorded even
    // though they fail.
    EXPECT_TRUE(starter.Calls().empty());
    // Python cannot be started.
    starter.SetResult(1);
    EXPECT_EQ(WriteSpectrogramScript(*record, dir.File("a"), 0, 0, 100, 64), 0);
    EXPECT_EQ(WriteSpectrogramVideoScript(*record, dir.File("a"), 0, 0, 100, 64, 1.0f), 0);
    // Both attempts reached the starter and were counted, yet returned 0, and the video variant
    // asked nothing after its failed start.
    EXPECT_EQ(starter.Calls().size(), 2u);
    EXPECT_TRUE(prompter.Requests().empty());
}
