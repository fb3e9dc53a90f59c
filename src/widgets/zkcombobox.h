#pragma once

#include <QComboBox>
#include <QFileDialog>

// The combo box of every form: a list view popup painted without focus frames, 10 rows tall.
class ZkComboBox : public QComboBox
{
    Q_OBJECT
public:
    static constexpr int kMaxVisibleItems = 10;
    explicit ZkComboBox(QWidget *parent = nullptr);
};

// A combo box that opens a file or folder picker instead of its list and keeps the picked paths
// as items, newest first.
class ZkFileComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ZkFileComboBox(QWidget *parent = nullptr);

    void setFileMode(QFileDialog::FileMode mode);
    void setDialogTitle(const QString &title);
    void setNameFilter(const QString &filter);
    void setOption(QFileDialog::Option option);
    // Only while no pick or earlier default has set the start directory.
    void setDefaultDirectory(const QString &dir);

    QFileDialog::FileMode fileMode() const { return m_fileMode; }
    QString directory() const { return m_directory; }
    QString dialogTitle() const { return m_dialogTitle; }

    // Opens the picker in a dialog frame and takes its answer; what a left click does.
    void pickPath();

signals:
    void currentTextChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QFileDialog::FileMode m_fileMode = QFileDialog::AnyFile;
    QFileDialog::Option m_option{};
    bool m_optionSet = false;
    QString m_dialogTitle;
    QString m_nameFilter;
    QString m_directory = QStringLiteral(".");
};
