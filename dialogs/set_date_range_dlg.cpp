/*
 * Asks for the dates of the first and last trades and an optional average trade length. The date
 * controls show days only. start_ and end_ change only when the user picks a day, and a picked day
 * keeps the time of day of the date it replaces. accept checks the length is within 0 to 999999
 * before writing choice_ and closing.
 */
#include "dialogs/set_date_range_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "dialogs/tools_fields.h"
#include "framework/date_format.h"
#include "framework/dialog_units.h"

namespace keq::ui {

namespace {

// A date that is not valid shows as today.
QDate ToQDate(const OleDate& d)
{
    return d.isValid() ? QDate(d.year(), d.month(), d.day()) : QDate::currentDate();
}

// The time of day of `d` as a fraction of a day counted forwards from
// midnight (also before 1900); the current time for a date that is not valid,
// whose control shows today.
double TimeOfDay(const OleDate& d)
{
    // The fraction is counted forwards even for negative values. For example, 45000.75 gives 0.75
    // (18:00), and -1.25 gives -1.25 - (-2) = 0.75.
    const double linear = d.isValid() ? d.linear() : OleDate::now().linear();
    return linear - std::floor(linear);
}

// The picked day at the given time of day.
OleDate OnDay(const QDate& day, double timeOfDay)
{
    const OleDate midnight = OleDate::fromParts(day.year(), day.month(), day.day());
    // A day that gives no valid date is returned as it is, without a time added.
    if (!midnight.isValid())
        return midnight;
    return OleDate(OleDate::fromLinear(midnight.linear() + timeOfDay));
}

} // namespace

SetDateRangeDlg::SetDateRangeDlg(const OleDate& start, const OleDate& end,
                                 const tools::DateRangeChoice& choice, QWidget* parent)
    : QDialog(parent), start_(start), end_(end), choice_(choice)
{
    setWindowTitle(QStringLiteral("Set Date Range"));
    const QFont dialogFont = DialogFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(dialogFont);

    auto* intro = new QLabel(QString::fromUtf8(kIntro), this);
    intro->setWordWrap(true);

    startEdit_ = new QDateEdit(ToQDate(start), this);
    endEdit_ = new QDateEdit(ToQDate(end), this);
    for (QDateEdit* e : {startEdit_, endEdit_}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(ShortDateDisplayFormat());
    }
    SetControlId(startEdit_, kStartDate);
    SetControlId(endEdit_, kEndDate);
    // The dates change only when the user changes a control, so the
    // trades' own times of day survive an untouched OK. The controls show
    // days only: a picked day keeps the time of day of the date it replaces.
    connect(startEdit_, &QDateEdit::userDateChanged, this,
            [this, time = TimeOfDay(start)](const QDate& d) { start_ = OnDay(d, time); });
    connect(endEdit_, &QDateEdit::userDateChanged, this,
            [this, time = TimeOfDay(end)](const QDate& d) { end_ = OnDay(d, time); });

    specify_ = new QCheckBox(QStringLiteral("Specify average trade length:"), this);
    SetControlId(specify_, kSpecifyLength);
    specify_->setChecked(choice.specifyLength != 0);
    connect(specify_, &QCheckBox::clicked, this, &SetDateRangeDlg::enableLength);
    length_ = new QLineEdit(FieldText(choice.length), this);
    SetControlId(length_, kLength);
    unit_ = new QComboBox(this);
    unit_->addItems({QStringLiteral("minutes"), QStringLiteral("hours"), QStringLiteral("days")});
    // A stored unit outside 0 to 2 falls back to minutes.
    unit_->setCurrentIndex(choice.unit >= 0 && choice.unit <= 2 ? choice.unit : 0);
    SetControlId(unit_, kUnit);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Date of First Trade:"), this), 0, 0);
    grid->addWidget(startEdit_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Date of Last Trade:"), this), 1, 0);
    grid->addWidget(endEdit_, 1, 1);
    grid->addWidget(specify_, 2, 0);
    auto* lengthRow = new QHBoxLayout;
    lengthRow->addWidget(length_);
    lengthRow->addWidget(unit_);
    grid->addLayout(lengthRow, 2, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addWidget(buttons);
    setTabOrder(startEdit_, endEdit_);
    setTabOrder(endEdit_, specify_);
    setTabOrder(specify_, length_);
    setTabOrder(length_, unit_);
    // Sets the length controls' enabled state from the starting checkbox before the dialog shows.
    enableLength();
    resize(DluToPixels(kWidthDlu, kHeightDlu, BaseUnitsOf(dialogFont)).expandedTo(sizeHint()));
}

void SetDateRangeDlg::enableLength()
{
    length_->setEnabled(specify_->isChecked());
    unit_->setEnabled(specify_->isChecked());
}

// The length is checked even when it is not specified. A bad value keeps the dialog open with
// choice_ unchanged; otherwise the checkbox, length and unit are written together.
void SetDateRangeDlg::accept()
{
    double length = choice_.length;
    if (!ExchangeDouble(length_, length, std::make_pair(0.0, 999999.0)))
        return;
    choice_.specifyLength = specify_->isChecked() ? 1 : 0;
    choice_.length = length;
    choice_.unit = unit_->currentIndex();
    QDialog::accept();
}

} // namespace keq::ui
