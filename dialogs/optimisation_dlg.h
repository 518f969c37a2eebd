#pragma once
// The two modeless position-sizing optimisation dialogs, of a market system
// and of a portfolio. Each starts the engine's optimiser on one worker
// thread, shows its progress every 500 ms from a copy of the engine's
// progress block, and cancels it with or without keeping the best result.
#include <QDialog>
#include <QPointer>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace keq {
class MarketSystem;
class Portfolio;
} // namespace keq

namespace keq::ui {

class AnalysisDocument;
class MarketSystemDocument;
class PortfolioDocument;

class OptimisationDlgBase : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kMaximizeTitle = 1229,
        kLimitDrawdown = 1181,
        kMaxDrawdown = 1182,
        kPercentLabel = 1027,
        kSimulationTitle = 1377,
        kCurrentSequence = 1179,
        kMonteCarlo = 1180,
        kOptimize = 1574,
        kCancelRun = 1576,
        kCancelSave = 1575,
        kClose = 2,
        kViewResults = 1329,
        kProgressTitle = 1701,
        kName = 1309,
        kElapsed = 1565,
        kRemaining = 1566,
        kIteration = 1567,
        kMessage = 1563,
    };
    static constexpr int kObjectiveIds[8] = {1173, 1011, 1012, 1013, 1174, 1023, 1175, 1187};

    ~OptimisationDlgBase() override;

    bool running() const { return worker_.joinable(); }
    QString message() const;

    // The handlers, public so that tests drive them as the buttons do.
    void optimize();
    void askCancel(bool saveBest);
    // The timer's work: the progress of a run, and between runs whether
    // Optimize may start one.
    void refreshProgress();

signals:
    // A run ended and its results are in the model.
    void runFinished(int result);

protected:
    // `system` carries the busy, cancel and save-best flags of the run (a
    // portfolio's combined system); `boxTitle` captions the cancel questions.
    OptimisationDlgBase(QWidget* parent, AnalysisDocument& doc, MarketSystem& system,
                        const char* boxTitle, std::function<void()> viewFullResults);

    // Builds the common controls; the subclass adds its own rows into
    // `settings` before calling finishLayout.
    void buildCommon(const QString& title, const QString& name, int objective, int limitDrawdown,
                     double maxDrawdown, int simulation);
    // The settings grid with its first two columns filled: the title, the
    // eight objectives and the drawdown limit (rows 0 to 5).
    QGridLayout* objectiveGrid();
    // The progress grid from its title to the estimated time left; `row` is
    // the next free row.
    QGridLayout* progressGrid(const QString& nameLabel, int& row);
    // Tab order as in the template: the objectives, the drawdown limit,
    // then `settings` in reading order, then the buttons.
    void orderTabs(std::initializer_list<QWidget*> settings);
    void finishLayout(class QLayout* settings, class QLayout* progress, int widthDlu,
                      int heightDlu);
    void setMessage(const QString& text);
    // Every subclass's destructor: cancels and joins a running worker.
    void stopWorker();
    void setRunningState(bool running);
    int objective() const;
    int simulationType() const;

    // The engine's flags of the system being optimised.
    std::atomic<int32_t>& busyFlag();
    std::atomic<int32_t>& cancelFlag();
    std::atomic<int32_t>& saveBestFlag();
    virtual bool cancelSaveAllowed() const { return true; }
    // Takes the fields into the model (false when one is bad: no run).
    virtual bool writeSettings() = 0;
    virtual int runEngine() = 0; // on the worker
    // Starts the run's worker; throws std::system_error when the system
    // has no thread to give.
    virtual std::thread startWorker(std::function<void()> work)
    {
        return std::thread(std::move(work));
    }
    // After the document has taken the result: the run's own message.
    virtual void reportEnd(int result) = 0;
    virtual void showProgress() = 0;

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    QButtonGroup* objectives_ = nullptr;
    QButtonGroup* simulation_ = nullptr;
    QCheckBox* limit_ = nullptr;
    QLineEdit* drawdown_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* maximizeTitle_ = nullptr;
    QLabel* simulationTitle_ = nullptr;
    QPushButton* optimize_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* cancelSave_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* viewResults_ = nullptr;
    QLineEdit* elapsed_ = nullptr;
    QLineEdit* remaining_ = nullptr;
    QLineEdit* iteration_ = nullptr;
    QLineEdit* message_ = nullptr;
    QLineEdit* name_ = nullptr;
    QFont titleFont_;
    // Enabled only between runs (with the objectives and the drawdown).
    QList<QWidget*> settingsWidgets_;

    // Why the last run stored nothing, as the engine said it at the run's
    // end: written by the worker, read once it has been joined (the end's
    // recalculation may start other work on the system at once).
    std::string endMessage_;

