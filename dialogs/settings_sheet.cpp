/*
 * Builds the tabbed settings dialog that the setup sheets share, and the small builders their
 * pages use to make controls. SheetPage tracks a modified flag and runs its initialise only once.
 * SettingsSheet keeps its pages in pages_ in the order addPage gives them. A page is initialised
 * on its first showing and activated on each later one, and Apply is enabled while any page is
 * modified. While the watched document's worker runs, OK, Cancel and Apply do nothing. Otherwise
 * OK and Apply go through the subclass's applySettings. closing_ stops reject from running Cancel
 * again once a button has closed the sheet.
 */
#include "dialogs/settings_sheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/field_exchange.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "framework/page_focus.h"
#include "framework/worker_wait.h"
#include "platform/c_format.h"
#include "platform/locale_info.h"

namespace keq::ui {

SheetPage::SheetPage(const QString& title, QWidget* parent) : QWidget(parent), title_(title)
{
}

void SheetPage::setModified(bool on)
{
    // Emitting only on a real change keeps updateApply from rescanning the pages each time an edit
    // marks a page that is already modified.
    if (modified_ == on)
        return;
    modified_ = on;
    emit modifiedChanged();
}

void SheetPage::ensureInitialised()
{
    if (initialised_)
        return;
    // The flag is set before initialise runs, so a nested call to ensureInitialised made from
    // inside initialise returns at once.
    initialised_ = true;
    initialise();
}

QFont SheetPage::TitleFont()
{
    QFont f(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    return f;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int id)
{
    auto* label = new QLabel(text, parent);
    // An id of 0 leaves the label without a control id; that is the default for plain captions
    // made with MakeLabel(parent, text).
    if (id != 0)
        SetControlId(label, id);
    return label;
}

QLabel* MakeTitle(QWidget* parent, const QString& text, int id)
{
    QLabel* label = MakeLabel(parent, text, id);
    label->setFont(SheetPage::TitleFont());
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, int id, int maxWidth)
{
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, id);
    edit->setMaximumWidth(maxWidth);
    return edit;
}

QCheckBox* MakeCheck(QWidget* parent, const QString& text, int id)
{
    auto* box = new QCheckBox(text, parent);
    SetControlId(box, id);
    return box;
}

QRadioButton* MakeRadio(QWidget* parent, const QString& text, int id)
{
    auto* radio = new QRadioButton(text, parent);
    SetControlId(radio, id);
    return radio;
}

QComboBox* MakeList(QWidget* parent, const QStringList& items, int id)
{
    auto* list = new QComboBox(parent);
    list->addItems(items);
    SetControlId(list, id);
    return list;
}

QString CurrencySymbolOf(uint32_t lcid)
{
    // No buffer limit: a symbol of six or more characters shows whole
    // rather than vanishing from some labels and not from others.
    return QString::fromStdString(LocaleInfo(lcid, LocaleField::SCURRENCY).value_or(std::string()))
        .trimmed();
}

QString LeverageText(double marginRequirement)
{
    // The negated test sends NaN to "NA" as well, since any comparison with NaN is false. For
    // example, 25 gives 100 / 25 = "4.00:1", while 0 or -5 give "NA".
    if (!(marginRequirement > 0.0))
        return QStringLiteral("NA");
    return QString::fromStdString(CFormat("%.2f:1", 100.0 / marginRequirement));
}

SettingsSheet::SettingsSheet(const QString& caption, EscapeBehaviour esc, AnalysisDocument& doc,
                             QWidget* parent)
    : QDialog(parent), watched_(doc), esc_(esc)
{
    setWindowTitle(caption);
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    tabs_ = new QTabWidget(this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok_, 1);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel_, 2);
    apply_ = new QPushButton(QStringLiteral("&Apply"), this);
    SetControlId(apply_, 12321);
    // Apply starts disabled; updateApply enables it once a page reports a change.
    apply_->setEnabled(false);
    connect(ok_, &QPushButton::clicked, this, &SettingsSheet::pressOk);
    connect(cancel_, &QPushButton::clicked, this, &SettingsSheet::pressCancel);
    connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsSheet::pageChanged);
    AddPageTurningKeys(tabs_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    auto* buttonRow = new QWidget(this);
    auto* buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    layout->addWidget(buttonRow);
    GreyWhileWorkerRuns(buttonRow, watched_);
}

