#pragma once
// What the market-system and portfolio documents share: the flags and
// remembered pages through which the commands, views and main window
// coordinate, the File commands Save, Save As, Close and Properties, and
// the file's frame around the analysed record.
//
// File: int32 version (40000 written), the record (market system or
// portfolio), the chart format, then (from 35001) int32 n and n metric
// numbers.
#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/document.h"
#include "framework/document_interfaces.h"

namespace keq {
class Archive;
}

namespace keq::app {

// `Interface` is ui::MarketSystemDocument or ui::PortfolioDocument.
template <class Interface>
class AnalysisDoc : public ui::Document, public Interface {
public:
    explicit AnalysisDoc(QObject* parent = nullptr);

    // Last pages of the settings sheets.
    int setupPage = 0;
    int dependencyPage = 0;
    int formatPage = 0;
    int positionSizingPage = 0;
    int fileVersion;
    std::vector<int32_t> summaryMetrics;
    int redrawOnly = 0;
    int reloadChanged = 0;
    int refreshPanes = 1;
    int showMonteCarloResults = 1;
    // The optimisation window of this document while it is open. It works
    // on the document's system, so it goes when the document closes.
    QPointer<QDialog> optimisationDialog;

    // The document as the charts, reports and dialogs see it.
    std::string documentTitle() const override { return title().toStdString(); }
    std::string documentPath() const override { return path().toStdString(); }
    void markModified() override { setModified(true); }
    void updateViews() override { updateAllViews(); }
    void updateViewsNow() override;
    void postFrameRefresh() override;
    void suppressNextFrameRefresh(bool on) override;
    int& setupPageIndex() override { return setupPage; }
    int& dependencyPageIndex() override { return dependencyPage; }
    int& formatPageIndex() override { return formatPage; }
    int& positionSizingPageIndex() override { return positionSizingPage; }
    int& redrawOnlyFlag() override { return redrawOnly; }
    int& reloadChangedFlag() override { return reloadChanged; }
    int& refreshPanesFlag() override { return refreshPanes; }
    int& showMonteCarloResultsFlag() override { return showMonteCarloResults; }
    std::vector<int32_t>& summaryMetricList() override { return summaryMetrics; }

    // Save As (the market system asks about its file of trades first).
    virtual bool fileSaveAs() { return doSave(QString()); }
    virtual void showProperties() = 0;

    // The windows that work on the document close first.
    void onCloseDocument() override;

protected:
    // Deletes the optimisation window (its worker, if any, is stopped and
    // joined). Each document's destructor calls it while the system the
    // window reads still exists.
    void closeOptimisationDialog();
    // The shared fields as a new document has them.
    void resetSharedContents();

    bool serializeToBytes(const QString& path, std::string& bytes, QString& error) override;
    bool serializeFromBytes(const std::string& bytes, const QString& path) override;
    // The record reads or writes itself; kDocumentRead when it was read.
    virtual int32_t serializeRecord(Archive& ar, const std::string& path) = 0;
    virtual int32_t oldestVersion() const = 0;
    virtual const char* versionRefusedText() const = 0;
    // A file older than the metric list was read up to its chart format.
    virtual void readWithoutMetricList() { }
    // The whole file was read.
    virtual void afterRead() { }
};

extern template class AnalysisDoc<ui::MarketSystemDocument>;
extern template class AnalysisDoc<ui::PortfolioDocument>;

} // namespace keq::app
