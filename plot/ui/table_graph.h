#pragma once
// What a sheet of tables needs of the graph that draws its table, without knowing the graph's class:
// the graph view of the waveform window implements it.

class QZ_MultiVarObj;

class TableGraph {
public:
    virtual ~TableGraph() = default;
    // Draws the table (not owned) from now on.
    virtual void SetTable(QZ_MultiVarObj* table) = 0;
};
