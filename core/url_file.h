#pragma once
// The text source of the file readers: a local path or an internet address (http, https, ftp).
// Opening never throws; a failure gives no file.

#include <cstddef>
#include <memory>
#include <string>

#include "core/text_scan.h"

// True when the name begins with "http://", "https://" or "ftp://" (case counts).
bool IsUrl(std::string name);

class QZ_UrlFile {
public:
    QZ_UrlFile();
    ~QZ_UrlFile();
    QZ_UrlFile(const QZ_UrlFile&) = delete;
    QZ_UrlFile& operator=(const QZ_UrlFile&) = delete;

    // Closes any open file, then opens the name: a URL is downloaded (certificates checked; the
    // flags are not used), anything else is opened from disk with the FileOpenFlags. Returns the
    // file, owned by this object, or null.
    QZ_TextFile* Open(const std::string& name, unsigned flags = kOpenRead);
    void Close();
    QZ_TextFile* File() const { return file_.get(); }

    // Reads until n bytes are in or a read gives nothing; returns the total. 0 with no file open.
    std::size_t Read(void* buffer, std::size_t n);
    void Write(const void* buffer, std::size_t n);
    // Every line joined without its line end; returns the length.
    std::size_t ReadAllLines(std::string& text);

    // Connection and transfer limits of internet reads (seconds); a stalled transfer fails.
    void SetTimeouts(long connectSeconds, long stallSeconds);

private:
    bool Download(const std::string& url);

    struct SessionCleanup {
        void operator()(void* session) const;
    };

    std::unique_ptr<QZ_TextFile> file_;
    std::unique_ptr<void, SessionCleanup> session_; // CURL easy handle, made on the first internet read
    long connectTimeout_ = 30;
    long stallTimeout_ = 60;
};
