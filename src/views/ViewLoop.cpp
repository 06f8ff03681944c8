#include "views/ViewLoop.h"

#include "views/GraphForm.h"
#include "views/TextForm.h"

namespace orvik::views {

void RunViewLoop(ui::AppState& state, TTextForm& text, TGraphForm& graph) {
    // However the views end: the memory the chart kept for its next showing
    // while they lasted goes back.
    struct Release {
        TGraphForm& graph;
        ~Release() { graph.ReleaseMemory(); }
    } release{graph};
    do {
        if (state.view.ViewMode == ui::kViewTable || state.view.ViewMode == ui::kViewHeading) text.exec();
        if (state.view.ViewMode == ui::kViewChart) graph.exec();
    } while (state.view.ViewMode != ui::kViewLeave);
}

}  // namespace orvik::views
