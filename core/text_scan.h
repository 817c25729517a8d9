#pragma once
// Text toolkit of the set-up, parameter and header readers: the shared line reader, numeric blocks,
// key scanners, fixed-column fields, separator-driven field scanners and tokenizers.
// Nothing here throws: a missing key, an unreadable number or the end of the input gives the
// caller's default, a null position or 0.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>

// Open flags of QZ_TextFile (and QZ_UrlFile::Open). Text mode is the default.
enum FileOpenFlags : unsigned {
    kOpenRead = 0,
    kOpenWrite = 1u << 0,
    kOpenReadWrite = 1u << 1,
    kOpenCreate = 1u << 2, // create, truncating an existing file unless kOpenNoTruncate
    kOpenNoTruncate = 1u << 3,
    kOpenText = 0,               // line reads turn "\r\n" into "\n"
    kOpenBinary = 1u << 4,       // no translation at all
    kOpenShareDenyNone = 1u << 5 // no effect here: files are always shared
};

// A text file read line by line or in byte blocks; owns its C stream.
class QZ_TextFile {
public:
    QZ_TextFile() = default;
    ~QZ_TextFile();
    QZ_TextFile(const QZ_TextFile&) = delete;
    QZ_TextFile& operator=(const QZ_TextFile&) = delete;

    // Opens the path with FileOpenFlags; false when it cannot be opened.
    bool Open(const std::string& path, unsigned flags = kOpenRead);
    // Takes over an open stream (closed by this object). text: translate line ends in line reads.
    bool Attach(std::FILE* stream, bool text);
    void Close();
    bool IsOpen() const { return stream_ != nullptr; }
    std::FILE* Stream() const { return stream_; }

    // Reads one line of at most capacity-1 characters; the line end stays. Null at the end or
    // on an error (an error counts as the end).
    char* ReadString(char* buffer, int capacity);
    // Reads one line without its line end; false at the end.
    bool ReadString(std::string& line);
    // Block read: bytes read (short at the end).
    std::size_t Read(void* buffer, std::size_t n);
    // Block write: bytes written.
    std::size_t Write(const void* buffer, std::size_t n);
    bool WriteString(const std::string& text);
    // Position and length in bytes; -1 on failure. Seek origin: SEEK_SET, SEEK_CUR, SEEK_END.
    bool Seek(std::int64_t offset, int origin);
    std::int64_t GetPosition() const;
    std::int64_t GetLength() const;

private:
    std::FILE* stream_ = nullptr;
    bool text_ = true;
};

// ---- Line readers ----
// Comment characters at the start of a set-up line (after blanks and tabs) and the end marker.
constexpr const char* kCommentChars = "/!#%*";
constexpr const char* kArchiveCommentChars = "/!#%";
constexpr const char* kEndMarker = "[END]";

// Next data line of a set-up or parameter file: skips empty and comment lines, cuts one trailing
// control character, keeps leading blanks. 1 with the line in the buffer; 0 at the end of the file,
// on an error or at a line beginning "[END]". A line longer than capacity-1 comes in pieces.
int ReadDataLine(char* buffer, QZ_TextFile& file, int capacity);
int ReadDataLine(char* buffer, std::FILE* file, int capacity);
// The same from a stream read with a string read that removes the line end ("archive"): skips
// lines shorter than 2 significant characters too, comment characters "/!#%", cuts nothing.
int ReadDataLineArchive(char* buffer, std::istream& archive, int capacity);
// Exactly one line: 0 at the end, on an error, at "[END]" or when the line is empty after blanks
// and tabs; otherwise cuts one trailing control character and returns the length of the text
// after the leading blanks (the buffer keeps them).
int ReadTrimmedLine(char* buffer, QZ_TextFile& file, int capacity);

// Numeric blocks: blank-separated values on data lines until a line containing "</" (not scanned),
// the end of the input or n values. Returns the number of values stored.
int ReadIntArray(std::istream& archive, int* array, int n);
int ReadIntArray(QZ_TextFile& file, int* array, int n);
int ReadFloatArray(std::istream& archive, float* array, int n);
int ReadFloatArray(QZ_TextFile& file, float* array, int n);
int ReadDoubleArray(std::istream& archive, double* array, int n);
int ReadDoubleArray(QZ_TextFile& file, double* array, int n);
// Blank-separated floats of one text, one field per scanner call; stops when the scanner gives
// null or after n fields. Returns the number of fields.
int ScanFloats(const char* text, float* array, int n);
// Reads data lines until one contains the text: 1 with it in the buffer, else 0.
int SkipToLineContaining(char* buffer, QZ_TextFile& file, const char* text, int capacity = 256);

