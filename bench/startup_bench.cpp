// Start-up of the application with a 10,000-trade document on the command
// line, up to the first painted main window (offscreen platform):
//   build/bench/bench/startup_bench
// The whole process, one start-up (as for the user's locale):
//   LANG=fr_FR.UTF-8 build/bench/bench/startup_bench --benchmark_filter=Startup \
//       --benchmark_min_time=0
// The first equity table of a process, opened through its command once the
// run of a 100,000-trade document is shown (run it alone; the later_
// counters are the medians of three later opens; cpu_ms and faults are the
// GUI thread's; /1 opens it as soon as the run is over, so that its first
// open also carries the frame's refresh and repaint for the run):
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
#include <sys/resource.h>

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
    // A user reads the results before asking for the table: the run is
    // over, the frame has refreshed its panes for it and painted. With the
    // second argument 1 the table is asked for as soon as the run is over,
    // before the frame's refresh for it.
    const bool beforeRefresh = state.range(1) != 0;
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::processEvents();
        if (doc && !doc->isBusy() && (beforeRefresh || doc->refreshPanes == 0) &&
            keq::ui::PreparedEquityTableRows() >=
                static_cast<size_t>(doc->marketSystem.sequence.orderLength))
            break;
        QThread::msleep(10);
    }
    for (int i = 0; i < 10 && !beforeRefresh; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    state.counters["before_refresh"] = doc && doc->refreshPanes != 0;
    state.counters["prepared"] = static_cast<double>(keq::ui::PreparedEquityTableRows());
    // What the GUI thread spends while the window opens: its processor time
    // and page faults (on a loaded machine the wall time is mostly waiting
    // for a processor).
    struct Usage {
        double ms = 0, cpuMs = 0, faults = 0;
    };
    auto threadUsage = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
        return Usage{0, ms(usage.ru_utime) + ms(usage.ru_stime),
                     static_cast<double>(usage.ru_minflt + usage.ru_majflt)};
    };
    auto open = [&] {
        const Usage before = threadUsage();
        QElapsedTimer timer;
        timer.start();
        frame->routeCommand(keq::cmd::kViewEquityTable);
        QCoreApplication::processEvents();
        Usage opened = threadUsage();
        opened.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        opened.cpuMs -= before.cpuMs;
        opened.faults -= before.faults;
        frame->routeCommand(keq::cmd::kViewEquityTable);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return opened;
    };
    auto median = [](std::vector<Usage> opens, double Usage::*field) {
        std::sort(opens.begin(), opens.end(),
                  [field](const Usage& a, const Usage& b) { return a.*field < b.*field; });
        return opens[opens.size() / 2].*field;
    };
    for (auto _ : state) {
        const Usage first = open();
        state.SetIterationTime(first.ms / 1e3);
        state.counters["cpu_ms"] = first.cpuMs;
        state.counters["faults"] = first.faults;
        std::vector<Usage> later;
        for (int k = 0; k < 3; ++k)
            later.push_back(open());
        state.counters["later_ms"] = median(later, &Usage::ms);
        state.counters["later_cpu_ms"] = median(later, &Usage::cpuMs);
        state.counters["later_faults"] = median(later, &Usage::faults);
    }
    state.counters["rows"] = doc ? doc->marketSystem.sequence.orderLength : 0;
    for (keq::ui::Document* d : app.docs()->documents())
        d->setModified(false);
}
BENCHMARK(BM_FirstEquityTableOpen)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return RunGuiBenchmarks(argc, argv);
}
