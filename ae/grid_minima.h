#pragma once
// Local minima of cost grids and the quadratic refinement of the best one. Cells holding the largest
// float (3.4028235e38) or more are empty. A 3-D grid is one block with x fastest: cell (i, j, k) at
// i + j nx + k nx ny; a 2-D grid has cell (i, j) at i + j nx.
#include <string>

constexpr double kEmptyCell = 3.4028235e38;

// The refined minimum value of the best local minimum; refined = fractional cell indices (3), then
// fxx, fyy, fzz, fxy, fxz, fyz. neighbourCode is 54 minus the neighbour values found in the grid
// (0 inside the grid). minima: up to 10 cell indices in ascending order of value, count in
// minimaCount. -1 with neighbourCode 1 (nothing else set) when the grid has no local minimum.
double FindGridMinima3D(const double* grid, int nx, int ny, int nz, double refined[9], int& neighbourCode,
                        int& minimaCount, int minima[10]);
// The same over a 2-D grid; refined = fractional indices (2), fxx, fyy, fxy.
double FindGridMinima2D(const double* grid, int nx, int ny, double refined[5], int& neighbourCode,
                        int& minimaCount, int minima[10]);
bool IsLocalMinimum3D(const double* grid, int nx, int ny, int nz, int i, int j, int k);
bool IsLocalMinimum2D(const double* grid, int nx, int ny, int i, int j);
// The 51 x 81 x 101 grid |i - 25| + |j - 40| + |k - 50| searched and written as a volume file;
// returns the neighbour code.
int TestGridMinima3D(const std::string& path);
