/*
 * Gives the format readers bounded access to a file's or a memory block's bytes, decodes header
 * fields from layout tables and passes failures on to a sink. A reader opens a ByteSource, tests
 * the file's counts with Holds and then copies with ReadAt or Head, which refuse ranges beyond the
 * size noted at opening. While a source is handed over on a thread, opening the same path there
 * duplicates its descriptor instead of opening the file again. The field loaders check no bounds,
 * so FieldFits has to come first. A ReadReporter lets only its first failure through, to stderr
 * unless another sink is set.
 */
#include "formats/reader_kit.h"

#include "core/byte_order.h"
#include "core/url_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

// ---- Byte source ----

namespace {
// The source the open road hands over on this thread; null when none.
thread_local const ByteSource* g_handedSource = nullptr;
// Shared by all threads, hence atomic. Duplicated descriptors and memory sources are not counted.
std::atomic<std::uint64_t> g_filesOpened{0};
} // namespace

// Only the address is kept, so the source must outlive this object. The earlier hand-over is
// remembered, which lets scopes nest.
ScopedSourceHandOver::ScopedSourceHandOver(const ByteSource& source) : previous_(g_handedSource) {
    g_handedSource = &source;
}

ScopedSourceHandOver::~ScopedSourceHandOver() {
    g_handedSource = previous_;
}

std::uint64_t ByteSourceFilesOpened() {
    return g_filesOpened.load();
}

// Only the descriptor is owned; memory behind a source belongs to the caller.
ByteSource::~ByteSource() {
    if (fd_ >= 0)
        ::close(fd_);
}

ByteSource::ByteSource(ByteSource&& other) noexcept
    : fd_(other.fd_), memory_(other.memory_), size_(other.size_), name_(std::move(other.name_)) {
    // The emptied source must give up the descriptor, or both destructors would close the same
    // number.
    other.fd_ = -1;
    other.memory_ = nullptr;
    other.size_ = 0;
}

ByteSource& ByteSource::operator=(ByteSource&& other) noexcept {
    // Without this test a self-assignment would close the descriptor and then keep it.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        memory_ = other.memory_;
        size_ = other.size_;
        name_ = std::move(other.name_);
        other.fd_ = -1;
        other.memory_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

// Whatever the source held is dropped first, so after a failed opening it is empty rather than
// still on the old file.
bool ByteSource::OpenFile(const std::string& path) {
    *this = ByteSource();
    // The path must match character for character, and a memory source is not taken since it has
    // no descriptor to duplicate.
    if (const ByteSource* handed = g_handedSource; handed && handed->fd_ >= 0 && handed->name_ == path) {
        // The duplicate is closed independently of the original. The two share a file position,
        // which does no harm because every read here passes its own offset. If duplicating fails,
        // the ordinary opening below is tried.
        const int fd = ::fcntl(handed->fd_, F_DUPFD_CLOEXEC, 0);
        if (fd >= 0) {
            fd_ = fd;
            size_ = handed->size_;
            name_ = path;
            return true;
        }
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ++g_filesOpened;
    struct stat st;
    // A folder or a device has no size to check counts against.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // The size is noted once; all later bounds checks use it even if the file changes.
    size_ = static_cast<std::uint64_t>(st.st_size);
    name_ = path;
    return true;
}

// The bytes are not copied, so the caller must keep them alive and in place. Null data gives a
// source of size 0 that still has a non-null pointer.
ByteSource ByteSource::FromMemory(const void* data, std::uint64_t size, const std::string& name) {
    ByteSource s;
    static const unsigned char empty = 0;
    s.memory_ = data ? static_cast<const unsigned char*>(data) : &empty;
    s.size_ = data ? size : 0;
    s.name_ = name;
    return s;
}

// Whether count items fit from offset on, without overflow: the product is tested by division, and
// size_ - offset is formed only once offset is known to be within the size. With 13312 bytes and
// offset 1024, 6144 items of 2 bytes fit exactly and 6145 do not.
bool ByteSource::Holds(std::uint64_t offset, std::int64_t count, std::uint64_t itemSize) const {
    if (count < 0)
        return false;
    const auto n = static_cast<std::uint64_t>(count);
    if (itemSize != 0 && n > std::numeric_limits<std::uint64_t>::max() / itemSize)
        return false;
    return offset <= size_ && n * itemSize <= size_ - offset;
}

// Succeeds only when every byte asked for was copied; after a failed file read, out may be partly
// filled.
bool ByteSource::ReadAt(std::uint64_t offset, void* out, std::uint64_t count) const {
    if (!IsOpen() || offset > size_ || count > size_ - offset)
        return false;
    if (count == 0)
        return true;
    if (memory_) {
        std::memcpy(out, memory_ + offset, static_cast<std::size_t>(count));
        return true;
    }
    auto* p = static_cast<unsigned char*>(out);
    // A single pread may return less than asked, so the loop moves on by what came. Steps are
    // capped at 1 GiB: 2.5 GiB takes at least three. An interrupted call is repeated.
    while (count > 0) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, std::uint64_t{1} << 30));
        const ssize_t got = ::pread(fd_, p, step, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false; // the file shrank under us or cannot be read
        p += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::uint64_t>(got);
    }
    return true;
}

