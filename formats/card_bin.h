#pragma once
// Digitizer-card binary records: up to eight cards, each recording fixed-length multi-channel events of
// 16-bit samples into a binary file of its own, described by a header text per card (the serial/card
// set) or a binary head (the multi-FIFO set, "mfifo" in the path, and the continuous part set,
// "conti"), with an optional file of event time stamps. The set reads as one record whose traces are
// all channels of all cards; one event is loaded into them at a time.

#include "formats/reader_kit.h"
#include "wave/wave_data.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class QZ_WaveData_bin : public QZ_WaveData {
public:
    static constexpr int kMaxCards = 8;
    static constexpr int kMaxChannels = 32;

    QZ_WaveData_bin();
    ~QZ_WaveData_bin() override;
    const char* GetRuntimeClassName() const override;
    // An empty path loads event first; any other path reads the set (ReadCardFiles) and loads event
    // first. clear and last are not used.
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
    // Event n into the traces: 1; 0, nothing changed, when n is outside 0 .. events - 1 or a card file
    // does not hold the whole event.
    int LoadEvent(int n) override;
    // eventNumber + step when it is an event of the set (LoadEvent's result), else 0.
    int OpenNextEvent(int step, int action) override;

    // Builds the set of the path (chosen by "mfifo" and "conti") once and then loads event (event < 0:
    // none, 1). 0, the record unchanged, when no card name is recognised, no card is found, a card's
    // description cannot be used (no channels, more than 32 in all, a sampling rate or full scale of 0,
    // an event size of 0), a multi-FIFO card file does not hold one event, a head's range or a time
    // stamp has no defined value (reported) or the event does not load.
    int ReadCardFiles(const std::string& path, int event);
    int ReadMultiCardEvents(const std::string& path, int event);
    int ReadPartFiles(const std::string& path, int event);

    std::int64_t GetEventCount() const { return set_.eventCount; }
    std::int64_t GetSamplesPerEvent() const { return set_.samplesPerEvent; }
    std::int64_t GetSamplingRate() const { return set_.rate; }
    std::int64_t GetPretrigger() const { return set_.pretrigger; }
    int GetOpenCardCount() const { return set_.openCards; }
    int GetChannelCount() const { return set_.totalChannels; }
    double GetStartDay() const { return set_.startDay; }
    bool HasTimeStamps() const { return !set_.timeStamps.empty(); }

    // The header text of one card: fills the card's entries from channel index on. Returns the
    // index after the card's channels; -1 when they do not fit the 32 channel entries.
    struct CardSet;
    static int ParseCardHeader(std::FILE* file, CardSet& set, int card, int index);

    enum class Mode { Serial, MultiFifo, Parts };
    struct CardSet {
        Mode mode = Mode::Serial;
        std::array<ByteSource, kMaxCards> files;
        int openCards = 0;
        int bitsPerSample = 16;
        int totalChannels = 0;
        std::array<int, kMaxCards> channels{};
        std::array<int, kMaxChannels> lower{}, upper{};
        std::array<double, kMaxChannels> descale{};
        std::int64_t dataSize = 0;
        std::int64_t eventCount = 0;
        std::int64_t samplesPerEvent = 0;
        std::int64_t rate = 0;
        std::int64_t pretrigger = 0;
        std::int64_t fullScale = 32768;
        std::vector<std::int64_t> timeStamps; // two per event; entries the file did not fill are 0
        std::array<std::vector<unsigned char>, kMaxCards> buffers;
        double startDay = 0.0;
        std::uint64_t dataOffset = 0; // 0, 144 or 160
    };

private:
    int FinishSet(CardSet& set, const std::string& path, FileHeader& header, int event);
    CardSet set_;
};

// 1 for names ending "bin" (any case): the cards have no magic.
int IdentifyCardBinFile(const unsigned char* head, std::size_t size, const std::string& name);
