/*
 * Gives the grid its pane at construction, because the sheets built at the initial update find
 * their record through that pane.
 */
#include "acquisition/ui/grid_uti_view.h"

CGridUtiView::CGridUtiView() : GridPane(std::make_unique<CGridUtility>()) {
    setObjectName(QStringLiteral("CGridUtiView"));
    GetGrid()->SetPane(this);
}

CGridUtiView::~CGridUtiView() = default;

void CGridUtiView::OnInitialUpdate() {
    platform::View::OnInitialUpdate();
    GetGrid()->BuildPages();
}

void CGridUtiView::OnUpdate(platform::View*, long) {}
