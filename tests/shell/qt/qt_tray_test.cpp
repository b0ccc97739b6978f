#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "app/app_context.h"
#include "app/setup.h"
#include "qt_test_app.h"
#include "shell/qt/qt_shell.h"

using namespace dorva;

// The real Qt tray menu built from the start-up's tray description.
TEST(QtTray, MenuHasTheSixRowsInOrderAndReportsItemIds) {
    dorva::testing::qt_app();
    auto context = app::build_app_context();
    std::vector<std::string> clicked;
    shell::Hooks hooks;
    hooks.tray_menu = [&](const std::string& id) { clicked.push_back(id); };
    shell::qt::QtShell shell(context, hooks, nullptr, nullptr);
    ASSERT_TRUE(shell.create_tray(app::tray_spec()));
    EXPECT_FALSE(shell.create_tray(app::tray_spec()));  // one tray icon per process

    QMenu* menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w)) menu = m;
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> rows;
    for (QAction* a : menu->actions()) rows.push_back(a->isSeparator() ? "---" : a->text().toStdString());
    EXPECT_EQ(rows,
              (std::vector<std::string>{"Show Dorvalint", "Hide to Tray", "---", "⚙️ Settings", "---", "❌ Quit"}));
    for (QAction* a : menu->actions()) {
        EXPECT_TRUE(a->isEnabled());
        EXPECT_TRUE(a->shortcut().isEmpty());
        if (!a->isSeparator()) a->trigger();
    }
    EXPECT_EQ(clicked, (std::vector<std::string>{"show", "hide", "settings", "quit"}));
}
