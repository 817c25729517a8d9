/*
 * Reads set-up text in two layers: lines from a file or stream, then values from a line.
 * QZ_TextFile owns the C stream and serves the lines; the data line readers pass over blank and
 * comment lines and stop at the end marker, and the block readers feed those lines to ScanField
 * until the array is full. The scanners and tokenizers keep no state: a walk along a line lives in
 * the returned pointer, which the caller hands to the next call and which is null when nothing
 * follows. The key and column scanners search the given line afresh on every call.
 */
#include "core/text_scan.h"

#include "core/text.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstring>
#include <istream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------- QZ_TextFile

QZ_TextFile::~QZ_TextFile() {
    Close();
}

bool QZ_TextFile::Open(const std::string& path, unsigned flags) {
    Close();
    int access = O_RDONLY;
    const char* mode = "rb";
    // kOpenReadWrite wins when both write flags are given. The stream mode must agree with the
    // descriptor's access, or fdopen can refuse it.
    if (flags & kOpenReadWrite) {
        access = O_RDWR;
        mode = "r+b";
    } else if (flags & kOpenWrite) {
        access = O_WRONLY;
        mode = "wb";
    }
    int oflags = access | O_CLOEXEC;
    if (flags & kOpenCreate) {
        oflags |= O_CREAT;
        // Truncation is decided here alone: fdopen with "wb" does not empty a file, so kOpenWrite
        // without kOpenCreate overwrites from the start and keeps the rest.
        if (!(flags & kOpenNoTruncate))
            oflags |= O_TRUNC;
    }
    int fd = ::open(path.c_str(), oflags, 0644);
    if (fd < 0)
        return false;
    struct stat st {};
    // A directory can be opened for reading, so it is turned away here. Until Attach takes the
    // stream, each failing path has to close the descriptor itself.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::FILE* stream = ::fdopen(fd, mode);
    if (!stream) {
        ::close(fd);
        return false;
    }
    return Attach(stream, (flags & kOpenBinary) == 0);
}

bool QZ_TextFile::Attach(std::FILE* stream, bool text) {
    Close();
    stream_ = stream;
    text_ = text;
    return stream_ != nullptr;
}

void QZ_TextFile::Close() {
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
}

