#pragma once
// The documents the screenshot program shows: the three sample trade files
// opened as File Open opens them, each saved as a market-system document,
// and gathered in a portfolio saved beside them.
#include <QString>
#include <QStringList>

namespace keq::test {
class QuietGuiApp;
}

namespace keq::shots {

struct SampleDocuments {
    QString folder;
    QStringList systems; // the market-system documents (.keq)
    QString portfolio;   // the portfolio document (.keqport)
};

// Builds the documents in `folder` through the application `gui` runs and
// leaves them open. Returns false (and says why on stderr) when a sample
// could not be read.
bool BuildSampleDocuments(test::QuietGuiApp& gui, const QString& folder);
const SampleDocuments& Samples();

} // namespace keq::shots
