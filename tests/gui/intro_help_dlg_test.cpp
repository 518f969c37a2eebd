/*
 * Checks the Getting Started dialog: its controls, texts and tab order, when its check box is
 * written back to dontShowAtStartup, and its three help buttons. The buttons are tested through
 * the dialog's openHelpTopic hook, so no help window opens. A lookup in an empty help folder is
 * checked apart from the dialog, through ShowHelpTopic and a recording message-box service.
 */
#include "app/intro_help_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "framework/help_window.h"
#include "gui/shell_dialog_checks.h"
#include "platform/message_box_recorder.h"

namespace keq::test {
namespace {

using keq::ui::IntroHelpDlg;
using keq::ui::SetHelpSearchPath;
using keq::ui::ShowHelpTopic;

TEST(IntroHelpDlg, TemplateControls)
{
    IntroHelpDlg dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Welcome");
    ExpectControls(&dlg,
                   {
                       {1474, Kind::PushButton, "Quick Start"},
                       {1416, Kind::PushButton, "Data Input"},
                       {1417, Kind::PushButton, "Examples"},
                       {1347, Kind::CheckBox, ""},
                       {1, Kind::DefaultButton, "Close"},
                   });
    for (const char* text : {
             "Follow these steps to get started quickly with Quorvane",
             "Learn how to get your trade data into KEQ",
             "Learn how to use KEQ from the sample files included with the program",
             "To view this screen at any time, select \"Getting Started Screen\" from the View "
             "menu",
             "Don't display this window at startup",
         })
        EXPECT_NE(LabelWithText(&dlg, text), nullptr) << text;
    // Tab order starts at Quick Start and runs through the three buttons and the check box to
    // Close.
    EXPECT_EQ(TabOrder(&dlg, 1474), (std::vector<int>{1474, 1416, 1417, 1347, 1}));
}

TEST(IntroHelpDlg, OnlyCloseWritesTheCheckBoxBack)
{
    enum class Way { CloseButton, Escape, CloseBox };
    struct Case {
        int before;
        bool tick; // toggle the box before leaving
        Way way;
        int after;
        int result;
    };
    // The field goes from before to after. For example, {0, true, CloseButton} ticks the empty
    // box, and Close writes 1. The same tick left by Escape keeps 0, and the result is Rejected.
    const std::vector<Case> cases = {
        {0, true, Way::CloseButton, 1, QDialog::Accepted},
        {1, true, Way::CloseButton, 0, QDialog::Accepted},
        {1, false, Way::CloseButton, 1, QDialog::Accepted},
        {0, true, Way::Escape, 0, QDialog::Rejected},
        {1, true, Way::Escape, 1, QDialog::Rejected},
        {0, true, Way::CloseBox, 0, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "before " << c.before << " way " << int(c.way));
        IntroHelpDlg dlg;
        // Set before show(), so the box must show this value once the dialog is up.
        dlg.dontShowAtStartup = c.before;
        dlg.show();
        auto* box = qobject_cast<QCheckBox*>(Control(&dlg, 1347));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), c.before != 0);
        if (c.tick)
            box->click();
        if (c.way == Way::CloseButton) {
            qobject_cast<QPushButton*>(Control(&dlg, 1))->click();
        } else if (c.way == Way::Escape) {
            // Sent as a key event to the dialog itself, so its own Escape handling is what runs.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&dlg, &esc);
        } else {
            // close() plays the title bar's close box: rejected, and the box is not written back.
            dlg.close();
        }
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), c.result);
        EXPECT_EQ(dlg.dontShowAtStartup, c.after);
    }
}

TEST(IntroHelpDlg, HelpButtonsOpenTheirTopicsAndStayOpen)
{
    const std::vector<std::pair<int, QString>> cases = {
        {1474, "quick_steps.htm"},
        {1416, "data_importing.htm"},
        {1417, "start_sample.htm"},
    };
    IntroHelpDlg dlg;
    QStringList opened;
    // Records the topics instead of opening them, so each click must add exactly its own topic.
    dlg.openHelpTopic = [&](const QString& topic) { opened << topic; };
    dlg.show();
    for (const auto& [id, topic] : cases) {
        qobject_cast<QPushButton*>(Control(&dlg, id))->click();
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(opened.last(), topic);
        EXPECT_TRUE(dlg.isVisible());
    }
    EXPECT_EQ(opened.size(), 3);
}

TEST(IntroHelpDlg, MissingHelpIsReportedNotOpened)
{
    auto recorder = std::make_shared<MessageBoxRecorder>();
    // The previous service is kept so it can be put back after the check.
    auto previous = SetMessageBoxService(recorder);
    QTemporaryDir empty;
    // The empty folder is the only place searched, so the topic cannot be found; {} afterwards
    // returns to the default folders.
    SetHelpSearchPath({empty.path()});
    EXPECT_FALSE(ShowHelpTopic("no_such_topic_anywhere.htm"));
    SetHelpSearchPath({});
    SetMessageBoxService(previous);
    ASSERT_EQ(recorder->calls().size(), 1u);
    // The message must say the topic was not found and name the file.
    EXPECT_NE(recorder->calls()[0].text.find("was not found"), std::string::npos);
    EXPECT_NE(recorder->calls()[0].text.find("no_such_topic_anywhere.htm"), std::string::npos);
}

} // namespace
} // namespace keq::test
