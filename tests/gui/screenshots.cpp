// Writes one PNG per window of the application to the folder named on the
// command line, without a display (offscreen platform), so that a reviewer
// can look at every window:
//   keq_screenshots OUTDIR
// It first opens the sample trade files as a user does, saving a document
// for each and a portfolio of the three; the application's own windows are
// then pictured as the user meets them (screenshot_windows_main.cpp), and
// each dialog is built on the samples and grabbed without running it.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app/keq_app.h"
#include "app/main_frame.h"
#include "engine/document_prompts.h"
#include "framework/message_box_qt.h"
#include "gui/screenshot_documents.h"
#include "support/gui_app_fixture.h"

using Shots = std::vector<std::pair<QString, std::function<QWidget*()>>>;
void AddShellDialogShots(Shots& shots);
void AddShellPaneShots(Shots& shots);
void AddTradeFileDialogShots(Shots& shots);
void AddSettingsSheetShots(Shots& shots);
void AddReportWindowShots(Shots& shots);
void AddToolsShots(Shots& shots);
void AddChartShots(Shots& shots);
namespace keq::shots {
void TakeApplicationShots(const QDir& out, const QString& systemPath);
}

namespace {

void Save(QWidget* w, const QDir& out, const QString& name)
{
    w->show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString file = out.filePath(name + ".png");
    if (!w->grab().save(file))
        std::fprintf(stderr, "could not write %s\n", qPrintable(file));
    else
        std::printf("%s\n", qPrintable(file));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    // The offscreen platform's own screen is 800 by 600 pixels, smaller than
    // the main window: a menu opened over the window's right or lower part
    // would be pushed back onto that screen, away from where it was asked
    // for. A desktop-sized screen keeps it where a user sees it.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        QFile screen(home.filePath(QStringLiteral("offscreen.json")));
        if (screen.open(QIODevice::WriteOnly)) {
            screen.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1600,)"
                         R"( "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            screen.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.fileName().toUtf8());
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    QApplication application(argc, argv);
    QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(".");

    keq::test::QuietGuiApp fixture;
    fixture.app().mainFrame()->resize(1200, 760);
    fixture.app().mainFrame()->show();
    // Copies of the samples, so that the documents saved beside them never
    // land in the samples folder.
    if (!keq::shots::BuildSampleDocuments(fixture, home.filePath(QStringLiteral("KEQ"))))
        return 1;
    keq::shots::TakeApplicationShots(out, keq::shots::Samples().systems.first());

    Shots shots;
    AddShellDialogShots(shots);
    AddShellPaneShots(shots);
    AddTradeFileDialogShots(shots);
    AddSettingsSheetShots(shots);
    AddReportWindowShots(shots);
    AddToolsShots(shots);
    AddChartShots(shots);

    for (auto& [name, make] : shots) {
        std::unique_ptr<QWidget> w(make());
        if (w)
            Save(w.get(), out, name);
    }
    return 0;
}
