/*
 * Maps each metric number to one fixed record of name, description and display form, kept in a
 * constant table inside the unnamed namespace so that nothing outside can reach it except through
 * the two lookups below. The table is positional: entry i is metric i, so the order of its
 * initialisers is the numbering that MetricId, documents and objectives rely on, and inserting,
 * removing or swapping an entry silently renames every metric after it. FindMetricInfo is the
 * single bounds-checked way in and hands out a pointer to the stored record; GetMetricForm builds
 * on it and turns an unknown number into a usable default instead of a null pointer. Both are
 * stateless and can be called in any order.
 */
#include "engine/metric_catalogue.h"

namespace keq {

namespace {

// User-visible text, kept exactly as shipped (including its slips of the
// pen, which users and documentation already quote).
constexpr MetricInfo kCatalogue[kMetricCatalogueSize] = {
    {"Net Profit", "Gross profit plus gross loss (where gross loss is a negative number).",
     MetricForm::Money},                                               // 0
    {"Gross Profit", "Sum of the winning trades.", MetricForm::Money}, // 1
    {"Gross Loss", "Sum of the losing trades.", MetricForm::Money},    // 2
    {"Prof Fact", "Gross profit divided by the absolute value of gross loss.",
     MetricForm::Number}, // 3
    {"Equity High",
     "The greatest value of account equity on a closed trade basis over all trades in the current "
     "sequence.",
     MetricForm::Money}, // 4
    {"Equity Low",
     "The lowest value of account equity on a closed trade basis over all trades in the current "
     "sequence.",
     MetricForm::Money}, // 5
    {"Final Equity",
     "Value of account equity on the last trade, as shown on the equity curve in the chart window.",
     MetricForm::Money}, // 6
    {"Account Return",
     "Percentage change in account equity from the first to last trade relative to the initial "
     "account equity.",
     MetricForm::Percent}, // 7
    {"Wins", "Total number of trades with a profit/loss greater than zero.",
     MetricForm::Count}, // 8
    {"Losses", "Total number of trades with a profit/loss less than or equal to zero.",
     MetricForm::Count}, // 9
    {"Total Trades", "Total number of trades, excluding those with zero shares/contracts.",
     MetricForm::Count}, // 10
    {"Pct Wins", "The winning trades expressed as a percentage of the total number of trades.",
     MetricForm::Percent}, // 11
    {"Max $ Win",
     "Largest winning trade, where the winners are expressed in currency units (e.g., dollars).",
     MetricForm::Money}, // 12
    {"Max $ Win (% of Equity)",
     "Largest winning trade in currency units expressed as a percentage of account equity at the "
     "time the trade was taken.",
     MetricForm::Percent}, // 13
    {"Max % Win",
     "Largest winning trade, where each winner is expressed as a percentage of account equity at "
     "the time the trade was taken.",
     MetricForm::Percent}, // 14
    {"Max % Win ($)", "Value of largest percentage winning trade expressed in currency units.",
     MetricForm::Money}, // 15
    {"Ave $ Win",
     "Average of the winning trades, where the winners are expressed in currency units (e.g., "
     "dollars).",
     MetricForm::Money}, // 16
    {"Ave % Win",
     "Average winning trade, where each winner is expressed as a percentage of account equity at "
     "the time the trade was taken.",
     MetricForm::Percent}, // 17
    {"Max $ Loss",
     "Largest losing trade, where the losses are expressed in currency units (e.g., dollars).",
     MetricForm::Money}, // 18
    {"Max $ Loss (% of Equity)",
     "Largest losing trade in currency units expressed as a percentage of account equity at the "
     "time the trade was taken.",
     MetricForm::Percent}, // 19
    {"Max % Loss",
     "Largest losing trade, where each loss is expressed as a percentage of account equity at the "
     "time the trade was taken.",
     MetricForm::Percent}, // 20
    {"Max % Loss ($)", "Value of largest percentage losing trade expressed in currency units.",
     MetricForm::Money}, // 21
    {"Ave $ Loss",
     "Average of the losing trades, where the losses are expressed in currency units (e.g., "
     "dollars).",
     MetricForm::Money}, // 22
    {"Ave % Loss",
     "Average of the losing trades, where each loss is expressed as a percentage of account equity "
     "at the time the trade was taken.",
     MetricForm::Percent},                                                                 // 23
    {"Max Consec Losses", "Largest number of losing trades in a row.", MetricForm::Count}, // 24
    {"Max Consec Wins", "Largest number of winning trades in a row.", MetricForm::Count},  // 25
    {"$ Win/Loss Ratio",
     "Ratio of average winning trade to average losing trade, where the trades are expressed in "
     "currency units (e.g., dollars).",
     MetricForm::Number}, // 26
    {"% Win/Loss Ratio",
     "Ratio of average winning trade to average losing trade, where each trade is expressed as a "
     "percentage of account equity at the time the trade was taken.",
     MetricForm::Number}, // 27
    {"Ave $ Trade",
     "Average of all trades, where the trades are expressed in currency units (e.g., dollars). "
     "Also known as expectation.",
     MetricForm::Money}, // 28
    {"Ave % Trade",
     "Average of all trades, where each trade is expressed as a percentage of account equity at "
     "the time the trade was taken.",
     MetricForm::Percent}, // 29
    {"$ Trade Std Dev",
     "Standard deviation of the trades, where the trades are expressed in currency units.",
     MetricForm::Money}, // 30
    {"% Trade Std Dev",
     "Standard deviation of the trades, where each trade is expressed as a percentage of account "
     "equity at the time the trade was taken.",
     MetricForm::Percent}, // 31
    {"Max Shares", "Largest number of shares/contracts for any one trade.",
     MetricForm::Count}, // 32
    {"Min Shares",
     "Smallest number of shares/contracts of any trade, excluding trades with zero "
     "shares/contracts.",
     MetricForm::Count}, // 33
    {"Ave Shares",
     "Average number of shares/contracts per trade, excluding trades with zero shares/contracts.",
     MetricForm::CountOrNumber}, // 34
    {"Max $ Drawdown",
     "Largest peak-to-valley closed trade drawdown, where the drawdowns are expressed in currency "
     "units (e.g., dollars).",
     MetricForm::NegativeMoney}, // 35
    {"Max % Drawdown",
     "Largest peak-to-valley closed trade drawdown, where the drawdowns are expressed as "
     "percentage declines from the prior peak in equity.",
     MetricForm::AbsolutePercent}, // 36
    {"Max $ Drawdown (% of Equity)",
     "Largest peak-to-valley closed trade drawdown in currency units expressed as a percentage "
     "decline from the prior peak in equity.",
     MetricForm::AbsolutePercent}, // 37
    {"Max % Drawdown ($)",
     "Value of largest peak-to-valley closed trade percentage drawdown expressed in currency "
     "units.",
     MetricForm::NegativeMoney}, // 38
    {"Ave $ Drawdown",
     "Average value of the drawdowns expressed in currency units (e.g., dollars).",
     MetricForm::NegativeMoney}, // 39
    {"Ave % Drawdown",
     "Average value of the drawdowns expressed as percentage declines from the prior highest peak "
     "in equity.",
     MetricForm::AbsolutePercent}, // 40
    {"Total Drawdowns",
     "Total number of drawdowns over the current sequence of trades, as shown in the chart window.",
     MetricForm::Count}, // 41
    {"Trade at Max $ DD",
     "Number of the trade at the lowest equity point during the worst-case drawdown in currency "
     "units.",
     MetricForm::Count}, // 42
    {"Trade at Max % DD",
     "Number of the trade at the lowest equity point during the worst-case percentage drawdown.",
     MetricForm::Count}, // 43
    {"Trades in Max $ DD",
     "Number of trades from the start of the worst-case drawdown (in currency units) until the "
     "trade the makes a new equity high.",
     MetricForm::Count}, // 44
    {"Trades in Max % DD",
     "Number of trades from the start of the worst-case percentage drawdown until the trade that "
     "makes a new equity high.",
     MetricForm::Count}, // 45
    {"Ave Trades in Drawdowns",
     "Average number of trades from the start of a drawdown until the first trade that makes a new "
     "equity high.",
     MetricForm::CountOrNumber},                                                       // 46
    {"Ave Time in Drawdowns", "Average duration of drawdowns.", MetricForm::Duration}, // 47
    {"Date, Max $ Drawdown",
     "Date of the trade at the lowest equity point during the worst-case drawdown in currency "
     "units.",
     MetricForm::Date}, // 48
    {"Length of Max $ Drawdown",
     "Duration of worst-case drawdown in currency units, from the start of the drawdown to the "
     "trade that makes a new equity high.",
     MetricForm::Duration}, // 49
    {"Date, Max % Drawdown",
     "Date of the trade at the lowest equity point during the worst-case percentage drawdown.",
     MetricForm::Date}, // 50
    {"Length of Max % Drawdown",
     "Duration of worst-case percentage drawdown, from the start of the drawdown to the trade that "
     "makes a new equity high.",
     MetricForm::Duration}, // 51
    {"Ret/DD Ratio",
     "Return on starting equity divided by the maximum percentage peak-to-valley closed trade "
     "drawdown.",
     MetricForm::Number}, // 52
    {"PL/DD Ratio", "Ratio of the total net profit to the worst-case drawdown in currency units.",
     MetricForm::Number}, // 53
    {"Sortino Ratio", "Average monthly return divided by the so-called downside deviation.",
     MetricForm::Number}, // 54
    {"MAR Ratio",
     "Average annual compounded rate of return divided by the worst-case percentage drawdown.",
     MetricForm::Number}, // 55
    {"Mod Sharpe Ratio",
     "Average of all percentage trades divided by the standard deviation of the trades in percent.",
     MetricForm::Number}, // 56
    {"Sharpe Ratio",
     "Average monthly return minus the risk-free interest rate, all divided by the standard "
     "deviation of the monthly returns.",
     MetricForm::Number}, // 57
    {"Ave Annual PL", "Average of all yearly profits and losses, including partial years.",
     MetricForm::Money}, // 58
    {"Ave Annual Return", "Average annual rate of return assuming annual compounding.",
     MetricForm::Percent}, // 59
    {"Ave Monthly PL", "Average of all monthly profits and losses, including partial months.",
     MetricForm::Money}, // 60
    {"Ave Monthly Return", "Average monthly rate of return assuming monthly compounding.",
     MetricForm::Percent}, // 61
    {"Ave Weekly PL", "Average of all weekly profits and losses, including partial weeks.",
     MetricForm::Money}, // 62
    {"Ave Weekly Return", "Average weekly rate of return assuming weekly compounding.",
     MetricForm::Percent},                                                           // 63
    {"Ave Daily PL", "Average of all daily profits and losses.", MetricForm::Money}, // 64
    {"Ave Daily Return", "Average daily rate of return assuming daily compounding.",
     MetricForm::Percent}, // 65
    {"Ave Margin Req ($)", "Average value of total margin required for all open positions.",
     MetricForm::Money}, // 66
    {"Ave Margin Req (%)",
     "Average percentage value of total margin required for all open positions.",
     MetricForm::Percent}, // 67
    {"Max % Margin Req",
     "Maximum percentage value of total margin required for all open positions.",
     MetricForm::Percent}, // 68
    {"Max % Margin Req ($)",
     "Margin value in currency units (e.g., dollars) corresponding to the maximum percentage "
     "margin required.",
     MetricForm::Money}, // 69
    {"Date, Max % Margin Req", "Date of maximum percentage margin required.",
     MetricForm::Date},                                                                   // 70
    {"Ave Length of Wins", "Average duration of winning trades.", MetricForm::Duration},  // 71
    {"Ave Length of Losses", "Average duration of losing trades.", MetricForm::Duration}, // 72
    {"Total Trading Period",
     "The time period over which trading occurred, spanning the first trade displayed in the "
     "equity curve to the last trade shown.",
     MetricForm::Duration}, // 73
    {"Years in Trading Period", "Total number of years in the trading period.",
     MetricForm::Number}, // 74
    {"Months in Trading Period", "Total number of months in the trading period.",
     MetricForm::Number}, // 75
    {"Weeks in Trading Period", "Total number of weeks in the trading period.",
     MetricForm::Number}, // 76
    {"Days in Trading Period", "Total number of days in the trading period.",
     MetricForm::Number}, // 77
    {"Longest Drawdown, Length",
     "Duration of longest drawdown, from the first trade in the drawdown to the trade that makes a "
     "new equity high.",
     MetricForm::Duration}, // 78
    {"Longest Drawdown, Start", "Date of trade that marks the start of the longest drawdown.",
     MetricForm::Date}, // 79
    {"Longest Drawdown, End", "Date of trade that marks the end of the longest drawdown.",
     MetricForm::Date}, // 80
    {"Longest Drawdown, % of Equity",
     "Depth of longest drawdown, expressed as a percentage decline from the prior equity peak.",
     MetricForm::AbsolutePercent}, // 81
    {"Total Additions", "Total value of all additions to account equity during the trading period.",
     MetricForm::Money}, // 82
    {"Total Withdrawals",
     "Total value of withdrawals from account equity during the trading period.",
     MetricForm::Money}, // 83
    {"Risk of Ruin",
     "Probability of account depletion. Assumes: (1) unequal wins and losses, (2) a fixed number "
     "of shares/contracts per trade, and (3) ruin defined as 100% account depletion.",
     MetricForm::Percent}, // 84
    {"Pessimistic Return Ratio",
     "Similar to profit factor but discounted by the number of trades. As the number of trades "
     "approaches infinity, the pessimistic return ratio approaches the profit factor.",
     MetricForm::Number}, // 85
    {"Ave R-Mult, Wins",
     "Average of the wins divided by the risk of each trade, including trading costs.",
     MetricForm::Number}, // 86
    {"Ave R-Mult, Losses",
     "Average of the losses divided by the risk of each trade, including trading costs.",
     MetricForm::Number}, // 87
    {"Ave R-Mult",
     "Average R-multiple over all trades (\"Expectancy\"), where the R-multiple is the trade "
     "profit/loss divided by the risk of the trade, including trading costs.",
     MetricForm::Number}, // 88
    {"R-Mult Std Dev", "Standard deviation of R-multiples over all trades, both wins and losses.",
     MetricForm::Number}, // 89
    {"Total R-Mult",
     "Sum of the R-multiples over all trades, both wins and losses. This is essentially the "
     "risk-normalized net profit.",
     MetricForm::Number}, // 90
    {"Van Tharp SQN",
     "Van Tharp's System Quality Number: ave R-multiple divided by the R-multiple standard "
     "deviation multiplied by the square root of the number of trades.",
     MetricForm::Number}, // 91
    {"Ave Risk ($)",
     "Average position risk for all trades, where the position risk is the amount that would be "
     "lost if the position were a loss, including trading costs.",
     MetricForm::Money}, // 92
    {"Ave Risk (%)",
     "Average position risk for all trades, where the risk of each position is expressed as a "
     "percentage of account equity at the time the position is taken.",
     MetricForm::Percent}, // 93
    {"Max % Risk",
     "Maximum position risk for all trades, where the risk of each position is expressed as a "
     "percentage of account equity at the time the position is taken.",
     MetricForm::Percent}, // 94
    {"Max % Risk ($)",
     "Risk value in currency units (e.g., dollars) corresponding to the maximum percentage risk.",
     MetricForm::Money},                                                        // 95
    {"Date, Max % Risk", "Date of maximum percentage risk.", MetricForm::Date}, // 96
    {"Ave Leverage",
     "Average value of account leverage over all positions, where account leverage is defined as "
     "the value of all open positions divided by the account equity.",
     MetricForm::Number}, // 97
    {"Max Leverage",
     "Maximum value of account leverage over all positions, where account leverage is defined as "
     "the value of all open positions divided by the account equity.",
     MetricForm::Number}, // 98
    {"Date, Max Leverage", "Date at which maximum account leverage occurred.",
     MetricForm::Date},                                                                       // 99
    {"Total Comm&Fees", "Total commissions and fees over all positions.", MetricForm::Money}, // 100
    {"Total Slippage", "Total slippage in currency units (e.g., dollars) over all positions.",
     MetricForm::Money}, // 101
    {"Total Shares", "Total (cumulative) number of shares/contracts traded.",
     MetricForm::Count},                                                                   // 102
    {"Ave Open Positions", "Average number of open positions", MetricForm::CountOrNumber}, // 103
    {"Max Open Positions", "Maximum number of open positions.", MetricForm::Count},        // 104
};

} // namespace

// Looks up a metric by number and returns a pointer into the constant table rather than a copy, so
// a caller may hold the pointer, and the name and description views inside it, for the whole run:
// the table has static storage and its views refer to string literals. The caller must not delete
// or write through the pointer. A null result is the only signal that the number is outside the
// catalogue, so every caller that passes a number read from a file or document has to test for it
// before use.
const MetricInfo* FindMetricInfo(int id)
{
    // Both ends are checked because the id is a signed int taken from outside data, and indexing
    // with a negative number or with 105 or more would read outside the array. For example, id 104
    // passes and yields Max Open Positions, id 105 fails the upper test, and id -1 fails the lower
    // one; both failures return nullptr before any indexing happens. The bound comes from
    // kMetricCatalogueSize, which also sizes the array, so the check and the table cannot disagree
    // in length.
    if (id < 0 || id >= kMetricCatalogueSize)
        return nullptr;
    // Returns the address of the id-th element. Because the array is declared with
    // kMetricCatalogueSize slots, supplying more initialisers than that fails to compile, while
    // supplying fewer would leave the trailing slots value-initialised with empty name and
    // description views and the first enumerator, Money, as form; this lookup would then return
    // such a slot without complaint. Keeping the initialiser count equal to the declared size
    // therefore keeps every in-range id pointing at a real entry.
    return &kCatalogue[id];
}

// Gives the display form for a metric number and never fails: it goes through FindMetricInfo so
// the range rule is written once, and an out-of-range id falls back to Money instead of returning
// nothing. Callers that format a value by this form cannot tell an unknown id from a genuine money
// metric, so code that must reject bad ids should call FindMetricInfo instead.
MetricForm GetMetricForm(int id)
{
    // Delegating here means that any change to the range test or the table size in FindMetricInfo
    // applies to the form lookup as well, without a second copy of the bounds check to keep in
    // step.
    const MetricInfo* info = FindMetricInfo(id);
    // Traced cases: id 35 finds its entry and yields NegativeMoney, so a drawdown prints as a
    // loss; id 7 yields Percent; id 34 yields CountOrNumber, so a whole average prints as a count
    // and a fractional one as a number; id -1 and id 200 both find nothing and yield Money.
    return info ? info->form : MetricForm::Money;
}

} // namespace keq
