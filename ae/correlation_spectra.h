#pragma once
// Normalised correlation rows of template windows against one series, the cross sums made in the
// frequency domain: the series is cut into overlapping blocks (overlap-save) whose spectra are made once
// and serve every window correlated with it. The rows are those of CorrelationRow (ae/match_locate.h):
// the same window energies, the cross sums to double rounding; a window whose energy is tiny beside its
// block's, where the spectral sums lose their digits, is summed in the time domain as CorrelationRow
// sums it.

#include <cstddef>
#include <cstdint>
#include <memory>

// Normalised correlation of x[l .. l + w - 1] with y[0 .. w - 1] for every lag l from 0 to lags - 1,
// accumulated in double precision: plain (demean 0) sum x y / sqrt(sum x^2 sum y^2), or Pearson
// (demean != 0) about the window means. A window of zero energy correlates as 0. x must hold
// lags + w - 1 values. The sums run in the time domain.
void CorrelationRow(const float* x, const float* y, int w, int lags, int demean, float* out);

class CorrelationSpectra {
public:
    CorrelationSpectra() = default;
    CorrelationSpectra(const CorrelationSpectra&) = delete;
    CorrelationSpectra& operator=(const CorrelationSpectra&) = delete;
    CorrelationSpectra(CorrelationSpectra&&) noexcept = default;
    CorrelationSpectra& operator=(CorrelationSpectra&&) noexcept = default;

    // The spectra of count values of x (kept by pointer: x must outlive the rows) for windows of w samples,
    // plain (demean 0) or Pearson (demean != 0). False, nothing kept, when w < 1, w > 32768 (the callers
    // then sum in the time domain), count < w or the memory is not there. The blocks are transformed over
    // the cores.
    bool Build(const float* x, std::int64_t count, int w, int demean);
    // Build in two steps, for callers that share the blocks of several series out over the cores
    // themselves: Reserve (as Build, nothing transformed; the number of blocks, 0 on failure), then
    // MakeBlock for every block, from any thread.
    std::int64_t Reserve(const float* x, std::int64_t count, int w, int demean);
    void MakeBlock(std::int64_t b);
    bool IsBuilt() const { return blocks_ > 0; }

    // The row CorrelationRow(x + start, y, w, lags, demean, out) gives; start + lags + w - 1 must not pass
    // the count. Safe to call from several threads at once.
    void Row(const float* y, std::int64_t start, int lags, float* out) const;

    // The block length chosen for windows of w samples (a power of two).
    static int BlockLength(int w);

private:
    void Release();

    const float* x_ = nullptr;
    std::int64_t count_ = 0;
    int w_ = 0;
    int demean_ = 0;
    int length_ = 0; // block length L
    int step_ = 0;   // lags per block, L - w + 1
    std::int64_t blocks_ = 0;
    std::unique_ptr<double[]> spectra_; // blocks x L, packed real spectra
    std::unique_ptr<double[]> energy_;  // per block: sum of squares of what was transformed
    std::unique_ptr<double[]> shift_;   // per block: the value taken off before transforming (Pearson)
    std::size_t spectraCapacity_ = 0;   // values the buffers hold
    std::size_t blockCapacity_ = 0;
};
