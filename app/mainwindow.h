#pragma once
// The main window. Its controls are public members named by kind and number (ListView1,
// ToolButton1, ...) and every event has one handler named after control and event.
// The handlers are spread over files by subject:
//   mainwindow.cpp             layout, sizing, list editing, duplicate removal
//   mainwindow_check.cpp       Check, check runs (app/checkrun.h), close query
//   mainwindow_generators.cpp  "Domains by Char", "Domains by List", "Domains by Formula"
//   mainwindow_web.cpp         "Visit Selected...", "Whois Selected...", About, version check
//   mainwindow_files.cpp       "Save List...", "Open List...", "Export Results..."
//   mainwindow_tlds.cpp        "Across TLDs", "Try in Other TLDs..."

#include <QMainWindow>
#include <QString>

#include <filesystem>
#include <optional>
#include <utility>

#include "app/checkrun.h"
#include "model/domainlist.h"
#include "model/namebuilders.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;

namespace kalvora {
class DomainTableModel;
class RunProgressBar;
}  // namespace kalvora

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // --- controls -------------------------------------------------------------------------
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton1 = nullptr;   // "Check All" / "Stop Checking"
    QToolButton* ToolButton11 = nullptr;  // "Edit" (PopupMenu1)
    QToolButton* ToolButton2 = nullptr;   // "Domains by Char" (PopupMenu2)
    QToolButton* ToolButton3 = nullptr;   // "Domains by List"
    QToolButton* ToolButton4 = nullptr;   // "Domains by Formula"
    QToolButton* ToolButton12 = nullptr;  // "Across TLDs"
    QToolButton* ToolButton5 = nullptr;   // "About"

    QWidget* Panel1 = nullptr;
    QLabel* LabeledEdit1Label = nullptr;  // "Domain Name:"
    QLineEdit* LabeledEdit1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Add"

    QTreeView* ListView1 = nullptr;
    kalvora::DomainTableModel* Domains = nullptr;  // the rows of ListView1, owned by the window

    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel0 = nullptr;                      // row-count text
    QLabel* StatusPanel1 = nullptr;                      // activity text
    kalvora::RunProgressBar* RunProgressBar1 = nullptr;  // right end, only while "Check All" runs

    QMenu* PopupMenu1 = nullptr;  // "Edit": list context menu and ToolButton11's menu
    QAction* Delete1 = nullptr;
    QAction* DeleteMultipleEntries1 = nullptr;
    QAction* DeleteAll1 = nullptr;
    QAction* SortEntries1 = nullptr;
    QAction* CheckSelected1 = nullptr;
    QAction* VisitWebSite1 = nullptr;
    QAction* Whois1 = nullptr;
    QAction* TryInOtherTlds1 = nullptr;
    QAction* SaveList1 = nullptr;
    QAction* OpenList1 = nullptr;
    QAction* ExportResults1 = nullptr;

    QMenu* PopupMenu2 = nullptr;  // "Domains by Char"
    QAction* Insert2CharDomainNames1 = nullptr;
    QMenu* Insert3CharDomainNames1 = nullptr;
    QAction* Beginninginconstant2 = nullptr;
    QAction* Endisconstant2 = nullptr;
    QMenu* Insert4CharDomainNames1 = nullptr;
    QAction* Beginninginconstant1 = nullptr;
    QAction* Endisconstant1 = nullptr;
    QMenu* InsertCharDomainNames1 = nullptr;
    QAction* Beginninginconstant3 = nullptr;
    QAction* Endisconstant3 = nullptr;

    QTimer* Timer1 = nullptr;  // fires once, about a second after start: the version check

    kalvora::CheckRun* CheckAllRun = nullptr;  // "Check All": its state is shown on ToolButton1

    static const QString kCaption;  // maker and product name
    static inline const QString kExampleName = QStringLiteral("example.com");
    // How long the pointer must rest on a row before the row is selected.
    static constexpr int kHoverSelectMs = 400;

    // --- captions and pictures of the check button ------------------------------------------
    static inline const QString kCheckAllCaption = QStringLiteral("Check All");
    static inline const QString kStopCheckingCaption = QStringLiteral("Stop Checking");
    // Index into the tool bar's picture list (0 globe ... 6 coloured ball) shown by ToolButton1.
    int ToolButton1ImageIndex() const { return toolButton1ImageIndex_; }
    void SetToolButton1Face(const QString& caption, int imageIndex);

    // The client size the window takes at start on a screen of `screen` pixels.
    static QSize ClientSizeForScreen(const QSize& screen);

    // --- domain list operations ---------------------------------------------------------------
    kalvora::RowId AddDomain(const QString& name);
    int DomainCount() const;
    const kalvora::DomainEntry* DomainAt(int position) const;
    void SetDomainStatus(int position, kalvora::DomainStatus status);
    std::optional<int> SelectedDomain() const;  // first selected row in list order
    void FocusDomain(int position);             // focus mark only; selection unchanged
    void RemoveDomain(int position);
    void RemoveSelectedDomains();
    void RemoveAllDomains();
    void SortDomains();

    // --- status bar ---------------------------------------------------------------------------
    QString CountText() const;
    QString ActivityText() const;
    void SetActivityText(const QString& text);

    // Processes every waiting event once: the message pump the check loops rely on.
    static void ProcessMessages();

    // --- checking (mainwindow_check.cpp) -------------------------------------------------------
    // Checks the row at `position` against the availability service.
    void Check(int position);
    // Where the scratch files of the queries ("temp.txt", "temp1.txt", "tlds.json") go: the
    // executable's directory when it is writable, else the user's cache folder (net/scratchdir.h); a
    // test may set its own.
    std::filesystem::path AnswerDirectory() const;
    void SetAnswerDirectory(std::filesystem::path directory) { answerDirectory_ = std::move(directory); }

    // --- web actions (mainwindow_web.cpp) ----------------------------------------------------
    static void OpenUrl(const QString& url);

