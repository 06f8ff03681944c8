#include "views/ViewLoop.h"

#include "views/GraphForm.h"
#include "views/TextForm.h"

namespace orvik::views {

void RunViewLoop(ui::AppState& state, TTextForm& text, TGraphForm& graph) {
    do {
        if (state.view.ViewMode == ui::kViewTable || state.view.ViewMode == ui::kViewHeading) text.exec();
        if (state.view.ViewMode == ui::kViewChart) graph.exec();
    } while (state.view.ViewMode != ui::kViewLeave);
}

}  // namespace orvik::views
