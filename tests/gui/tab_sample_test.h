#pragma once
// A fixture for the trade tools' dialog tests: the whole application with
// a writable copy of the tab sample open as the active market system; and
// the wait for the end of a dialog's worker.
#include <QEventLoop>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "framework/dialog_units.h"
#include "support/gui_app_fixture.h"

namespace keq::test {

// Runs the event loop until `dialog` emits `finished(int)` and returns
// that value (-1 when nothing was running).
template <typename Dialog, typename Signal>
int WaitForEnd(Dialog& dialog, Signal finished)
{
    int value = -1;
    QEventLoop loop;
    QObject::connect(&dialog, finished, &loop, [&](int v) {
        value = v;
        loop.quit();
    });
    if (dialog.running())
        loop.exec();
    return value;
}

// Opens a writable copy of the tab sample, named `name`, in the scratch
// folder as File Open would; the document it became the active one.
inline app::KEQDoc* OpenTabSampleCopy(QuietGuiApp& gui,
                                      const QString& name = QStringLiteral("futures.txt"))
{
    const QString path = gui.folder() + "/" + name;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    gui.openTradeFile(path);
    return qobject_cast<app::KEQDoc*>(gui.app().mainFrame()->activeDocument());
}

class TabSampleTest : public ::testing::Test {
protected:
    QuietGuiApp gui;
    app::KEQDoc* doc = nullptr;

    void SetUp() override
    {
        doc = OpenTabSampleCopy(gui);
        ASSERT_NE(doc, nullptr);
    }

    template <typename T>
    static T* control(QWidget& dlg, int id)
    {
        return dlg.findChild<T*>(ui::ControlName(id));
    }
};

} // namespace keq::test
