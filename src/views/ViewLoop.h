#pragma once
// The view loop: shows the text window and the chart window one at a time,
// modally, as ViewMode asks, until it is 3. Whoever enters the views sets
// ViewMode first; the windows' navigation buttons set it and close. Leaving
// the views, the chart window gives back the memory it kept.

#include "ui/AppState.h"

namespace orvik::views {

class TTextForm;
class TGraphForm;

void RunViewLoop(ui::AppState& state, TTextForm& text, TGraphForm& graph);

}  // namespace orvik::views
