#pragma once

namespace ui {
class CorvaneApp;
class OpenProjectLinkHandler;
} // namespace ui

namespace app {

// Hands open-project links to the window: the registered deep-link service, tray service and
// session drive a handler owned by `root`, which shows the project on the home route. Call
// once the registry is filled.
ui::OpenProjectLinkHandler *wireOpenProjectLinks(ui::CorvaneApp &root);

} // namespace app