// Reads a required range and, if possible, the bytes right after it. Only the required part
// decides the result; moreRead is the full extra length or 0. With size 100, offset 80, count 10
// and moreCount 50, extra is cut to 10.
bool ByteSource::ReadAtWithMore(std::uint64_t offset, void* out, std::uint64_t count, void* more,
                                std::uint64_t moreCount, std::uint64_t& moreRead) const {
    moreRead = 0;
    if (!IsOpen() || offset > size_ || count > size_ - offset)
        return false;
    const std::uint64_t after = offset + count;
    const std::uint64_t extra = std::min(moreCount, size_ - after);
    // One call for both while the pair is small enough for a single read; else two.
    if (!memory_ && count + extra <= (std::uint64_t{1} << 30)) {
        iovec parts[2] = {{out, static_cast<std::size_t>(count)}, {more, static_cast<std::size_t>(extra)}};
        ssize_t got;
        do
            got = ::preadv(fd_, parts, 2, static_cast<off_t>(offset));
        while (got < 0 && errno == EINTR);
        if (got >= 0 && static_cast<std::uint64_t>(got) == count + extra) {
            moreRead = extra;
            return true;
        }
        // A short read: the plain reads below finish it, or report the failure.
    }
    if (!ReadAt(offset, out, count))
        return false;
    // A failure here is not an error for the caller: moreRead stays 0 and the contents of more
    // must then not be used.
    if (extra > 0 && ReadAt(after, more, extra))
        moreRead = extra;
    return true;
}

// Gives fewer than n bytes for a shorter file and none when reading fails, so callers must check
// the length before indexing.
std::vector<unsigned char> ByteSource::Head(std::size_t n) const {
    std::vector<unsigned char> head(static_cast<std::size_t>(std::min<std::uint64_t>(n, size_)));
    if (!ReadAt(0, head.data(), head.size()))
        head.clear();
    return head;
}

// A file that cannot be opened looks like an empty one with the same name, so the caller needs no
// separate branch but cannot tell the two apart.
ByteSource OpenFileOrEmpty(const std::string& path) {
    ByteSource source;
    if (!source.OpenFile(path))
        source = ByteSource::FromMemory(nullptr, 0, path);
    return source;
}

// For a URL the source points into downloaded, which must outlive it and stay unchanged. The bytes
// are appended, so the vector should come in empty or its old contents would begin the source.
bool OpenFileOrUrl(const std::string& path, ByteSource& source, std::vector<unsigned char>& downloaded) {
    if (!IsUrl(path))
        return source.OpenFile(path);
    QZ_UrlFile url;
    if (!url.Open(path))
        return false;
    unsigned char block[65536];
    for (std::size_t got; (got = url.Read(block, sizeof block)) > 0;)
        downloaded.insert(downloaded.end(), block, block + got);
    // Made only after the loop, since each insert may move the vector's storage.
    source = ByteSource::FromMemory(downloaded.data(), downloaded.size(), path);
    return true;
}

// ---- Header layout tables ----

namespace {
std::uint32_t TypeSize(FieldType type) {
    switch (type) {
    case FieldType::Int16:
    case FieldType::UInt16:
        return 2;
    case FieldType::Int32:
    case FieldType::UInt32:
    case FieldType::Float32:
        return 4;
    case FieldType::Float64:
        return 8;
    case FieldType::Text:
        break;
    }
    return 0;
}
} // namespace

