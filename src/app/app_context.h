#pragma once
// The program's fixed application context: identity, the main window, the
// capability for the pages, the icon and the embedded page assets.
#include "shell/app_context.h"

namespace dorva::web {
// Generated from the built page at build time.
const shell::EmbeddedAssetTable& embedded_assets();
const char* embedded_script_hash();
}  // namespace dorva::web

namespace dorva::app {

shell::AppContextConfig build_app_context();

// 256 x 256 RGBA: the application's default window icon and the tray image.
shell::AppIcon make_app_icon();

}  // namespace dorva::app
