#pragma once

namespace ui {
class CorvaneApp;
}

namespace app {

// Tells the developer that the app could not start, in a dialog that stays: the services
// behind every screen are missing, so no screen can be shown.
void showStartupFailure(ui::CorvaneApp &root);

} // namespace app
