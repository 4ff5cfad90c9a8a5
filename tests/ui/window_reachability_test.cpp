// Every control a user may use is the one a click at its centre reaches: no frame, label or
// later sibling lies over it. Checked for each window at its designed size.
#include "window_fixture.h"

#include "ui/editor_settings_dialog.h"
#include "ui/help_window.h"
#include "ui/process_window.h"
#include "ui/simulate_dialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>

namespace tarn::test {
namespace {

bool isControl(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) != nullptr
           || qobject_cast<const QLineEdit*>(widget) != nullptr
           || qobject_cast<const QComboBox*>(widget) != nullptr
           || qobject_cast<const QAbstractSlider*>(widget) != nullptr
           || qobject_cast<const QAbstractItemView*>(widget) != nullptr;
}

// The name (or class and text) of a control, for the failure message.
std::string describe(const QWidget* widget)
{
    if (!widget->objectName().isEmpty())
        return widget->objectName().toStdString();
    std::string text = widget->metaObject()->className();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text += " \"" + button->text().toStdString() + "\"";
    return text;
}

// The enabled, visible controls of the window that a click at their centre does not reach,
// each with what it reaches instead.
std::vector<std::string> unreachableControls(QWidget* window)
{
    std::vector<std::string> hidden;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!isControl(control) || !control->isVisibleTo(window) || !control->isEnabled())
            continue;
        // A combo box's own line edit, or a scroll bar of a list, belongs to its owner.
        if (control->parentWidget() != nullptr && isControl(control->parentWidget()))
            continue;
        if (qobject_cast<QAbstractSlider*>(control) != nullptr
            && qobject_cast<QAbstractItemView*>(control->parentWidget()->parentWidget()) != nullptr)
            continue;
        const QPoint centre = control->mapToGlobal(control->rect().center());
        QWidget* reached = QApplication::widgetAt(centre);
        if (reached == nullptr)
            reached = window->childAt(window->mapFromGlobal(centre));
        if (reached != control && (reached == nullptr || !control->isAncestorOf(reached)))
            hidden.push_back(describe(control) + " lies under "
                             + (reached == nullptr ? std::string("nothing") : describe(reached)));
    }
    return hidden;
}

void showAndSettle(QWidget* window)
{
    window->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
}

class EveryControlReachable : public WindowFixture {};

TEST_F(EveryControlReachable, MainWindowWithTheTimerOffAndOn)
{
    start();
    showAndSettle(window.get());
    EXPECT_THAT(unreachableControls(window.get()), ::testing::IsEmpty());
    // The timer on shows "Timer is working!!" and disables Copy.
    window->Check2->setChecked(true);
    window->showNormal();
    QCoreApplication::processEvents();
    EXPECT_THAT(unreachableControls(window.get()), ::testing::IsEmpty());
}

TEST_F(EveryControlReachable, TheTimerBoxTogglesByAClickOnItsBoxAndItsCaption)
{
    start();
    showAndSettle(window.get());
    QCheckBox* timer = window->Check2;
    for (const QPoint at : {QPoint(8, timer->height() / 2), timer->rect().center()}) {
        const bool before = timer->isChecked();
        const QPoint global = timer->mapToGlobal(at);
        QWidget* reached = QApplication::widgetAt(global);
        if (reached == nullptr)
            reached = window->childAt(window->mapFromGlobal(global));
        ASSERT_EQ(reached, timer);
        QTest::mouseClick(reached, Qt::LeftButton, {}, reached->mapFromGlobal(global));
        EXPECT_NE(timer->isChecked(), before);
        window->showNormal();
        QCoreApplication::processEvents();
    }
}

TEST_F(EveryControlReachable, ProgressWindow)
{
    bool stop = false;
    Process process(settings, stop);
    process.load();
    process.Command1->show();
    process.ProgressBar1->show();
    showAndSettle(&process);
    EXPECT_THAT(unreachableControls(&process), ::testing::IsEmpty());
}

TEST_F(EveryControlReachable, Dialogs)
{
    program.AppFolder = app;
    EditorSettings editor(program, settings, {});
    showAndSettle(&editor);
    EXPECT_THAT(unreachableControls(&editor), ::testing::IsEmpty());
    editor.hide();

    Simulate simulate(program, settings);
    showAndSettle(&simulate);
    EXPECT_THAT(unreachableControls(&simulate), ::testing::IsEmpty());
    simulate.hide();

    HelpWindow help;
    showAndSettle(&help);
    EXPECT_THAT(unreachableControls(&help), ::testing::IsEmpty());
}

} // namespace
} // namespace tarn::test
