#pragma once
// What every waveform reader is built on: a byte source that reads bounded ranges, the signature of a
// format's identify check, header layout tables, one report per read through a sink that tests can
// capture. How a read reaches its record is formats/trace_commit.h.
//
// A reader has three stages: identify (silent, cheap, allocates nothing), header (decoded field by field
// from a layout table, every count checked against the bytes left), samples. A file of another kind
// fails quietly; a broken file of the reader's own kind fails with one report naming the file, the
// byte offset and the field.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

// ---- Byte source ----

// A file or a memory block of known size, read at offsets. Counts are 64-bit; no read passes the end.
class ByteSource {
public:
    ByteSource() = default;
    ~ByteSource();
    ByteSource(ByteSource&& other) noexcept;
    ByteSource& operator=(ByteSource&& other) noexcept;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Opens a file for reading; false (the source empty) when it cannot be opened or is not a regular file.
    bool OpenFile(const std::string& path);
    // A block the caller keeps alive while the source is used; name stands for the file in reports.
    static ByteSource FromMemory(const void* data, std::uint64_t size, const std::string& name);

    bool IsOpen() const { return fd_ >= 0 || memory_ != nullptr; }
    std::uint64_t Size() const { return size_; }
    const std::string& Name() const { return name_; }
    // Bytes from offset to the end (0 at or past the end).
    std::uint64_t BytesLeft(std::uint64_t offset) const { return offset < size_ ? size_ - offset : 0; }
    // True when count items of itemSize bytes lie inside the source from offset on (the product
    // checked for overflow; a negative count never fits).
    bool Holds(std::uint64_t offset, std::int64_t count, std::uint64_t itemSize = 1) const;
    // Reads count bytes at offset into out: true when all were read; false, without reading, when the
    // range passes the end, and when the file cannot be read.
    bool ReadAt(std::uint64_t offset, void* out, std::uint64_t count) const;
    // ReadAt of count bytes into out, and in the same read up to moreCount of the bytes after them into
    // more; moreRead tells how many of those came (fewer at the end of the source).
    bool ReadAtWithMore(std::uint64_t offset, void* out, std::uint64_t count, void* more, std::uint64_t moreCount,
                        std::uint64_t& moreRead) const;
    // The first bytes of the source, at most n (fewer for a shorter source).
    std::vector<unsigned char> Head(std::size_t n) const;

private:
    friend class ScopedSourceHandOver;
    int fd_ = -1;
    const unsigned char* memory_ = nullptr;
    std::uint64_t size_ = 0;
    std::string name_;
};

// The open road opens a file once per read. While a hand-over stands (the registry's, around the read
// of the file it has just opened and identified), ByteSource::OpenFile of that very path takes a
// duplicate of the handed source's descriptor instead of opening the path again, so the reader reads
// the file that was identified. Any other path opens as always. One per thread; the source may be
// opened after the hand-over is made, and while it is empty it hands nothing over.
class ScopedSourceHandOver {
public:
    explicit ScopedSourceHandOver(const ByteSource& source);
    ~ScopedSourceHandOver();
    ScopedSourceHandOver(const ScopedSourceHandOver&) = delete;
    ScopedSourceHandOver& operator=(const ScopedSourceHandOver&) = delete;

private:
    const ByteSource* previous_;
};

// The file at path as a source; when it cannot be opened, an empty block named path (size 0), which a
// reader refuses as too short after it has looked for the files beside it by that name.
ByteSource OpenFileOrEmpty(const std::string& path);

// How many files the byte sources of this process have opened (not counting hand-overs).
std::uint64_t ByteSourceFilesOpened();

// Opens a file, or downloads an internet address (http, https, ftp, as IsUrl tells) whole, as a byte
// source. The bytes of an address are kept in downloaded, which must outlive the source; the source's
// name in reports is the path as given. False, nothing said, when the file cannot be opened or the
// download fails.
bool OpenFileOrUrl(const std::string& path, ByteSource& source, std::vector<unsigned char>& downloaded);

// ---- Identify ----