// With capacity 4 the line "abcdef\n" comes as "abc", "def" and "\n" in three calls. A last line
// without a line end is still returned; null comes once nothing at all was read.
char* QZ_TextFile::ReadString(char* buffer, int capacity) {
    if (!stream_ || !buffer || capacity < 2)
        return nullptr;
    int n = 0;
    while (n < capacity - 1) {
        int c = std::getc(stream_);
        if (c == EOF)
            break;
        if (c == '\r' && text_) {
            // One character of look-ahead: "ab\r\n" becomes "ab\n", while a '\r' before anything
            // else is kept and the character read after it goes back to the stream.
            int next = std::getc(stream_);
            if (next == '\n') {
                buffer[n++] = '\n';
                break;
            }
            if (next != EOF)
                std::ungetc(next, stream_);
        }
        buffer[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer[n] = '\0';
    if (std::ferror(stream_) || n == 0)
        return nullptr;
    return buffer;
}

bool QZ_TextFile::ReadString(std::string& line) {
    line.clear();
    if (!stream_)
        return false;
    // Tells an empty line (true, with an empty string) from the end of the file (false).
    bool any = false;
    for (;;) {
        int c = std::getc(stream_);
        if (c == EOF)
            break;
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    if (std::ferror(stream_))
        return false;
    // Done whatever text_ says, so this form drops the "\r" of "\r\n" in binary mode too.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

std::size_t QZ_TextFile::Read(void* buffer, std::size_t n) {
    if (!stream_ || !buffer || n == 0)
        return 0;
    return std::fread(buffer, 1, n, stream_);
}

std::size_t QZ_TextFile::Write(const void* buffer, std::size_t n) {
    if (!stream_ || !buffer || n == 0)
        return 0;
    return std::fwrite(buffer, 1, n, stream_);
}

bool QZ_TextFile::WriteString(const std::string& text) {
    // An empty text gives 0 == 0 and so true, without touching the stream.
    return Write(text.data(), text.size()) == text.size();
}

bool QZ_TextFile::Seek(std::int64_t offset, int origin) {
    return stream_ && ::fseeko(stream_, static_cast<off_t>(offset), origin) == 0;
}

std::int64_t QZ_TextFile::GetPosition() const {
    return stream_ ? static_cast<std::int64_t>(::ftello(stream_)) : -1;
}

std::int64_t QZ_TextFile::GetLength() const {
    if (!stream_)
        return -1;
    // Buffered writes are not in the file's size yet; flushing first makes fstat count them.
    std::fflush(stream_);
    struct stat st {};
    if (::fstat(::fileno(stream_), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

// ---------------------------------------------------------------- line readers

namespace {

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}
// Also true for the terminator, tab and line ends; the unsigned cast keeps bytes of 0x80 and up
// out.
bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 32;
}
// The tokenizers' blank test: signed 8-bit code <= 32 (bytes from 0x80 up count as blank).
bool IsTokenBlank(char c) {
    return static_cast<signed char>(c) <= 32;
}

char* SkipBlanksAndTabs(char* p) {
    while (IsBlankOrTab(*p))
        ++p;
    return p;
}

// Reads one piece of a line with its line end, like fgets; false at the end or on an error.
bool ReadPiece(char* buffer, QZ_TextFile& file, int capacity) {
    return file.ReadString(buffer, capacity) != nullptr;
}

bool ReadPiece(char* buffer, std::FILE* file, int capacity) {
    if (!file || capacity < 2)
        return false;
    if (!std::fgets(buffer, capacity, file)) {
        // fgets leaves the buffer alone at the end of the file; clearing it keeps the previous
        // line from being taken for a new one.
        buffer[0] = '\0';
        return false;
    }
    return !std::ferror(file);
}

// Shared loop of both ReadDataLine forms; the overloads of ReadPiece hide the kind of source. The
// buffer keeps the leading blanks, p only looks past them to judge the line.
template <typename Source> int ReadDataLineFrom(char* buffer, Source& file, int capacity) {
    if (!buffer || capacity < 2)
        return 0;
    for (;;) {
        if (!ReadPiece(buffer, file, capacity))
            return 0;
        // Tested on the buffer, not on p: an indented "[END]" does not end the input.
        if (std::strncmp(buffer, kEndMarker, 5) == 0)
            return 0;
        char* p = SkipBlanksAndTabs(buffer);
        // Catches an empty line through its '\n', '\r' or terminator.
        if (IsControl(*p))
            continue;
        std::size_t len = std::strlen(p);
        // Only one character goes: "12\n" becomes "12", but "12\r\n" from a source that does not
        // translate line ends keeps its '\r'.
        if (len > 1 && IsControl(p[len - 1]))
            p[len - 1] = '\0';
        // *p cannot be the terminator here, which strchr would find in any string and so take for
        // a comment character.
        if (std::strchr(kCommentChars, *p))
            continue;
        return 1;
    }
}

// Needs capacity >= 1. What does not fit is dropped, whereas ReadPiece would deliver it with the
// next call.
void CopyToBuffer(char* buffer, const std::string& line, int capacity) {
    std::size_t n = std::min(line.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, line.data(), n);
    buffer[n] = '\0';
}

// The string read of an archive: the line end ("\n" or "\r\n") removed.
bool ArchiveReadString(std::istream& in, std::string& line) {
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

} // namespace

int ReadDataLine(char* buffer, QZ_TextFile& file, int capacity) {
    return ReadDataLineFrom(buffer, file, capacity);
}

int ReadDataLine(char* buffer, std::FILE* file, int capacity) {
    if (!file)
        return 0;
    return ReadDataLineFrom(buffer, file, capacity);
}

int ReadDataLineArchive(char* buffer, std::istream& archive, int capacity) {
    if (!buffer || capacity < 2)
        return 0;
    std::string line;
    for (;;) {
        if (!ArchiveReadString(archive, line))
            return 0;
        CopyToBuffer(buffer, line, capacity);
        if (std::strncmp(buffer, kEndMarker, 5) == 0)
            return 0;
        char* p = SkipBlanksAndTabs(buffer);
        // The line end is already gone, so a lone "5" counts as too short and is skipped, while "5
        // " has length 2 and passes. The test also keeps the terminator away from strchr below.
        if (*p == '\0' || std::strlen(p) < 2)
            continue;
        if (std::strchr(kArchiveCommentChars, *p))
            continue;
        return 1;
    }
}

// Does not loop: a blank line gives 0 just as the end does. "  ab\n" gives 2 and leaves "  ab" in
// the buffer. Comment lines are returned like others.
int ReadTrimmedLine(char* buffer, QZ_TextFile& file, int capacity) {
    if (!buffer || capacity < 2)
        return 0;
    if (!file.ReadString(buffer, capacity))
        return 0;
    if (std::strncmp(buffer, kEndMarker, 5) == 0)
        return 0;
    char* p = SkipBlanksAndTabs(buffer);
    if (IsControl(*p))
        return 0;
    std::size_t len = std::strlen(p);
    if (len > 1 && IsControl(p[len - 1]))
        p[--len] = '\0';
    return static_cast<int>(len);
}

// ---------------------------------------------------------------- field scanners

namespace {

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// "3;;4" gives the position of "4". A text ending in its separator, such as "3;", gives the empty
// rest and not null, so a walk makes one more call that reads nothing.
const char* AfterSeparators(const char* value, char separator) {
    const char* s = std::strchr(value, separator);
    // strchr finds the terminator when asked for '\0'; without the second test the loop below
    // would run on past the end of the text.
    if (!s || separator == '\0')
        return nullptr;
    while (*s == separator)
        ++s;
    return s;
}

// A field scanner that also says whether the value read.
template <typename T>
const char* ScanField(const char* text, char separator, const char* format, T& value, bool* read) {
    // Cleared before the null test, so the caller's flag is valid on every return.
    if (read)
        *read = false;
    if (!text)
        return nullptr;
    const char* p = SkipBlanks(text);
    // Scanned into a local, so that value keeps its old content when the field is unreadable.
    T v{};
    if (std::sscanf(p, format, &v) == 1) {
        value = v;
        if (read)
            *read = true;
    }
    // Searched from the start of the field, not from the end of the number: "12abc;7" reads 12 and
    // moves on to "7", and an unreadable field is stepped over in the same way.
    return AfterSeparators(p, separator);
}

// Appends from index count and returns the new count. Unreadable words take no place: "1 x 3"
// stores 1 and 3. The read flag also discards the empty rest after a trailing blank.
template <typename T> int ScanBlockLine(const char* line, const char* format, T* array, int count, int n) {
    const char* p = line;
    while (p && count < n) {
        bool read = false;
        T v{};
        p = ScanField(p, ' ', format, v, &read);
        if (read)
            array[count++] = v;
    }
    return count;
}

// nextLine fills a buffer of 256 chars and says whether it got a line; both callers pass that same
// capacity to their reader. With n = 4 the lines "1 2 3" and "4 5" give 1 to 4, and the 5 is
// dropped.
template <typename T, typename NextLine>
int ReadBlock(NextLine nextLine, const char* format, T* array, int n) {
    if (!array || n <= 0)
        return 0;
    char buffer[256];
    int count = 0;
    // The count is tested first, so a full array reads no further line and a closing "</" line
    // stays in the input.
    while (count < n && nextLine(buffer)) {
        // The closing line is used up, and values standing before the "</" on it are not stored.
        if (std::strstr(buffer, "</"))
            break;
        count = ScanBlockLine(buffer, format, array, count, n);
    }
    return count;
}

template <typename T> int ReadBlockArchive(std::istream& archive, const char* format, T* array, int n) {
    return ReadBlock([&](char* b) { return ReadDataLineArchive(b, archive, 256) != 0; }, format, array, n);
}

template <typename T> int ReadBlockFile(QZ_TextFile& file, const char* format, T* array, int n) {
    return ReadBlock([&](char* b) { return ReadDataLine(b, file, 256) != 0; }, format, array, n);
}

} // namespace

int ReadIntArray(std::istream& archive, int* array, int n) {
    return ReadBlockArchive(archive, "%d", array, n);
}
int ReadIntArray(QZ_TextFile& file, int* array, int n) {
    return ReadBlockFile(file, "%d", array, n);
}
int ReadFloatArray(std::istream& archive, float* array, int n) {
    return ReadBlockArchive(archive, "%f", array, n);
}
int ReadFloatArray(QZ_TextFile& file, float* array, int n) {
    return ReadBlockFile(file, "%f", array, n);
}
int ReadDoubleArray(std::istream& archive, double* array, int n) {
    return ReadBlockArchive(archive, "%lf", array, n);
}
int ReadDoubleArray(QZ_TextFile& file, double* array, int n) {
    return ReadBlockFile(file, "%lf", array, n);
}

// Counts fields, not values read: "1 x 3" gives 3 and array[1] keeps its old content, so fill the
// array with defaults beforehand. ScanBlockLine closes such gaps instead.
int ScanFloats(const char* text, float* array, int n) {
    if (!array)
        return 0;
    int count = 0;
    const char* p = text;
    while (p && count < n) {
        p = ScanFloatField(p, ' ', array[count]);
        ++count;
    }
    return count;
}

int SkipToLineContaining(char* buffer, QZ_TextFile& file, const char* text, int capacity) {
    if (!text)
        return 0;
    // Comment lines never match, because ReadDataLine passes over them, and "[END]" stops the
    // search.
    while (ReadDataLine(buffer, file, capacity))
        if (std::strstr(buffer, text))
            return 1;
    return 0;
}

const char* ScanIntField(const char* text, char separator, int& value) {
    return ScanField(text, separator, "%d", value, nullptr);
}
const char* ScanIntField(const char* text, char separator, int* value) {
    if (!value)
        return nullptr;
    return ScanField(text, separator, "%d", *value, nullptr);
}
const char* ScanFloatField(const char* text, char separator, float& value) {
    return ScanField(text, separator, "%f", value, nullptr);
}
const char* ScanDoubleField(const char* text, char separator, double& value) {
    return ScanField(text, separator, "%lf", value, nullptr);
}

// For "a;;b,c" and n = 2 the first ';' ends field 1, the second ends nothing, and ',' ends field
// 2, so the result is "c". Only one separator is passed: n = 1 gives ";b,c". A last field with no
// separator after it is not counted.
const char* SkipFields(const char* text, int n) {
    if (!text)
        return nullptr;
    if (n <= 0)
        return text;
    auto isSeparator = [](char c) { return c == ';' || c == ',' || c == ' ' || c == '\t'; };
    bool inField = false;
    int counted = 0;
    for (const char* p = text; *p; ++p) {
        if (isSeparator(*p)) {
            if (inField) {
                inField = false;
                if (++counted == n)
                    return p + 1;
            }
        } else {
            inField = true;
        }
    }
    return nullptr;
}

// An unreadable field ends the list: "1,x,3" gives 1 value, while "1,,3" gives 2 because runs of
// separators are skipped.
int ScanFloatList(char* text, char separator, float* array, int n) {
    if (!text || !array || separator == '\0')
        return 0;
    if (separator == ' ')
        for (char* p = text; *p; ++p)
            if (*p == '\t')
                *p = ' ';
    int count = 0;
    const char* p = text;
    while (count < n) {
        // Stops at the terminator, since a '\0' separator was refused above.
        while (*p == separator)
            ++p;
        float v;
        if (std::sscanf(p, "%f", &v) != 1)
            break;
        array[count++] = v;
        p = std::strchr(p, separator);
        if (!p)
            break;
    }
    return count;
}

// For "a=2.5 b" and the set "=" the value is 2.5 and the text becomes "a". Only the first
// character of the set found is tried; a later one is not looked at.
int CutAtDoubleValue(char* text, const char* set, double& value) {
    if (!text || !set)
        return 0;
    char* p = std::strpbrk(text, set);
    if (!p)
        return 0;
    double v;
    if (std::sscanf(p + 1, "%lf", &v) != 1)
        return 0;
    // Written only after the scan has succeeded, so a failure changes neither value nor text.
    value = v;
    *p = '\0';
    return 1;
}

// ---------------------------------------------------------------- key scanners

namespace {

// A plain substring search: the key is also found inside a longer word, as "n=" is in "min=4".
const char* AfterKey(const char* text, const char* key) {
    if (!text || !key)
        return nullptr;
    const char* p = std::strstr(text, key);
    return p ? p + std::strlen(key) : nullptr;
}

// The format must fit T. The scan starts right behind the key and skips white space only, so the
// key has to include its '=' or quotation mark: in "size=12" the key "size=" gives 12, the key
// "size" the default.
template <typename T> T ScanAfterKey(const char* text, const char* key, const char* format, T defaultValue) {
    const char* p = AfterKey(text, key);
    if (!p)
        return defaultValue;
    T v{};
    return std::sscanf(p, format, &v) == 1 ? v : defaultValue;
}

} // namespace

int ScanIntAfterKey(const char* text, const char* key, int defaultValue) {
    return ScanAfterKey(text, key, "%d", defaultValue);
}
long ScanLongAfterKey(const char* text, const char* key, long defaultValue) {
    return ScanAfterKey(text, key, "%ld", defaultValue);
}
std::int64_t ScanInt64AfterKey(const char* text, const char* key, std::int64_t defaultValue) {
    // SCNd64 supplies the length modifier that fits int64_t on the platform.
    return ScanAfterKey(text, key, "%" SCNd64, defaultValue);
}
float ScanFloatAfterKey(const char* text, const char* key, float defaultValue) {
    return ScanAfterKey(text, key, "%f", defaultValue);
}
double ScanDoubleAfterKey(const char* text, const char* key, double defaultValue) {
    return ScanAfterKey(text, key, "%lf", defaultValue);
}

std::string ScanStringAfterKey(const char* text, const char* key, const std::string& defaultValue) {
    const char* p = AfterKey(text, key);
    if (!p)
        return defaultValue;
    // Runs over both marks of an empty pair "" and on to the next word; ScanQuotedAfterKey is the
    // form that returns an empty text there.
    while (*p == ' ' || *p == '"')
        ++p;
    // A quotation mark or '<' anywhere in the rest goes before a nearer blank, so that "Ab c" in
    // quotes stays whole. Blanks and commas end the word only when neither occurs, as in "ab, c",
    // which gives "ab".
    const char* end = std::strpbrk(p, "\"<");
    if (!end)
        end = std::strpbrk(p, " ,;\n\t");
    if (!end)
        end = p + std::strlen(p);
    return std::string(p, end);
}

std::string ScanQuotedAfterKey(const char* text, const char* key, const std::string& defaultValue) {
    const char* p = AfterKey(text, key);
    if (!p)
        return defaultValue;
    while (*p == ' ')
        ++p;
    // The opening mark is optional; without a closing one the text runs to the end of the line.
    if (*p == '"')
        ++p;
    if (*p == '"')
        return std::string();
    const char* end = std::strchr(p, '"');
    if (!end)
        end = p + std::strlen(p);
    return std::string(p, end);
}

int ScanBoolAfterKey(const char* text, const char* key, int defaultValue) {
    // A missing key comes back as an empty string, which matches neither word and so falls through
    // to the default, as "1" or "yes" do.
    std::string v = ScanStringAfterKey(text, key, std::string());
    if (EqualsNoCase(v, "true"))
        return 1;
    if (EqualsNoCase(v, "false"))
        return 0;
    return defaultValue;
}

std::string ScanTagTextAfterKey(const char* text, const char* key, const char* trimSet) {
    const char* p = AfterKey(text, key);
    if (!p)
        return std::string();
    // Text ended by '<' is returned as it stands, with its blanks; trimSet applies only to the
    // rest of a line without '<'.
    if (const char* end = std::strchr(p, '<'))
        return std::string(p, end);
    std::string rest(p);
    if (trimSet && *trimSet)
        while (!rest.empty() && std::strchr(trimSet, rest.back()))
            rest.pop_back();
    return rest;
}

// ---------------------------------------------------------------- fixed columns

namespace {

// Columns first..last of the line, cut short at the line's end: a short line never makes us read
// or write past its terminator.
std::string Columns(const char* line, int first, int last) {
    if (!line || first < 0 || last < first)
        return std::string();
    std::size_t len = std::strlen(line);
    if (static_cast<std::size_t>(first) >= len)
        return std::string();
    // last is inclusive, hence the + 1, added after widening so that it cannot overflow an int. In
    // "12345678" columns 2..4 give "345" and columns 6..9 give "78".
    std::size_t end = std::min(len, static_cast<std::size_t>(last) + 1);
    return std::string(line + first, line + end);
}

template <typename T> T ReadFixed(const char* line, int first, int last, const char* format, T defaultValue) {
    // The field is copied out so that the scan stops at its last column: columns 0..2 of "123456"
    // give 123, where scanning the line itself would read 123456. A blank field gives the default.
    std::string field = Columns(line, first, last);
    T v{};
    return std::sscanf(field.c_str(), format, &v) == 1 ? v : defaultValue;
}

} // namespace

char* CopyColumns(const char* line, int first, int last, char* buffer) {
    if (!buffer)
        return buffer;
    std::string field = Columns(line, first, last);
    // The + 1 copies the terminator; an invalid range or a null line therefore leaves an empty
    // string in the buffer.
    std::memcpy(buffer, field.c_str(), field.size() + 1);
    return buffer;
}

std::string CopyColumns(const char* line, int first, int last) {
    return Columns(line, first, last);
}

int ReadFixedInt(const char* line, int first, int last, int defaultValue) {
    return ReadFixed(line, first, last, "%d", defaultValue);
}
float ReadFixedFloat(const char* line, int first, int last, float defaultValue) {
    return ReadFixed(line, first, last, "%f", defaultValue);
}
double ReadFixedDouble(const char* line, int first, int last, double defaultValue) {
    return ReadFixed(line, first, last, "%lf", defaultValue);
}

// "ab" with w = 4 gives "ab" and two blanks; a null source gives w blanks.
void CopyPadded(char* destination, const char* source, int w) {
    if (!destination || w < 0)
        return;
    int i = 0;
    if (source)
        for (; i < w && source[i]; ++i)
            destination[i] = source[i];
    for (; i < w; ++i)
        destination[i] = ' ';
    destination[w] = '\0';
}

// ---------------------------------------------------------------- tokenizers

const char* NextToken(const char* text, char separator, std::string& token) {
    // text must not point into token, which is emptied before text is read.
    token.clear();
    if (!text)
        return nullptr;
    const char* s = separator ? std::strchr(text, separator) : nullptr;
    if (s) {
        // A text that starts with the separator ends the walk with an empty token. Runs inside the
        // text never lead here, because the loop below passes over all of them.
        if (s == text)
            return nullptr;
        token.assign(text, s);
        while (*s == separator)
            ++s;
        return s;
    }
    // Last token: its trailing blanks are cut, while a token ended by a separator keeps them. "b
    // " gives "b" and the position of the two blanks, and the next call then gives an empty token
    // and null.
    std::size_t len = std::strlen(text);
    std::size_t keep = len;
    while (keep > 0 && IsTokenBlank(text[keep - 1]))
        --keep;
    token.assign(text, keep);
    // An all-blank rest ends the walk; returning its start would hand the caller the same text again.
    if (keep == len || keep == 0)
        return nullptr;
    return text + keep;
}

// Walks from the start on each call. Past the last token NextToken gets null and empties the
// token, so a too large n gives an empty token and null; a negative n returns text itself.
const char* GetNthToken(const char* text, char separator, std::string& token, int n) {
    const char* p = text;
    token.clear();
    for (int i = 0; i <= n; ++i)
        p = NextToken(p, separator, token);
    return p;
}

const char* NextTrimmedToken(const char* text, char separator, std::string& token) {
    token.clear();
    if (!text)
        return nullptr;
    const char* p = text;
    while (*p && IsTokenBlank(*p))
        ++p;
    if (*p == '\0')
        return nullptr;
    // The search begins one character on, as *p is known not to be the terminator. The separator
    // itself is returned: a blank one is passed by the skip of the next call, but any other, if
    // not stepped over by the caller, starts the next token, as in ";b".
    const char* s = separator ? std::strchr(p + 1, separator) : nullptr;
    if (s) {
        token.assign(p, s);
        return s;
    }
    std::size_t keep = std::strlen(p);
    // p[0] is not blank, so at least one character is left.
    while (keep > 0 && IsTokenBlank(p[keep - 1]))
        --keep;
    token.assign(p, keep);
    return nullptr;
}

int CopyUntilChar(const char* text, char ch, std::string& out) {
    out.clear();
    if (!text)
        return 0;
    const char* e = ch ? std::strchr(text, ch) : nullptr;
    out = e ? std::string(text, e) : std::string(text);
    return static_cast<int>(out.size());
}

const char* CopyBetweenChars(const char* text, char opening, char closing, std::string& out) {
    out.clear();
    if (!text || !opening || !closing)
        return nullptr;
    const char* o = std::strchr(text, opening);
    if (!o)
        return nullptr;
    // Searching behind the opening character lets both be the same, such as two quotation marks.
    // Pairs are not nested: "(a(b)c)" gives "a(b".
    const char* c = std::strchr(o + 1, closing);
    if (!c)
        return nullptr;
    out.assign(o + 1, c);
    return c;
}

void TrimTrailingBlanks(char* buffer, int length) {
    if (!buffer)
        return;
    // strnlen stops at the terminator or at length, whichever comes first, so a length beyond the
    // text does no harm.
    std::size_t n = length > 0 ? strnlen(buffer, static_cast<std::size_t>(length)) : std::strlen(buffer);
    while (n > 0 && (buffer[n - 1] == ' ' || buffer[n - 1] == '\t' || buffer[n - 1] == ','))
        buffer[--n] = '\0';
}

void TrimLeadingBlanks(char* buffer, int length) {
    if (!buffer)
        return;
    std::size_t n = length > 0 ? strnlen(buffer, static_cast<std::size_t>(length)) : std::strlen(buffer);
    std::size_t k = 0;
    while (k < n && (buffer[k] == ' ' || buffer[k] == '\t' || buffer[k] == ','))
        ++k;
    if (k == 0)
        return;
    // The ranges overlap, hence memmove. For "  ab" n is 4 and k is 2: "ab" moves to the front and
    // the two freed chars are zeroed, which also terminates the text.
    std::memmove(buffer, buffer + k, n - k);
    std::memset(buffer + (n - k), 0, k);
}
