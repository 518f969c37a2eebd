#pragma once
// "Trade File Search": the modeless note shown while the search for a moved
// trade file runs longer than a few seconds. OK only hides it and remembers
// that the user dismissed it, so the same search does not show it again;
// Cancel (also Escape and the close box) stops the search.
#include <QDialog>

class QLabel;
class QPushButton;

namespace keq::ui {

class TradeFileMsgDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTextId = 1674;
    static constexpr int kWidthDlu = 269;
    static constexpr int kHeightDlu = 46;

    explicit TradeFileMsgDlg(QWidget* parent = nullptr);

    // Set by OK; cleared when the next search starts.
    bool dismissed() const { return dismissed_; }
    void setDismissed(bool dismissed) { dismissed_ = dismissed; }

    // Shows the note centred on its owner (or the screen) and paints it at
    // once, since the search keeps the event loop busy.
    void showNote();

signals:
    // OK was pressed: the owner takes the note away.
    void closeRequested();
    // Cancel was pressed: the owner stops the search and takes the note away.
    void cancelRequested();

protected:
    void accept() override;
    void reject() override;

private:
    QLabel* text_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool dismissed_ = false;
};

} // namespace keq::ui
