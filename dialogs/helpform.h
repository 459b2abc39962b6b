#pragma once
// The help window: the user manual (one HTML file with its pictures) with
// its contents on the left and a search field above it. F1 in any window
// opens the manual at that window's section; app/windows.cpp decides which
// section belongs to which window and where the manual lies.

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

class THelpForm : public QWidget
{
    Q_OBJECT

public:
    explicit THelpForm(QWidget *parent = nullptr);

    // The manual's file; it is read the first time it is needed.
    void SetManualFile(const QString &path);
    QString ManualFile() const { return m_manualFile; }
    // Reads the manual unless it has been read already. False with the
    // reason when the file is missing, unreadable or not a manual.
    bool LoadManual(QString *error);
    bool ManualLoaded() const { return m_loaded; }

    // The manual's sections by their anchors, in the order of the contents.
    QStringList Sections() const;
    // Scrolls the section with this anchor to the top; an empty or unknown
    // anchor shows the manual's start.
    void ShowSection(const QString &anchor);

    // The next (or previous) place of the search text, from the cursor on,
    // round the end. False when the manual does not hold it.
    bool FindNext(bool backward = false);
    // How many times the search text occurs.
    int MatchCount() const { return m_matches; }

    QTreeWidget *ContentsTree = nullptr;
    QLineEdit *SearchEdit = nullptr;
    QPushButton *FindBtn = nullptr;
    QLabel *SearchLabel = nullptr;
    QTextBrowser *HelpBrowser = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildContents();
    void ContentsTreeItemClick(QTreeWidgetItem *item);
    void SearchEditChange(const QString &text);
    void ShowMatches();

    QString m_manualFile;
    bool m_loaded = false;
    int m_matches = 0;
};