bool FieldFits(const LayoutField& field, std::size_t size) {
    const std::uint64_t width = field.type == FieldType::Text ? field.width : TypeSize(field.type);
    // Added in 64 bits so that a large offset cannot wrap. A 4-byte field at 58 fits a header of
    // 62 bytes but not one of 61.
    return std::uint64_t{field.offset} + width <= size;
}

double LoadNumber(const unsigned char* header, const LayoutField& field, bool bigEndian) {
    const unsigned char* p = header + field.offset;
    switch (field.type) {
    case FieldType::Float32:
        return bigEndian ? LoadBEFloat(p) : LoadLEFloat(p);
    case FieldType::Float64: {
        const std::uint64_t bits = bigEndian ? LoadBE64(p) : LoadLE64(p);
        double d;
        // Copying the bits is the well-defined way to view an integer as a double.
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case FieldType::Text:
        return 0.0;
    default:
        // Only integer types get here, and LoadInteger calls back only for the floating types, so
        // the two cannot recurse endlessly.
        return static_cast<double>(LoadInteger(header, field, bigEndian));
    }
}

std::int64_t LoadInteger(const unsigned char* header, const LayoutField& field, bool bigEndian) {
    const unsigned char* p = header + field.offset;
    switch (field.type) {
    case FieldType::Int16:
        // The signed cast extends the sign: bytes FF FF give -1 here and 65535 as UInt16.
        return static_cast<std::int16_t>(bigEndian ? LoadBE16(p) : LoadLE16(p));
    case FieldType::UInt16:
        return bigEndian ? LoadBE16(p) : LoadLE16(p);
    case FieldType::Int32:
        return static_cast<std::int32_t>(bigEndian ? LoadBE32(p) : LoadLE32(p));
    case FieldType::UInt32:
        return bigEndian ? LoadBE32(p) : LoadLE32(p);
    case FieldType::Float32:
    case FieldType::Float64: {
        const double d = LoadNumber(header, field, bigEndian);
        // Out-of-range and not-a-number values give 0 rather than undefined behaviour.
        return d > -9.2e18 && d < 9.2e18 ? static_cast<std::int64_t>(d) : 0;
    }
    case FieldType::Text:
        break;
    }
    return 0;
}

// The text ends at the first zero byte or at the field's width, then loses trailing blanks and
// tabs; leading ones stay. A field filled to its full width needs no zero byte.
std::string LoadText(const unsigned char* header, const LayoutField& field) {
    const char* p = reinterpret_cast<const char*>(header + field.offset);
    std::size_t n = 0;
    while (n < field.width && p[n] != '\0')
        ++n;
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t'))
        --n;
    return std::string(p, n);
}

// ---- Reports ----

namespace {

class StderrSink : public ReportSink {
public:
    // Prints the text alone; the report's offset and field name are for other sinks.
    void Report(const ReadReport& report) override { std::fprintf(stderr, "%s\n", report.text.c_str()); }
};

StderrSink g_stderrSink;
ReportSink* g_sink = nullptr;

} // namespace

ReportSink& CurrentReportSink() {
    return g_sink ? *g_sink : g_stderrSink;
}

// The sink is not owned and must live as long as it is set. Passing the returned pointer back
// restores the earlier state, null meaning stderr.
ReportSink* SetReportSink(ReportSink* sink) {
    ReportSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

bool MadeSamplesFit(std::int64_t read, std::int64_t made) {
    if (read < 0 || made < 0)
        return false;
    // Small inputs may make up to the floor, larger ones the factor times what was read; the min
    // keeps that product from overflowing. With a floor of 100 and a factor of 4, say, 20 read
    // samples allow 100 and 30 allow 120.
    const std::int64_t bound = read > kMadeSamplesFloor / kMadeSamplesFactor
                                   ? std::min(read, INT64_MAX / kMadeSamplesFactor) * kMadeSamplesFactor
                                   : kMadeSamplesFloor;
    return made <= bound;
}

void ReadReporter::Fail(std::int64_t offset, const std::string& field, const std::string& text) {
    if (reported_)
        return;
    // Set before the sink is called, so a failure raised from within the sink is not reported
    // again.
    reported_ = true;
    CurrentReportSink().Report(ReadReport{file_, offset, field, text});
}
