#pragma once
// What the session tests share: a file opened into a session as the document's open leaves it, and
// a listener that keeps the names the session gives its document.

#include "core/paths.h"
#include "formats/registry.h"
#include "session/record_session.h"
#include "support/record_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace session_test {

using kelmu_test::RampRecord;

// The names a session gives its document, in order ("path:" or "title:" before each).
class NameRecorder : public SessionListener {
public:
    explicit NameRecorder(RecordSession& session) : session_(session) { session.SetListener(this); }
    ~NameRecorder() override { session_.SetListener(nullptr); }
    void SessionPathChanged(const std::string& path) override { names.push_back("path:" + path); }
    void SessionTitleChanged(const std::string& title) override { names.push_back("title:" + title); }
    std::vector<std::string> names;

private:
    RecordSession& session_;
};

// The file read through the open road into the session's target, its view reset and the document's
// names those of the file; false when it does not read.
inline bool OpenInto(RecordSession& session, const std::string& path) {
    OpenedRecord opened = OpenRecordFile(path);
    if (!opened.record)
        return false;
    session.SetWaveData(std::move(opened.record));
    session.ResetView();
    session.KeepName(path, GetFileNameOfPath(path));
    return true;
}

// The record in the session's place with its view reset.
inline void Load(RecordSession& session, std::unique_ptr<QZ_WaveData> record) {
    session.SetWaveData(std::move(record));
    session.ResetView();
}

} // namespace session_test
