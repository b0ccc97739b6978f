#include "app/app_context.h"

namespace dorva::app {

namespace {

shell::WindowSpec main_window() {
    shell::WindowSpec w;
    w.label = "main";
    w.page = "index.html";
    w.title = "Dorvalint - Smart Voice to Action";
    w.width = 1200;
    w.height = 800;
    w.min_width = 800;
    w.min_height = 600;
    return w;
}

shell::Capability main_capability() {
    shell::Capability c;
    c.id = "main-capability";
    c.windows = {"main", "recording-popup"};
    c.operations = {
        {"dialog", {"ask", "confirm", "message", "open", "save"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"fs", {"exists", "mkdir", "read_text_file", "write_text_file"}},
        {"window",
         {"available_monitors",
          "close",
          "create",
          "current_monitor",
          "cursor_position",
          "destroy",
          "get_all_windows",
          "hide",
          "inner_position",
          "inner_size",
          "internal_toggle_maximize",
          "is_always_on_top",
          "is_closable",
          "is_decorated",
          "is_enabled",
          "is_focused",
          "is_fullscreen",
          "is_maximizable",
          "is_maximized",
          "is_minimizable",
          "is_minimized",
          "is_resizable",
          "is_visible",
          "monitor_from_point",
          "outer_position",
          "outer_size",
          "primary_monitor",
          "scale_factor",
          "set_position",
          "set_size",
          "show",
          "theme",
          "title"}},
    };
    return c;
}

}  // namespace

shell::AppContextConfig build_app_context() {
    shell::AppContextConfig context;
    context.product_name = "Dorvalint";
    context.version = "1.0.13";
    context.identifier = "com.quillbank-works.dorvalint";
    context.windows = {main_window()};
    context.capabilities = {main_capability()};
    context.global_script_object = false;
    context.icon = make_app_icon();
    context.assets = &web::embedded_assets();
    context.script_hash = web::embedded_script_hash();
    return context;
}

}  // namespace dorva::app