void SettingsSheet::addPage(SheetPage* page)
{
    pages_.push_back(page);
    // Without the blocker, adding the first tab would make it current and emit currentChanged(0),
    // which would initialise that page in the middle of construction. The blocker leaves the first
    // initialisation to startAt.
    const QSignalBlocker block(tabs_);
    tabs_->addTab(page, page->title());
    connect(page, &SheetPage::modifiedChanged, this, &SettingsSheet::updateApply);
    // Tab order of a property sheet: the tabs, the pages' fields, then OK,
    // Cancel and Apply (a page joins the focus chain after the buttons,
    // which were made first).
    QWidget* last = page;
    // The loop walks the focus chain through the page's own descendants. The last one reached
    // comes just before OK; if the page has no focusable child, last stays the page itself.
    for (QWidget* w = page->nextInFocusChain(); w != page && page->isAncestorOf(w);
         w = w->nextInFocusChain())
        last = w;
    setTabOrder(last, ok_);
    setTabOrder(ok_, cancel_);
    setTabOrder(cancel_, apply_);
}

void SettingsSheet::startAt(int index)
{
    // An out-of-range remembered index opens the first page instead. For example, 7 with four
    // pages, or -1, both open page 0.
    if (index < 0 || index >= static_cast<int>(pages_.size()))
        index = 0;
    {
        // Blocking stops setCurrentIndex from reaching pageChanged through the signal. The direct
        // call below then runs exactly once, even when index is already current and no signal
        // would fire.
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(index);
    }
    pageChanged(index);
}

int SettingsSheet::activePage() const
{
    return tabs_->currentIndex();
}

void SettingsSheet::pageChanged(int index)
{
    // Guards against an index outside pages_, such as -1 when no tab is current.
    if (index < 0 || index >= static_cast<int>(pages_.size()))
        return;
    SheetPage* page = pages_[static_cast<std::size_t>(index)];
    // A showing runs either initialise or activate, never both. So work that activate does on
    // later showings must be repeated in initialise, as the setup pages do by calling their
    // refresh methods there.
    if (!page->initialised())
        page->ensureInitialised();
    else
        page->activate();
    // After the page set its fields up: a field it disables is passed by.
    FocusFirstField(page);
}

void SettingsSheet::updateApply()
{
    // A single modified page is enough to enable Apply. It goes grey again only when every page is
    // clear, as after a successful apply.
    bool any = false;
    for (SheetPage* p : pages_)
        any = any || p->isModified();
    apply_->setEnabled(any);
}

bool SettingsSheet::savePages()
{
    // One FieldExchange serves all pages, taken in tab order. A page never shown is skipped and
    // its members stay untouched. The first page that refuses a field stops the loop, and later
    // pages are not read.
    FieldExchange fx;
    for (SheetPage* p : pages_)
        if (p->initialised() && !p->save(fx))
            return false;
    return true;
}

bool SettingsSheet::apply()
{
    // While a worker runs, Apply returns false just as for a refused field, and nothing is
    // written.
    if (watched_.workerRunning())
        return false;
    if (!applySettings())
        return false;
    // Flags are cleared only after applySettings succeeds, so a refused field keeps Apply enabled.
    for (SheetPage* p : pages_)
        p->setModified(false);
    return true;
}

void SettingsSheet::pressOk()
{
    if (watched_.workerRunning())
        return;
    if (!applySettings())
        return;
    onOk();
    // Once closing_ is set, reject returns at once. A reject that arrives after the sheet has
    // closed therefore cannot run onCancel over what OK applied.
    closing_ = true;
    accept();
}

void SettingsSheet::pressCancel()
{
    if (watched_.workerRunning())
        return;
    onCancel();
    closing_ = true;
    // The base class's reject is called directly, because the override would return at once now
    // that closing_ is set.
    QDialog::reject();
}

void SettingsSheet::reject()
{
    if (closing_)
        return;
    pressCancel();
}

void SettingsSheet::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        // While a worker reads the document the sheet stays open: Escape
        // stops a Monte Carlo run and leaves a recalculation to end.
        if (EscapeWhileWorkerRuns(watched_)) {
            e->accept();
            return;
        }
        // A CloseAsCancel sheet falls through to QDialog::keyPressEvent. Its Escape handling calls
        // reject, which reaches pressCancel.
        if (esc_ == EscapeBehaviour::SetCancelFlag) {
            setCancelFlag();
            e->accept();
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

} // namespace keq::ui
