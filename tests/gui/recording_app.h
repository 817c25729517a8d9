#pragma once
// The application with the names its open call received, for tests of the commands that make a file
// and open it.

#include "app/kelmu_app.h"

#include <string>
#include <vector>

class RecordingApp : public CKelmuApp {
public:
    bool OpenDocumentFile(const std::string& path) override {
        opened.push_back(path);
        return CKelmuApp::OpenDocumentFile(path);
    }
    std::vector<std::string> opened;
};
