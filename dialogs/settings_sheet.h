#pragma once
// The frame every settings sheet shares: tabs of pages created lazily,
// OK, Cancel and Apply (control 12321, enabled while a page is modified),
// the page-index memory, and what Escape and the title-bar close do.
//
// A sheet validates every page that has been shown before it writes
// anything: a bad field leaves the document as it was and the sheet open
// on that field, whether Apply or OK was pressed.
#include <QDialog>
#include <QFont>
#include <QStringList>
#include <cstdint>
#include <QWidget>
#include <functional>
#include <vector>

class QPushButton;
class QTabWidget;
class QLabel;
class QLineEdit;
class QCheckBox;
class QRadioButton;
class QComboBox;

namespace keq::ui {

class AnalysisDocument;
class FieldExchange;

class SheetPage : public QWidget {
    Q_OBJECT
public:
    explicit SheetPage(const QString& title, QWidget* parent = nullptr);
    const QString& title() const { return title_; }
    bool initialised() const { return initialised_; }
    bool isModified() const { return modified_; }
    void setModified(bool on = true);

    // First activation builds the controls' contents from the members.
    void ensureInitialised();
    // Every activation (after initialisation).
    virtual void activate() { }
    // Controls -> members; false at the first bad field (nothing more is
    // read then).
    virtual bool save(FieldExchange& fx) { return true; }

    // Group titles: 12 pixels, normal weight, a sans-serif face.
    static QFont TitleFont();

signals:
    void modifiedChanged();

protected:
    virtual void initialise() { }

private:
    QString title_;
    bool initialised_ = false;
    bool modified_ = false;
};

class SettingsSheet : public QDialog {
    Q_OBJECT
public:
    enum class EscapeBehaviour { SetCancelFlag, CloseAsCancel };

    // While a worker reads `doc` (see AnalysisDocument::workerRunning), OK,
    // Cancel, Apply and the title-bar close wait, greyed, until it ends;
    // Escape then stops a Monte Carlo run, as on the chart, and leaves a
    // recalculation to end.
    SettingsSheet(const QString& caption, EscapeBehaviour esc, AnalysisDocument& doc,
                  QWidget* parent);

    QTabWidget* tabs() const { return tabs_; }
    QPushButton* applyButton() const { return apply_; }
    int activePage() const;
    // Runs Apply as the button does; false when a field was refused.
    bool apply();
    void pressOk();
    void pressCancel();

protected:
    void addPage(SheetPage* page);
    // Opens at `index` (clamped), initialising that page.
    void startAt(int index);
    std::vector<SheetPage*> pages() const { return pages_; }
    // Reads every shown page into the sheet's members; false when a field
    // was refused.
    bool savePages();

    // The sheet's own operations.
    virtual bool applySettings() = 0; // false when a field was refused
    virtual void onOk() = 0;          // after a successful apply
    virtual void onCancel() = 0;
    // Escape for sheets that keep themselves open.
    virtual void setCancelFlag() { }

    void keyPressEvent(QKeyEvent* e) override;
    // Escape of the sheets that close on it, and the title-bar close
    // (through QDialog's close handling): the sheet's Cancel.
    void reject() override;

private:
    void pageChanged(int index);
    void updateApply();

    QTabWidget* tabs_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
    AnalysisDocument& watched_;
    std::vector<SheetPage*> pages_;
    EscapeBehaviour esc_;
    bool closing_ = false;
};

// Builders of the templates' controls: each carries its id as object name.
// Create them in the template's order: that is the tab order.
QLabel* MakeLabel(QWidget* parent, const QString& text, int id = 0);
QLabel* MakeTitle(QWidget* parent, const QString& text, int id);
QLineEdit* MakeEdit(QWidget* parent, int id, int maxWidth = 80);
QCheckBox* MakeCheck(QWidget* parent, const QString& text, int id);
QRadioButton* MakeRadio(QWidget* parent, const QString& text, int id);
QComboBox* MakeList(QWidget* parent, const QStringList& items, int id);

// The account locale's currency symbol as the sheets' labels show it:
// blanks trimmed at both ends, kept whole whatever its length.
QString CurrencySymbolOf(uint32_t lcid);
// "%.2f:1" of 100 / requirement, or "NA" when the requirement is not above 0.
QString LeverageText(double marginRequirement);

} // namespace keq::ui
