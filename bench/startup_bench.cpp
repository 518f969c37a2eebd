// Start-up of the application with a 10,000-trade document on the command
// line, up to the first painted main window (offscreen platform):
//   build/bench/bench/startup_bench
// The whole process, one start-up (as for the user's locale):
//   LANG=fr_FR.UTF-8 build/bench/bench/startup_bench --benchmark_filter=Startup \
//       --benchmark_min_time=0
// The first equity table of a process, opened through its command once the
// run of a 100,000-trade document is shown (run it alone; later_ms is the
// median of three later opens):
//   build/bench/bench/startup_bench --benchmark_filter=FirstEquityTable
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/keq_app.h"
#include "bench/gui_bench_main.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "framework/settings.h"
#include "platform/message_box_recorder.h"
#include "reports/ui/equity_table_windows.h"
#include "resources/command_ids.h"

namespace {

// A linked market-system document of n trades in the default layout.
QString MakeDocument(const QTemporaryDir& dir, int n)
{
    const QString csv = dir.filePath("bench.csv");
    QFile file(csv);
    file.open(QIODevice::WriteOnly);
    QTextStream out(&file);
    for (int k = 0; k < n; ++k) {
        const int day = k % 28 + 1, month = (k / 28) % 12 + 1, year = 1990 + k / 336;
        const int profit = (k % 3 == 2 ? -40 : 50) + k % 7;
        out << "ES," << month << "/" << day << "/" << year << ",100," << month << "/" << day << "/"
            << year << ",101,99,1," << profit << ",20,1,0,1,0\r\n";
    }
    file.close();
    keq::app::KEQDoc doc;
    doc.onNewDocument();
    keq::MarketSystem& ms = doc.marketSystem;
    ms.fileLcid = keq::kLcidEnglishUS;
    ms.tradesFileFormat.SetDefault();
    ms.ReadTradesFile(csv.toStdString(), ms.tradesFileFormat, 1, 1);
    ms.tradesFromFile = 1;
    ms.tradesFilePath = csv.toStdString();
    const QString keq = dir.filePath("bench.keq");
    doc.onSaveDocument(keq);
    return keq;
}

void BM_StartupToFirstPaint(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    const QString keq = MakeDocument(dir, static_cast<int>(state.range(0)));
    auto boxes = std::make_shared<keq::MessageBoxRecorder>();
    keq::ScopedMessageBoxService quiet(boxes);
    for (auto _ : state) {
        keq::ui::OpenSettings()->clear();
        keq::app::KEQApp app;
        app.initInstance({keq}, false);
        QImage image(app.mainFrame()->size(), QImage::Format_ARGB32_Premultiplied);
        app.mainFrame()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        for (keq::ui::Document* d : app.docs()->documents())
            d->setModified(false);
        state.PauseTiming();
        app.mainFrame()->hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstPaint)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FirstEquityTableOpen(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    const QString keq = MakeDocument(dir, static_cast<int>(state.range(0)));
    auto boxes = std::make_shared<keq::MessageBoxRecorder>();
    keq::ScopedMessageBoxService quiet(boxes);
    keq::ui::OpenSettings()->clear();
    keq::app::KEQApp app;
    app.initInstance({keq}, false);
    keq::app::MainFrame* frame = app.mainFrame();
    auto* doc = qobject_cast<keq::app::KEQDoc*>(frame->activeDocument());
    // A user reads the results before asking for the table.
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::processEvents();
        if (doc && !doc->isBusy() &&
            keq::ui::PreparedEquityTableRows() >=
                static_cast<size_t>(doc->marketSystem.sequence.orderLength))
            break;
        QThread::msleep(10);
    }
    state.counters["prepared"] = static_cast<double>(keq::ui::PreparedEquityTableRows());
    auto open = [&] {
        QElapsedTimer timer;
        timer.start();
        frame->routeCommand(keq::cmd::kViewEquityTable);
        QCoreApplication::processEvents();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        frame->routeCommand(keq::cmd::kViewEquityTable);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return ms;
    };
    for (auto _ : state) {
        state.SetIterationTime(open() / 1e3);
        std::vector<double> later;
        for (int k = 0; k < 3; ++k)
            later.push_back(open());
        std::sort(later.begin(), later.end());
        state.counters["later_ms"] = later[1];
    }
    state.counters["rows"] = doc ? doc->marketSystem.sequence.orderLength : 0;
    for (keq::ui::Document* d : app.docs()->documents())
        d->setModified(false);
}
BENCHMARK(BM_FirstEquityTableOpen)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return RunGuiBenchmarks(argc, argv);
}