private:
    void finished(int result);
    // Between runs: the buttons that use the system wait while other work
    // (a Monte Carlo run, a long recalculation) has it.
    void followBusy();
    void setSettingsEnabled(bool enabled);
    void passCancelOn();

    AnalysisDocument& doc_;
    MarketSystem& flags_;
    const char* boxTitle_;
    std::function<void()> viewFullResults_;
    QTimer* timer_ = nullptr;
    std::thread worker_;
    // What the user asked of the current run.
    bool cancelAsked_ = false;
    bool saveAsked_ = false;
    // The last run of this window stored results to view.
    bool resultsReady_ = false;
};

class MarketSystemOptimisationDlg : public OptimisationDlgBase {
    Q_OBJECT
public:
    enum ExtraId : int {
        kTypeTitle = 1376,
        kAllTrades = 1176,
        kWalkForward = 1177,
        kWindowLength = 1178,
        kTradesLabel = 1026,
        kSearchTitle = 1378,
        kAdaptive = 1186,
        kExhaustive = 1002,
        kWindowLabel = 1024,
        kBestWindowLabel = 1025,
        kWindow = 1553,
        kBestWindow = 1555,
        kParamLabel = 1557,
        kParam = 1360,
        kObjectiveLabel = 1568,
        kObjectiveValue = 1569,
        kDrawdown = 1570,
        kBestParamLabel = 1558,
        kBestParam = 1372,
        kBestObjectiveLabel = 1571,
        kBestObjective = 1572,
        kBestDrawdown = 1573,
    };
    static constexpr const char* kTitle = "Optimize Position Sizing";

    MarketSystemOptimisationDlg(MarketSystemDocument& doc, QWidget* parent,
                                std::function<void()> viewFullResults);
    ~MarketSystemOptimisationDlg() override;

protected:
    bool cancelSaveAllowed() const override;
    bool writeSettings() override;
    int runEngine() override;
    void reportEnd(int result) override;
    void showProgress() override;

private:
    void showWindowLabels();
    void updateObjectiveLabels();

    MarketSystem& system_;
    QButtonGroup* type_ = nullptr;
    QButtonGroup* search_ = nullptr;
    QLineEdit* window_ = nullptr;
    QList<QWidget*> windowLabels_;
    QLabel* objectiveLabel_ = nullptr;
    QLabel* bestObjectiveLabel_ = nullptr;
    QLineEdit* param_ = nullptr;
    QLineEdit* bestParam_ = nullptr;
    QLineEdit* objectiveValue_ = nullptr;
    QLineEdit* bestObjective_ = nullptr;
    QLineEdit* drawdownNow_ = nullptr;
    QLineEdit* bestDrawdown_ = nullptr;
    QLineEdit* windowNow_ = nullptr;
    QLineEdit* bestWindow_ = nullptr;
};

class PortfolioOptimisationDlg : public OptimisationDlgBase {
    Q_OBJECT
public:
    enum ExtraId : int {
        kStartTitle = 1378,
        kStartCurrent = 1562,
        kStartProgram = 1037,
        kGeneticTitle = 1700,
        kPopulationLabel = 1380,
        kPopulation = 1123,
        kGenerationsLabel = 1411,
        kGenerations = 1126,
        kCrossoverLabel = 1284,
        kCrossover = 1128,
        kCrossoverPercent = 1035,
        kMutationLabel = 1285,
        kMutation = 1131,
        kMutationPercent = 1029,
        kPortfolioName = 1564,
        kFitness = 1569,
        kDrawdownNow = 1570,
        kBestFitness = 1572,
        kBestDrawdown = 1573,
    };
    static constexpr const char* kTitle = "Optimize Position Sizing";
    static constexpr const char* kBoxTitle = "Position Sizing Optimization";

    PortfolioOptimisationDlg(PortfolioDocument& doc, QWidget* parent,
                             std::function<void()> viewFullResults);
    ~PortfolioOptimisationDlg() override;

protected:
    bool writeSettings() override;
    int runEngine() override;
    void reportEnd(int result) override;
    void showProgress() override;

private:
    void clampTyped(QLineEdit* field);

    Portfolio& portfolio_;
    QButtonGroup* start_ = nullptr;
    QLineEdit* population_ = nullptr;
    QLineEdit* generations_ = nullptr;
    QLineEdit* crossover_ = nullptr;
    QLineEdit* mutation_ = nullptr;
    QLineEdit* fitness_ = nullptr;
    QLineEdit* bestFitness_ = nullptr;
    QLineEdit* drawdownNow_ = nullptr;
    QLineEdit* bestDrawdown_ = nullptr;
};

// Command "Optimize Position Sizing..." of a market-system view: opens the
// modeless dialog (deleted on close) and returns it; the view keeps the
// pointer (a QPointer clears itself). viewFullResults runs the view's
// optimisation-results command.
QDialog* OpenOptimisationDialog(MarketSystemDocument& doc, QWidget* parent,
                                std::function<void()> viewFullResults);
// The same for a portfolio view.
QDialog* OpenPortfolioOptimisationDialog(PortfolioDocument& doc, QWidget* parent,
                                         std::function<void()> viewFullResults);

} // namespace keq::ui
