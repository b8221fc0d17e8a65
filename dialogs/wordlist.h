#pragma once
// The word-list dialog: grabs the distinct words of text files into a preview list (sorted, with the
// chosen extension), lets the user edit and prune it, and inserts every row into the domain list.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTreeView;

namespace kalvora {
class WordListModel;
}

class TForm2 : public QDialog {
    Q_OBJECT

public:
    // Appends rows to the domain list, in order.
    using AddDomainsFunction = std::function<void(const QStringList&)>;
    // Asks the user for the file to grab; an empty text when the user cancels.
    using FileChooser = std::function<QString(QWidget* parent)>;

    TForm2(QWidget* parent, AddDomainsFunction addDomains);

    // Replaces the file-open dialog (tests); an empty function restores it.
    static void SetFileChooser(FileChooser chooser);

    static inline const QString kTextFilesFilter = QStringLiteral("Text Files (*.txt)");
    static inline const QString kAllFilesFilter = QStringLiteral("All Files (*)");
    static constexpr int kColumnWidth = 200;

    QFrame* Panel1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Grab Text File"
    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;  // the extension
    QTreeView* ListView1 = nullptr;  // the preview
    kalvora::WordListModel* Words = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* BitBtn2 = nullptr;  // "Insert"
    QPushButton* BitBtn3 = nullptr;  // "Cancel"
    QMenu* PopupMenu1 = nullptr;     // the preview's context menu
    QAction* Delete1 = nullptr;

public Q_SLOTS:
    void FormShow();
    // Reads a file picked by the user and appends its words as preview rows. A file that cannot be
    // read throws (std::system_error naming its full path and the reason); the rows stay as they were.
    void BitBtn1Click();
    void BitBtn2Click();
    void Delete1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildTopPanel();
    void BuildList();
    void BuildBottomPanel();

    AddDomainsFunction addDomains_;
};
