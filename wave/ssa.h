#pragma once
// Singular spectrum analysis: the trajectory matrix of a series with a window of M lags, the
// eigenvalues and eigenvectors of its lag-covariance matrix, and one reconstructed component per
// eigenvector, written into a data table.
#include <complex>
#include <string>
#include <vector>

class QZ_MultiVarObj;

class QZ_SSA {
public:
    QZ_SSA() = default;
    virtual ~QZ_SSA() = default;

    // Decomposes series[0 .. N-1]. M at N / 2 or above becomes N / 2 - 2 (returned through M too).
    // The table gets M + 4 columns by N rows, M + 2 in use: "i", "F(i)" and the components
    // "F~(i)|k=1" ...; with a name its title becomes "SSA of <name> N=.., M=..". The linked table
    // gets the eigenvalue table (withEigenvalues) or the weighted correlation matrix of the
    // components. Eigen pairs are ordered by decreasing eigenvalue. Returns M; 0 (nothing written)
    // for a window below 1, a series too short for one, or when the decomposition fails.
    int Analyse(const std::string& name, const float* series, int N, int& M, QZ_MultiVarObj& table,
                bool withEigenvalues);
    // "Order", "Lmd(k)", "Contrib(%)", "Comul. Contrib(%)"; nothing before an analysis.
    void WriteEigenvalues(QZ_MultiVarObj& table) const;

    int GetN() const { return n_; }
    int GetM() const { return m_; }
    const std::vector<std::complex<float>>& Eigenvalues() const { return eigenvalues_; }
    // Component o of eigenvector k.
    std::complex<float> Eigenvector(int o, int k) const { return eigenvectors_[o * m_ + k]; }

private:
    std::vector<float> series_;
    int n_ = 0;
    int m_ = 0;
    std::vector<std::complex<float>> eigenvalues_;
    std::vector<std::complex<float>> eigenvectors_; // m_ x m_, row o column k
};
