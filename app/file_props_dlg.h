#pragma once
// The "Properties" window of a document file: its path, type, version,
// times, size and, for a market system, the linked trades file. The caller
// fills the seven texts and runs the dialog; the dialog only shows them.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace keq::ui {

class FilePropsDlg : public QDialog {
    Q_OBJECT
public:
    explicit FilePropsDlg(QWidget* parent = nullptr);

    QString path;       // edit 1311
    QString tradesFile; // edit 1318, empty for a portfolio
    QString fileType;   // 1616: "Market System" or "Portfolio"
    QString version;    // 1361, such as 4.0.0
    QString created;    // 1365
    QString modified;   // 1578
    QString size;       // 1579, in bytes

    // "Properties: " and the file name of `path` (after its last '/' or
    // '\'), or "Properties" for an empty path.
    static QString CaptionFor(const QString& path);

    // Moves the seven texts into the controls (false) or back (true).
    void UpdateData(bool saveAndValidate);
    // The set-up done when the window first opens: texts, caption, the
    // 12-pixel font of labels and values, and for anything but a market
    // system the portfolio icon and no trades-file row. Runs once.
    void OnInitDialog();

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* icon_ = nullptr;
    QLineEdit* pathEdit_ = nullptr;
    QLineEdit* tradesEdit_ = nullptr;
    QLabel* fileTypeText_ = nullptr;
    QLabel* versionText_ = nullptr;
    QLabel* createdText_ = nullptr;
    QLabel* modifiedText_ = nullptr;
    QLabel* sizeText_ = nullptr;
    QLabel* tradesLabel_ = nullptr;
    QList<QWidget*> smallFontControls_;
    bool initialised_ = false;
};

} // namespace keq::ui
