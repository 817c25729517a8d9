/*
 * Joins a framework document to its record session: session callbacks set the framework's names,
 * those names are passed back to the session, and edit hints go to the views.
 */
#include "plot/ui/session_document.h"

SessionDocument::SessionDocument() {
    session_.SetListener(this);
}

SessionDocument::~SessionDocument() {
    // session_ is destroyed after this body, so detaching here keeps it from calling a
    // half-destroyed listener.
    session_.SetListener(nullptr);
}

void SessionDocument::UpdateViews(ViewUpdateHint hint) {
    if (hint != kHintNone)
        UpdateAllViews(nullptr, hint);
}

bool SessionDocument::IsModified() const {
    return platform::Document::IsModified() || session_.IsModified();
}

void SessionDocument::SetPathName(const std::string& path, bool addToRecent) {
    platform::Document::SetPathName(path, addToRecent);
    // The names are read back from the framework, so the session stores what it holds.
    session_.KeepName(GetPathName(), GetTitle());
}

void SessionDocument::SetTitle(const std::string& title) {
    platform::Document::SetTitle(title);
    session_.KeepName(GetPathName(), GetTitle());
}

SessionDocument* SessionDocument::Of(const platform::View* view) {
    return view ? dynamic_cast<SessionDocument*>(view->GetDocument()) : nullptr;
}

void SessionDocument::SessionPathChanged(const std::string& path) {
    SetPathName(path, true);
}

void SessionDocument::SessionTitleChanged(const std::string& title) {
    SetTitle(title);
}