// How many first bytes an identify check is given (fewer when the file is shorter).
constexpr std::size_t kIdentifyHeadBytes = 1024;
// A format's check of a file's first bytes (size of them in head) and, where the format has no magic,
// its name: 1 when the file may be of the format, 0 when it is not. Silent and cheap.
using IdentifyFunction = int (*)(const unsigned char* head, std::size_t size, const std::string& name);

// ---- Header layout tables ----

enum class FieldType : std::uint8_t { Int16, UInt16, Int32, UInt32, Float32, Float64, Text };

// One field of a fixed header: where it lies, how it is stored, what the file calls it.
struct LayoutField {
    const char* name;
    std::uint32_t offset;
    FieldType type;
    std::uint32_t width; // bytes (text fields), else the type's size
};

// True when the field lies inside a header of size bytes.
bool FieldFits(const LayoutField& field, std::size_t size);
// The field's number in the given byte order, widened (a text field gives 0). The field must fit.
double LoadNumber(const unsigned char* header, const LayoutField& field, bool bigEndian);
std::int64_t LoadInteger(const unsigned char* header, const LayoutField& field, bool bigEndian);
// The text of a text field up to its first zero byte, trailing blanks removed.
std::string LoadText(const unsigned char* header, const LayoutField& field);

// ---- Reports ----

// What was wrong with a file: the file, the byte offset (-1 when none applies), the field (empty when
// none) and the text a user reads.
struct ReadReport {
    std::string file;
    std::int64_t offset = -1;
    std::string field;
    std::string text;
};

class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void Report(const ReadReport& report) = 0;
};

// The sink in use: the library's default writes the text and a line end to the standard error stream.
ReportSink& CurrentReportSink();
// Installs a sink; returns the one it replaces (null for the default). Prefer ScopedReportSink.
ReportSink* SetReportSink(ReportSink* sink);

class ScopedReportSink {
public:
    explicit ScopedReportSink(ReportSink& sink) : previous_(SetReportSink(&sink)) {}
    ~ScopedReportSink() { SetReportSink(previous_); }
    ScopedReportSink(const ScopedReportSink&) = delete;
    ScopedReportSink& operator=(const ScopedReportSink&) = delete;

private:
    ReportSink* previous_;
};

// A sink that keeps every report (for tests and for callers that show the report themselves).
class ReportCollector : public ReportSink {
public:
    void Report(const ReadReport& report) override { reports.push_back(report); }
    std::vector<ReadReport> reports;
};

// The reports of one read: only the first reaches the current sink, later ones are dropped.
class ReadReporter {
public:
    explicit ReadReporter(std::string file) : file_(std::move(file)) {}
    void Fail(std::int64_t offset, const std::string& field, const std::string& text);
    bool Reported() const { return reported_; }
    const std::string& File() const { return file_; }

private:
    std::string file_;
    bool reported_ = false;
};

// Runs read (1 or another result on success, 0 on failure) and, when it fails without a report of its
// own, reports why in the words given, so that no failed read goes unexplained.
template <class Read> int ReadOrSayWhy(const std::string& file, const std::string& why, Read&& read);

// ---- Samples made beyond those read ----

// A reader that makes more samples than its file holds (resampling a record to its finest rate) may
// make at most 64 times the samples it read, or 2^24 samples when that is more; beyond that the read
// is refused. Both counts are the whole record's.
constexpr std::int64_t kMadeSamplesFactor = 64;
constexpr std::int64_t kMadeSamplesFloor = std::int64_t{1} << 24;
// True when made samples may come of read ones (negative counts never fit).
bool MadeSamplesFit(std::int64_t read, std::int64_t made);

// A sink that passes reports on and notes that one passed.
class NotingSink : public ReportSink {
public:
    explicit NotingSink(ReportSink& next) : next_(next) {}
    void Report(const ReadReport& report) override {
        noted = true;
        next_.Report(report);
    }
    bool noted = false;

private:
    ReportSink& next_;
};

template <class Read> int ReadOrSayWhy(const std::string& file, const std::string& why, Read&& read) {
    NotingSink sink(CurrentReportSink());
    int result = 0;
    {
        ScopedReportSink installed(sink);
        result = read();
    }
    if (result == 0 && !sink.noted)
        ReadReporter(file).Fail(-1, "", why);
    return result;
}
