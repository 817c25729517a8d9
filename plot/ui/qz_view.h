#pragma once
// The base of every plot view: a page in 0.01 mm with y up (everything below the page's top edge has
// negative y, so the vertical margin is negative), a scroll extent that is also the size of every
// picture, print and export of the page, an optional cached picture of the page at screen resolution,
// the shared plot font, printing, Copy as DIB and export as a picture file. A subclass draws its
// plot in Draw, in page units; the screen, the printer, bitmaps and metafiles all reach it through
// DrawScaled.

#include "platform/qt/scroll_view.h"
#include "plot/packed_dib.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A metafile of the page, as file bytes (written by the metafile surface).
struct MetafileData {
    std::vector<std::uint8_t> bytes;
};
using MetafileHandle = std::unique_ptr<MetafileData>;

// A drawing routine for RenderCallbackDib: (user data, surface, x, y, width, height).
using DrawCallback = void (*)(void* data, platform::DC& dc, int x, int y, int width, int height);

class QZ_View : public platform::ScrollView {
    Q_OBJECT

public:
    QZ_View();
    ~QZ_View() override;

    // --- what subclasses read and write ---
    int m_hintMask = 0;                    // the update-hint bits the view answers to
    int m_marginX = 1000;                  // horizontal page margin, 0.01 mm
    int m_marginY = -1000;                 // vertical page margin, 0.01 mm, negative
    platform::Size m_extent{23180, 17000}; // scroll extent = size of every picture of the page
    platform::Size m_page{16180, 10000};   // plot size
    void* m_drawCallbackData = nullptr;
    DrawCallback m_drawCallback = nullptr;
    DibHandle m_screenDib;         // cached page at screen resolution; null when none
    std::int64_t m_delayTicks = 0; // steady-clock ticks per 1/1024 s

    // The view's own update-hint bit (its mask): 1 the waveform view, 2 the spectrum view, ...
    int GetUpdateBit() const { return m_hintMask; }
    // Renders the page into m_screenDib at factor x 2.4 / 1000 pixels per page unit.
    virtual void RenderDib(int factor);
    // Renders the page into m_screenDib at screen resolution; without a bitmap the view paints directly.
    virtual void UpdateScreenDib();
    // PlotFontScaled from PlotFont for the surface's device, then Draw.
    virtual void DrawScaled(platform::DC& dc);
    // The plot, in page units; empty here.
    virtual void Draw(platform::DC& dc);
    // Page clamped to 4000..80000 x 4000..120000; the extent follows (at most 32000 x 45000).
    virtual void SetPageSize(int width, int height);
    // Rebuilds the cached bitmap (when there is one) and repaints.
    virtual void Refresh();

    void OnInitialUpdate() override;
    void OnUpdate(platform::View* sender, long hint) override;
    // The cached bitmap one to one at the page's top left; printing, or without a cache, DrawScaled.
    void OnDraw(platform::DC& dc) override;

    void FreeDib();
    // The font dialog on a copy of PlotFont; OK replaces it and repaints this view.
    void ChooseFont();
    // The picture of the page as .emf, .wmf, .bmp or any image-file ending; an empty path asks for one.
    void SaveToGraphicFile(const std::string& path);
    void CopyDib();
    void CopyEmf();
    void CopyWmf();
    // The page as an enhanced or a plain metafile, in a file or (null path) in memory; null when no
    // metafile surface can be made or the file cannot be written.
    MetafileHandle MakeEnhMetafile(const char* path);
    MetafileHandle MakeMetafile(const char* path);
    // A bitmap of m_drawCallback of width x height units at resolution x 2.4 / 1000 pixels per unit,
    // the callback's box (0, 0, width, height) covering it with y down; null without a callback or
    // when the bitmap cannot be made.
    DibHandle RenderCallbackDib(int width, int height, int resolution);
    // Busy wait of n / 1024 s.
    void Delay(int n);

protected:
    bool OnPreparePrinting(platform::PrintInfo& info) override;
    void OnBeginPrinting(platform::DC& dc, platform::PrintInfo& info) override;
    void OnPrint(platform::DC& dc, platform::PrintInfo& info) override;
    void OnEndPrinting(platform::DC& dc, platform::PrintInfo& info) override;
    // A surface like the window's, prepared by OnPrepareDC by the caller; the bitmaps are made
    // compatible with it.
    virtual std::unique_ptr<platform::DC> CreateClientDC();
};
