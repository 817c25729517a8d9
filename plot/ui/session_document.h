#pragma once
// The document as every GUI folder sees it: a framework document that owns the record session and
// is the one caller of the framework's UpdateAllViews. A view or panel of any ui folder reaches the
// records through SessionDocument::Of(view)->Session(), makes each edit there and hands the edit's
// answer to UpdateViews; the frame hooks are QZ_Frame's (plot/ui/qz_frame.h). The program's waveform
// document (app/kelmu_doc.h) derives from it.

#include "platform/qt/document.h"
#include "session/record_session.h"

#include <string>

class SessionDocument : public platform::Document, private SessionListener {
public:
    SessionDocument();
    ~SessionDocument() override;

    RecordSession& Session() { return session_; }
    const RecordSession& Session() const { return session_; }

    // Every view of every frame updated with the hint (an edit's answer, or a view's own hint such as
    // kHintWaves after a display setting); nothing for kHintNone.
    void UpdateViews(ViewUpdateHint hint);

    // Modified while the target holds edits that are not saved (or the framework's flag is set).
    bool IsModified() const override;

    // The framework's names, kept in step with the session's copy.
    void SetPathName(const std::string& path, bool addToRecent = true) override;
    void SetTitle(const std::string& title) override;

    // The session document the view shows; null for another document or none.
    static SessionDocument* Of(const platform::View* view);

private:
    void SessionPathChanged(const std::string& path) override;
    void SessionTitleChanged(const std::string& title) override;

    RecordSession session_;
};
