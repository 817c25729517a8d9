#pragma once
// Descriptive statistics of a block of samples: range, moments, confidence limits of the mean and the
// variance, and the robust median measures.

struct SimpleStatistics {
    double minimum = 0;
    double maximum = 0;
    double mean = 0;
    double range = 0;
    double variance = 0; // sample variance (n - 1)
    double stdDev = 0;
    double coefVariation = 0;            // stdDev / mean
    double skewness = 0;                 // m3 / m2^1.5 of the central moments
    double kurtosis = 0;                 // excess: m4 / m2^2 - 3
    double meanLower = 0, meanUpper = 0; // confidence limits of the mean (Student t)
    double varLower = 0, varUpper = 0;   // confidence limits of the variance (chi-square)
    int count = 0;
    int reserved = 0;
    double extra1 = 0; // median
    double extra2 = 0; // median absolute deviation
    double extra3 = 0; // robust scale: 1.4826 x median absolute deviation
};

// Descriptive statistics. Fewer than one value gives NaN statistics with count 0.
SimpleStatistics ComputeSimpleStats(const double* data, int n);
SimpleStatistics ComputeSimpleStatsF(const float* data, int n);
// option: the confidence level of the limits in percent (1 .. 99); any other value means 95.
SimpleStatistics ComputeSimpleStatsOpt(const double* data, int option, int n);