public Q_SLOTS:
    // Start-up and layout
    void FormCreate();
    void FormResize();
    void FormShow();
    void ToolButton11Click();
    void ToolButton2Click();
    void ToolButton3Click();
    void ToolButton4Click();
    void ToolButton5Click();
    void ToolButton12Click();

    // List editing
    void BitBtn1Click();
    void LabeledEdit1KeyDown(int key, Qt::KeyboardModifiers shift);
    void ListView1KeyDown(int key, Qt::KeyboardModifiers shift);
    void Delete1Click();
    void DeleteAll1Click();
    void SortEntries1Click();
    void DeleteMultipleEntries1Click();
    void ListView1Insert();
    void ListView1Deletion(int rowsGoing);

    // Checking
    void ToolButton1Click();
    void CheckSelected1Click();
    // Closing the window stops a run under way; the window always closes.
    void FormCloseQuery();

    // Generators
    void Insert2CharDomainNames1Click();
    void Beginninginconstant2Click();
    void Endisconstant2Click();
    void Beginninginconstant1Click();
    void Endisconstant1Click();
    void Beginninginconstant3Click();
    void Endisconstant3Click();

    // Web actions and version check
    void VisitWebSite1Click();
    void Whois1Click();
    void Timer1Timer();

    // Across TLDs (mainwindow_tlds.cpp): the dialog, empty or with the selected rows' names
    // without their TLD as base names.
    void TryInOtherTlds1Click();
    void OpenAcrossTldsDialog(const QStringList& baseNames);

    // Files (mainwindow_files.cpp)
    void SaveList1Click();
    void OpenList1Click();
    void ExportResults1Click();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolBar();
    void BuildEntryPanel();
    void BuildList();
    void BuildStatusBar();
    void BuildMenus();
    void ConnectHandlers();
    // Opens the constant-part dialog set up for one of the six letter-pair commands.
    void OpenCharDomainDialog(const QString& caption, kalvora::ConstantAt where, int maxLength,
                              const QString& text);
    void ShowCheckRunState(kalvora::CheckRun::State state);
    // The activity text at once (ActivityText()), its picture only with the next ShowActivityText.
    void NoteActivityText(const QString& text);
    enum class ActivityPicture { Now, AtNextPaint };
    void ShowActivityText(ActivityPicture when);

    void ListViewMouseMoved(const QPoint& position);
    void HoverTimeout();

    QTimer* hoverTimer_ = nullptr;  // selects the hot row once the pointer rests on it
    int toolButton1ImageIndex_ = 0;
    bool shownOnce_ = false;
    std::filesystem::path answerDirectory_;
    QString activityText_;  // what StatusPanel1 shows, or will show at ShowActivityText
};
