/*
 * Gives callers one readable file, whether the name is an internet address or a local path. Open
 * sorts the name with IsUrl: an address is fetched with libcurl into a temporary stream that a
 * QZ_TextFile then takes over, and other names go straight to QZ_TextFile. Both roads end in
 * file_, which the read and write calls forward to and Close drops. The curl handle outlives each
 * file, so a later download uses it again.
 */
#include "core/url_file.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

#include <curl/curl.h>

bool IsUrl(std::string name) {
    static const char* const kSchemes[] = {"http://", "https://", "ftp://"};
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    for (const char* scheme : kSchemes)
        if (name.rfind(scheme, 0) == 0)
            return true;
    return false;
}

namespace {

void GlobalCurlInit() {
    static std::once_flag once;
    // call_once runs the set-up on the first download only and makes a second thread wait until it
    // is done.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t WriteToStream(char* data, std::size_t size, std::size_t count, void* user) {
    // curl treats a result other than the byte count as a write error and ends the transfer, so a
    // full disk fails the download. fwrite counts items, hence the factor size.
    return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) * size;
}

} // namespace

QZ_UrlFile::QZ_UrlFile() = default;

void QZ_UrlFile::SessionCleanup::operator()(void* session) const {
    curl_easy_cleanup(static_cast<CURL*>(session));
}

QZ_UrlFile::~QZ_UrlFile() {
    Close();
}

void QZ_UrlFile::SetTimeouts(long connectSeconds, long stallSeconds) {
    connectTimeout_ = connectSeconds;
    stallTimeout_ = stallSeconds;
}

QZ_TextFile* QZ_UrlFile::Open(const std::string& name, unsigned flags) {
    Close();
    if (IsUrl(name)) {
        if (!Download(name))
            Close();
        return file_.get();
    }
    std::unique_ptr<QZ_TextFile> file(new (std::nothrow) QZ_TextFile);
    if (!file || !file->Open(name, flags))
        return nullptr;
    file_ = std::move(file);
    return file_.get();
}

// The whole transfer goes into an anonymous temporary file, which is then read like a local one.
bool QZ_UrlFile::Download(const std::string& url) {
    GlobalCurlInit();
    if (!session_)
        session_.reset(curl_easy_init());
    CURL* curl = static_cast<CURL*>(session_.get());
    if (!curl)
        return false;
    // The temporary file vanishes when its stream is closed, so each failure exit before Attach
    // has to close it.
    std::FILE* stream = std::tmpfile();
    if (!stream)
        return false;
    // The handle may come from an earlier download; the reset drops its old options but keeps its
    // live connections.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    // Redirects are followed, so their targets need the same limit on schemes as the first
    // address.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // Without this an HTTP status of 400 or above would count as success, and the error page would
    // be read as the file.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeout_);
    // Less than 1 byte per second over stallTimeout_ seconds ends the transfer. The total time has
    // no limit, so a slow but steady one can finish.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallTimeout_);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Kelmu");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToStream);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, stream);
    CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK || std::fflush(stream) != 0 || std::fseek(stream, 0, SEEK_SET) != 0) {
        std::fclose(stream);
        return false;
    }
    std::unique_ptr<QZ_TextFile> file(new (std::nothrow) QZ_TextFile);
    if (!file) {
        std::fclose(stream);
        return false;
    }
    // From here on the QZ_TextFile has the stream, and this function must not close it.
    file->Attach(stream, true);
    file_ = std::move(file);
    return true;
}

void QZ_UrlFile::Close() {
    if (file_) {
        file_->Close();
        file_.reset();
    }
}

std::size_t QZ_UrlFile::Read(void* buffer, std::size_t n) {
    if (!file_ || !buffer)
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t total = 0;
    while (total < n) {
        std::size_t got = file_->Read(out + total, n - total);
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

void QZ_UrlFile::Write(const void* buffer, std::size_t n) {
    if (file_)
        file_->Write(buffer, n);
}

std::size_t QZ_UrlFile::ReadAllLines(std::string& text) {
    text.clear();
    if (!file_)
        return 0;
    std::string line;
    while (file_->ReadString(line))
        text += line;
    return text.size();
}
