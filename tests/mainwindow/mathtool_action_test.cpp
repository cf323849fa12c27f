/*
 * Checks that the math tool window already exists, hidden, once the main window has started. Its
 * command shows that same window; closing it only hides it, and a second use of the command shows
 * it again with its diagram kept.
 */
#include "mainwindow_fixture.h"

#include "mathtool/diagramscene.h"
#include "mathtool/mathtool.h"

#include <QAction>

namespace {

MathTool *mathToolWindow()
{
    // Returns the first top-level MathTool, or nullptr if there is none.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *tool = qobject_cast<MathTool *>(w))
            return tool;
    }
    return nullptr;
}

} // namespace

using MathToolActionTest = MainWindowTest;

TEST_F(MathToolActionTest, TheCommandShowsTheOneHiddenWindowAndKeepsItsDiagram)
{
    auto window = start();
    MathTool *tool = mathToolWindow();
    ASSERT_TRUE(tool);
    EXPECT_FALSE(tool->isVisible());

    QAction *action = MainWindowProbe::ui(*window)->actionEvrinMathTool;
    // QAction::trigger does nothing while the action is disabled, so the action is enabled before
    // it is used.
    action->setEnabled(true);
    action->trigger();
    EXPECT_TRUE(tool->isVisible());
    tool->scene()->addItem(new DiagramItem(calc::Mean, nullptr));
    tool->close();
    EXPECT_FALSE(tool->isVisible()) << "closing only hides it";
    action->trigger();
    // The command reuses the window it had; it does not create a second one.
    EXPECT_EQ(mathToolWindow(), tool);
    EXPECT_TRUE(tool->isVisible());
    EXPECT_EQ(tool->scene()->items().size(), 3) << "the diagram is kept";
    window->close();
}
