#include "acquisition/instrument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/support.h"

namespace {

// A driver that records what the base passes on and counts its pauses instead of waiting.
class RecordingIo : public QZ_io {
public:
    struct Sent {
        int address;
        std::string text;
    };
    int Write(int address, const std::string& text) override {
        sent.push_back({address, text});
        return 0;
    }
    std::vector<Sent> sent;
    int pauses = 0;

protected:
    void Pause(int) override { ++pauses; }
};

// Line 4 GPIB board address 0, line 5 device address 5; channel 1 has commands 1 and 2, then a
// line beginning 'C' gives command 3; channel 2 has command 1 only: its third line (not 'C') is used
// up and the fourth is the name line of channel 3.
const char* kGpibSetup = "SWITCH_DEF\n"
                         "Bench switch\n"
                         "# a comment between data lines\n"
                         "unused\n"
                         "GPIB0=0\n"
                         "GPIB_ADDR=5\n"
                         "CHANNELS=3\n"
                         "----\n"
                         "NAME: Path A   \n"
                         "CMD1 1,ROUTE A\n"
                         "CMD2 0,SET 1\n"
                         "passed over\n"
                         "CMD3 1,TRIG\n"
                         "passed over too\n"
                         "NAME: Path B\n"
                         "CMD1 0,ROUTE B\n"
                         "no further command\n"
                         "NAME: Path C\n"
                         "CMD1 1,ROUTE C\n";

} // namespace

TEST(SwitchSetup, GpibFileGivesAddressesChannelsAndCommands) {
    kelmu_test::TempFolder dir;
    RecordingIo io;
    ASSERT_TRUE(io.LoadSetup(kelmu_test::WriteText(dir / "bench.set", kGpibSetup)));
    EXPECT_EQ(io.addresses[0], 0);
    EXPECT_EQ(io.addresses[1], 5);
    ASSERT_EQ(io.channelCount, 3);
    EXPECT_EQ(io.channelNames[0], "Path A");
    EXPECT_EQ(io.firstCommands[0], "1,ROUTE A");
    EXPECT_EQ(io.secondCommands[0], "0,SET 1");
    EXPECT_EQ(io.thirdCommands[0], "1,TRIG");
    EXPECT_EQ(io.channelNames[1], "Path B");
    EXPECT_EQ(io.secondCommands[1], "");
    EXPECT_EQ(io.thirdCommands[1], "");
    EXPECT_EQ(io.channelNames[2], "Path C");
    EXPECT_EQ(io.firstCommands[2], "1,ROUTE C");

    // Entry 0 is 0: selector 1 addresses entry 2, selector 0 entry 1 (address 5).
    io.addresses[2] = 7;
    EXPECT_EQ(io.SelectChannel(0), 3);
    ASSERT_EQ(io.sent.size(), 3u);
    EXPECT_EQ(io.sent[0].address, 7);
    EXPECT_EQ(io.sent[0].text, "ROUTE A");
    EXPECT_EQ(io.sent[1].address, 5);
    EXPECT_EQ(io.sent[1].text, "SET 1");
    EXPECT_EQ(io.sent[2].text, "TRIG");
}

TEST(SwitchSetup, VisaResourceKeepsAddressTen) {
    kelmu_test::TempFolder dir;
    RecordingIo io;
    ASSERT_TRUE(io.LoadSetup(kelmu_test::WriteText(
        dir / "rack_VISA.set", "SWITCH_DEF\na\nb\nRESOURCE=TCPIP::127.0.0.1::5025::SOCKET\n"
                               "SECOND=none\nCOUNT=1\n-\nNAME: one\nCMD1 0,OUTP ON\n")));
    EXPECT_EQ(io.resourceName1, "TCPIP::127.0.0.1::5025::SOCKET");
    EXPECT_EQ(io.resourceName2, "none");
    EXPECT_EQ(io.addresses[0], 10);
    EXPECT_EQ(io.SelectChannel(0), 1);
    ASSERT_EQ(io.sent.size(), 1u);
    EXPECT_EQ(io.sent[0].address, 10);
    EXPECT_EQ(io.sent[0].text, "OUTP ON");
    EXPECT_EQ(io.pauses, 2); // after command 1 and after the test of command 2
}

TEST(SwitchSetup, MissingFileGivesTheVirtualChannelAndNoMarkerKeepsTheSetup) {
    kelmu_test::TempFolder dir;
    RecordingIo io;
    EXPECT_TRUE(io.LoadSetup(dir / "absent.set"));
    EXPECT_EQ(io.channelCount, 1);
    EXPECT_EQ(io.channelNames[0], "Virtual Command");
    EXPECT_EQ(io.firstCommands[0], "NULL");
    EXPECT_EQ(io.secondCommands[0], "NULL");
    EXPECT_EQ(io.thirdCommands[0], "");

    EXPECT_FALSE(io.LoadSetup(kelmu_test::WriteText(dir / "other.set", "NOT A SETUP\nGPIB0=3\nCOUNT=9\n")));
    EXPECT_EQ(io.channelCount, 1);
    EXPECT_EQ(io.channelNames[0], "Virtual Command");
}

TEST(SwitchSetup, CountIsCappedAndMissingLinesLeaveEmptyTexts) {
    kelmu_test::TempFolder dir;
    RecordingIo io;
    ASSERT_TRUE(io.LoadSetup(kelmu_test::WriteText(
        dir / "short.set", "SWITCH_DEF\na\nb\nGPIB0=1\nGPIB=2\nCOUNT=40\n-\nNAME: x\nCMD1\nNAM\n")));
    EXPECT_EQ(io.channelCount, 32);
    // Lines shorter than their prefixes give empty texts.
    EXPECT_EQ(io.channelNames[0], "x");
    EXPECT_EQ(io.firstCommands[0], "");
    EXPECT_EQ(io.channelNames[1], "");
    EXPECT_EQ(io.channelNames[31], "");
}

TEST(SwitchSetup, SelectChannelChecksIndexAndSelector) {
    RecordingIo io;
    io.addresses[0] = 10;
    io.channelCount = 4;
    io.firstCommands = {"0,A", "x,B", "9,C", "0"};
    io.addresses[9] = 19;
    struct Case {
        int index;
        bool entryZeroIsZero;
        int result;
        int writes;
        int address;
        std::string text;
    };
    const Case cases[] = {
        {-1, false, 0, 0, 0, ""},  // below the range
        {4, false, 0, 0, 0, ""},   // equal to the count
        {0, false, 1, 1, 10, "A"}, // entry 0
        {1, false, 0, 0, 0, ""},   // selector not a digit
        {2, false, 1, 1, 19, "C"}, // entry 9
        {3, false, 1, 1, 10, ""},  // a command of only its selector sends an empty text
    };
    for (const Case& c : cases) {
        io.sent.clear();
        io.pauses = 0;
        EXPECT_EQ(io.SelectChannel(c.index), c.result) << c.index;
        ASSERT_EQ(static_cast<int>(io.sent.size()), c.writes) << c.index;
        if (c.writes) {
            EXPECT_EQ(io.sent[0].address, c.address) << c.index;
            EXPECT_EQ(io.sent[0].text, c.text) << c.index;
        }
    }
    // Entry 0 at 0 shifts the selector by one; selector 9 + 1 is still in the table, a table of 32
    // has no entry 32.
    EXPECT_EQ(io.SelectorEntry("9,X"), 9);
    io.addresses[0] = 0;
    EXPECT_EQ(io.SelectorEntry("9,X"), 10);
    EXPECT_EQ(io.SelectorEntry("x,X"), -1);
    EXPECT_EQ(io.SelectorEntry(""), -1);
}
