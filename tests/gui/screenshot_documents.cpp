/*
 * Builds the sample documents the screenshots show by copying three sample trade files into
 * `folder` and opening them through the application's own file-open path, with scripted answers to
 * its prompts. It then checks that each file produced a `.keq` document and that one portfolio
 * document holds them all, and saves every open document. The result lives in one function-local
 * `SampleDocuments` that `BuildSampleDocuments` fills and `Samples` reads back, so `Samples` holds
 * paths only after a successful build.
 */
#include "gui/screenshot_documents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <memory>

#include "app/keq_app.h"
#include "app/port_doc.h"
#include "framework/doc_template.h"
#include "support/gui_app_fixture.h"

#ifndef KEQ_SAMPLES_DIR
#define KEQ_SAMPLES_DIR "samples"
#endif

namespace keq::shots {

namespace {

// Function-local static, so the builder and `Samples()` share a single instance.
SampleDocuments& Documents()
{
    static SampleDocuments documents;
    return documents;
}

// The layout dialog answered as a user answers it for each sample: the tab
// file's thirteen labelled columns, the TradeStation preset for the list
// exported by TradeStation (the XML list needs no layout).
class SampleLayouts : public test::ScriptedPrompts {
public:
    // A `.csv` path, matched case-insensitively, gets the TradeStation preset and US English
    // locale and is accepted without consulting the script. Any other path sets the inherited
    // `layout` to the tab sample's layout first, so the scripted base answers with it.
    bool editTradesFileLayout(const MarketSystem& ms, const std::string& path, TextFileFmt& out,
                              int32_t preset, Lcid& lcid) override
    {
        if (QFileInfo(QString::fromStdString(path)).suffix().compare("csv", Qt::CaseInsensitive) ==
            0) {
            out = TextFileFmt();
            out.SetTradeStationPreset();
            lcid = kLcidEnglishUS;
            return true;
        }
        layout = test::TabSampleLayout();
        return ScriptedPrompts::editTradesFileLayout(ms, path, out, preset, lcid);
    }
};

} // namespace

bool BuildSampleDocuments(test::QuietGuiApp& gui, const QString& folder)
{
    SampleDocuments& d = Documents();
    d.folder = folder;
    QDir().mkpath(folder);
    QStringList tradeFiles;
    for (const char* name : {"futures_tab.txt", "es_tradestation_1033.csv", "nq_trade_list.xml"}) {
        const QString target = QDir(folder).filePath(QString::fromLatin1(name));
        // `QFile::copy` does not overwrite an existing file, so a leftover copy from an earlier
        // run is removed first.
        QFile::remove(target);
        if (!QFile::copy(QStringLiteral(KEQ_SAMPLES_DIR "/") + name, target)) {
            std::fprintf(stderr, "cannot copy the sample %s\n", name);
            return false;
        }
        tradeFiles << target;
    }
    auto layouts = std::make_shared<SampleLayouts>();
    // The scripted prompts replace the current ones only for the open below and are restored once
    // the queued work has settled.
    auto previous = SetDocumentPrompts(layouts);
    // `portfolio = true` makes the open also gather the files into a portfolio document, which is
    // checked further down.
    gui.app().askFileCreationOptions = [](app::FileCreationOptions& o) {
        o.mode = 0;
        o.portfolio = true;
        return true;
    };
    gui.app().openFiles(tradeFiles);
    // Settling before the prompts are restored lets any prompt raised by deferred work still get
    // the scripted answer.
    test::QuietGuiApp::settle();
    SetDocumentPrompts(previous);

    d.systems.clear();
    for (const QString& file : tradeFiles) {
        // Each trade file is expected to leave a document of the same base name beside it, e.g.
        // `es_tradestation_1033.csv` gives `es_tradestation_1033.keq`.
        const QString keq = QDir(folder).filePath(QFileInfo(file).completeBaseName() + ".keq");
        if (!QFileInfo::exists(keq)) {
            std::fprintf(stderr, "the sample %s gave no document\n", qPrintable(file));
            return false;
        }
        d.systems << keq;
    }
    // If several portfolio documents are open, the last one listed is kept.
    app::PortDoc* portfolio = nullptr;
    for (ui::Document* doc : gui.app().docs()->documents())
        if (auto* p = qobject_cast<app::PortDoc*>(doc))
            portfolio = p;
    // The portfolio must have exactly one member per system document, three here.
    if (!portfolio || portfolio->portfolio->count != d.systems.size()) {
        std::fprintf(stderr, "the samples gave no portfolio\n");
        return false;
    }
    d.portfolio = QDir(folder).filePath(QStringLiteral("Futures portfolio.keqport"));
    if (!portfolio->doSave(d.portfolio)) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(d.portfolio));
        return false;
    }
    // Only documents that already have a path are saved; untitled ones are skipped rather than
    // prompting for a name.
    for (ui::Document* doc : gui.app().docs()->documents())
        if (!doc->path().isEmpty())
            doc->doFileSave();
    test::QuietGuiApp::settle();
    return true;
}

const SampleDocuments& Samples()
{
    return Documents();
}

} // namespace keq::shots
