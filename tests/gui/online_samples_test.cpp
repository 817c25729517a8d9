// File > Online GSE sample and Online SAC sample through the router, with the addresses of the
// settings pointing at Python's own web server on the loopback: a GSE2.1 file written by another
// program, six SAC files of two stations; a sample that cannot be fetched opens no document.

#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "formats/gse2.h"
#include "formats/sac.h"
#include "platform/prompt.h"
#include "platform/qt/main_frame.h"
#include "resources/ids.h"
#include "support/http_server.h"
#include "support/python_http_server.h"
#include "support/support.h"
#include "wave/sac_header.h"

#include <QMdiArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using kelmu_test::DataPath;
using kelmu_test::PythonHttpServer;
using kelmu_test::TempFolder;

namespace {

// Used twice: copied into the served folder for the download, and read directly from the test data
// as the reference.
const char* const kGseFile = "loc_RJOB20050831023349.z";

// The order of the members matters. The server is built from the path of site_, and app_ comes
// last so that it is destroyed first, while the prompter, the profile folder and the server still
// exist.
class OnlineSamplesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the first request, because a configured proxy could take the loopback
        // addresses away from the local server.
        kelmu_test::DropProxySettings();
        ASSERT_GT(server_.Port(), 0) << "python3 -m http.server did not start";
        ASSERT_TRUE(profileDir_.isValid());
        // Must precede the application: QSettings uses a new path just for objects created
        // afterwards, and the test would otherwise write into the user's own profile.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir_.path());
        app_ = std::make_unique<CKelmuApp>();
        ASSERT_TRUE(app_->InitInstance());
    }
    // Writes into the application's live profile, so the next sample command finds the new address
    // without a restart.
    void Set(const std::string& key, const std::string& value) {
        app_->Profile()->setValue(QString::fromStdString(key), QString::fromStdString(value));
    }
    int Windows() const { return static_cast<int>(app_->MainWindow()->MdiArea()->subWindowList().size()); }
    CKelmuDoc* ActiveDocument() const {
        return dynamic_cast<CKelmuDoc*>(app_->MainWindow()->ActiveDocument());
    }

    TempFolder site_;
    PythonHttpServer server_{site_.Path()};
    QTemporaryDir profileDir_;
    platform::ScriptedPrompter prompter_;
    platform::ScopedPrompter scopedPrompter_{prompter_};
    kelmu_test::ReportCapture reports_;
    std::unique_ptr<CKelmuApp> app_;
};

} // namespace

TEST_F(OnlineSamplesTest, TheSacSampleIsOneDocumentOfSixTraces) {
    // Counts the files written so far; it sets both the slope of the samples and the number of the
    // setting.
    int n = 0;
    for (const char* station : {"ST01", "ST02"})
        for (const char* component : {"U", "N", "E"}) {
            // The header announces 500 samples at 0.01 s, matching the 500 values written below.
            SacHeader h = InitSacHeader(0.01f, 500, 0.0f);
            h.nzyear = 2021;
            h.nzjday = 100;
            SetSacFieldText(h.knetwk, "KO");
            SetSacFieldText(h.kstnm, station);
            SetSacFieldText(h.kcmpnm, std::string("HH") + component);
            std::vector<float> x(500);
            for (int i = 0; i < 500; ++i)
                x[static_cast<std::size_t>(i)] = static_cast<float>((n + 1) * (i % 50));
            const std::string name = std::string(station) + "." + component + ".KO";
            ASSERT_EQ(WriteSacFile(site_ / name, h, x.data(), 1.0f), 0);
            // The increment comes first, so the keys run from 1 to 6.
            Set(std::string(kOnlineSacSettingPrefix) + std::to_string(++n), server_.Url(name));
        }
    EXPECT_TRUE(app_->ExecuteCommand(ids::kOnlineSacSample));
    ASSERT_EQ(Windows(), 1);
    CKelmuDoc* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetTraceCount(), 6);
    EXPECT_EQ(doc->GetWaveData()->GetRuntimeClassName(), std::string("QZ_WaveDataSAC"));
    // Six files with two station names: the components are grouped under their station and not
    // listed as six stations.
    EXPECT_EQ(doc->GetWaveData()->GetStationList()->size(), 2u);
    EXPECT_TRUE(doc->GetPathName().ends_with("ONLINE#2")) << doc->GetPathName();
    EXPECT_TRUE(prompter_.Requests().empty());
}

TEST_F(OnlineSamplesTest, TheGseSampleOpensAsTheFileReadsAndAFailedFetchOpensNothing) {
    std::filesystem::copy_file(DataPath("gse2", kGseFile), site_ / "sample.gse");
    QZ_WaveDataGSE local;
    // The reference is read by the same class without the network, so a difference below must come
    // from the download or the opening.
    ASSERT_EQ(local.Read(DataPath("gse2", kGseFile), 1, 0, 0), 1);

    Set(kOnlineGseSetting, server_.Url("sample.gse"));
    EXPECT_TRUE(app_->ExecuteCommand(ids::kOnlineGseSample));
    ASSERT_EQ(Windows(), 1);
    CKelmuDoc* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetTraceCount(), local.GetTraceCount());
    const QZ_WaveData& read = *doc->GetWaveData();
    // Equal lengths are asserted first, since the loop indexes both sample arrays by the local
    // count.
    ASSERT_EQ(read.GetTraceSampleCount(0), local.GetTraceSampleCount(0));
    for (int i = 0; i < local.GetTraceSampleCount(0); ++i)
        ASSERT_EQ(read.GetTraceSamples(0)[i], local.GetTraceSamples(0)[i]) << i;
    // Brings the window count back to zero, so that a document opened by one of the failing
    // addresses shows up.
    app_->MainWindow()->MdiArea()->closeAllSubWindows();
    QTest::qWait(20);
    ASSERT_EQ(Windows(), 0);

    // A sample that is not there, a server that refuses and no address at all: no document, no
    // empty record shown as if it were the sample.
    for (const std::string& address :
         {server_.Url("missing.gse"), std::string("http://127.0.0.1:1/sample.gse"), std::string()}) {
        Set(kOnlineGseSetting, address);
        // The return value is left unchecked; what counts is that no window appears.
        app_->ExecuteCommand(ids::kOnlineGseSample);
        EXPECT_EQ(Windows(), 0) << address;
    }
    // Nor does a SAC sample none of whose files can be fetched.
    for (int i = 1; i <= 6; ++i)
        Set(std::string(kOnlineSacSettingPrefix) + std::to_string(i), server_.Url("missing.KO"));
    // All six addresses point at a missing file, so there is not one trace to build a document
    // from.
    app_->ExecuteCommand(ids::kOnlineSacSample);
    EXPECT_EQ(Windows(), 0);
}