// ---- Value after a key (first occurrence, case counts; the scan skips white space) ----
int ScanIntAfterKey(const char* text, const char* key, int defaultValue);
long ScanLongAfterKey(const char* text, const char* key, long defaultValue);
std::int64_t ScanInt64AfterKey(const char* text, const char* key, std::int64_t defaultValue);
float ScanFloatAfterKey(const char* text, const char* key, float defaultValue);
double ScanDoubleAfterKey(const char* text, const char* key, double defaultValue);
// Word after the key: quotation marks and blanks skipped, up to '"' or '<', else up to a blank,
// ',', ';', newline or tab.
std::string ScanStringAfterKey(const char* text, const char* key, const std::string& defaultValue);
// Text between quotation marks after the key (empty for "").
std::string ScanQuotedAfterKey(const char* text, const char* key, const std::string& defaultValue);
// 1 for "true", 0 for "false" (case ignored), else the default.
int ScanBoolAfterKey(const char* text, const char* key, int defaultValue);
// Text after the key up to '<'; without '<' the rest with trailing characters of trimSet removed.
std::string ScanTagTextAfterKey(const char* text, const char* key, const char* trimSet);

// ---- Fixed columns (0-based, inclusive); a line shorter than the field gives what it has ----
char* CopyColumns(const char* line, int first, int last, char* buffer); // buffer: last-first+2 chars
std::string CopyColumns(const char* line, int first, int last);
int ReadFixedInt(const char* line, int first, int last, int defaultValue);
float ReadFixedFloat(const char* line, int first, int last, float defaultValue);
double ReadFixedDouble(const char* line, int first, int last, double defaultValue);
// Copies at most w characters, pads with blanks to w and terminates at w (destination: w+1 chars).
void CopyPadded(char* destination, const char* source, int w);

// ---- Field scanners: skip blanks, scan the value (unchanged when unreadable), return the position
// after the run of separators that follows it, or null when none follows (or the text is null) ----
const char* ScanIntField(const char* text, char separator, int& value);
const char* ScanIntField(const char* text, char separator, int* value);
const char* ScanFloatField(const char* text, char separator, float& value);
const char* ScanDoubleField(const char* text, char separator, double& value);
// Position after the n-th separator (';', ',', blank, tab) that follows a non-empty field, or null.
const char* SkipFields(const char* text, int n);
// Up to n floats separated by runs of the separator (a blank separator turns tabs into blanks
// first, in the text). Returns the count.
int ScanFloatList(char* text, char separator, float* array, int n);
// At the first character of the set, scan a double from the next character; on success cut the
// text there and return 1, else 0 with the text unchanged.
int CutAtDoubleValue(char* text, const char* set, double& value);

// ---- Tokenizers. Blank characters: signed 8-bit code <= 32 ----
// Token before the separator; returns the position after the run of separators, or null.
const char* NextToken(const char* text, char separator, std::string& token);
// Token n (0-based); returns the position after it.
const char* GetNthToken(const char* text, char separator, std::string& token, int n);
// Skips blanks, token up to the separator (searched from its second character); returns the
// position of the separator, or null at the last token.
const char* NextTrimmedToken(const char* text, char separator, std::string& token);
// Text up to the first ch (all of it when absent); returns its length.
int CopyUntilChar(const char* text, char ch, std::string& out);
// Text between the opening and the closing character; returns the closing one's position or null.
const char* CopyBetweenChars(const char* text, char opening, char closing, std::string& out);

// Trailing / leading blanks, tabs and commas; length <= 0: the text's own length.
void TrimTrailingBlanks(char* buffer, int length = 0);
void TrimLeadingBlanks(char* buffer, int length = 0);

// Mutable-buffer forms of the position-returning scanners.
inline char* ScanIntField(char* text, char separator, int& value) {
    return const_cast<char*>(ScanIntField(static_cast<const char*>(text), separator, value));
}
inline char* ScanIntField(char* text, char separator, int* value) {
    return const_cast<char*>(ScanIntField(static_cast<const char*>(text), separator, value));
}
inline char* ScanFloatField(char* text, char separator, float& value) {
    return const_cast<char*>(ScanFloatField(static_cast<const char*>(text), separator, value));
}
inline char* ScanDoubleField(char* text, char separator, double& value) {
    return const_cast<char*>(ScanDoubleField(static_cast<const char*>(text), separator, value));
}
inline char* SkipFields(char* text, int n) {
    return const_cast<char*>(SkipFields(static_cast<const char*>(text), n));
}
inline char* NextToken(char* text, char separator, std::string& token) {
    return const_cast<char*>(NextToken(static_cast<const char*>(text), separator, token));
}
inline char* GetNthToken(char* text, char separator, std::string& token, int n) {
    return const_cast<char*>(GetNthToken(static_cast<const char*>(text), separator, token, n));
}
inline char* NextTrimmedToken(char* text, char separator, std::string& token) {
    return const_cast<char*>(NextTrimmedToken(static_cast<const char*>(text), separator, token));
}
inline char* CopyBetweenChars(char* text, char opening, char closing, std::string& out) {
    return const_cast<char*>(CopyBetweenChars(static_cast<const char*>(text), opening, closing, out));
}
